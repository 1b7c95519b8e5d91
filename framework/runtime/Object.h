#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

// The root of every framework object.
//
// Objects are counted: every Ref<T> that holds one is one reference, and the
// object is destroyed the moment the last Ref lets go. A class's Delete is its
// destructor, so it runs exactly once, the class's own first and then each
// base's. Objects are made with NewObject and live only behind Refs (the audio
// driver registry, for one, needs the Ref to hand an object back).
//
// Main thread only, like every framework call, unless a declaration says
// otherwise.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

// A counted reference; an empty Ref is the framework's Null.
template <typename T>
using Ref = std::shared_ptr<T>;

// A new object of class T, held by the returned Ref only.
template <typename T, typename... Args>
Ref<T> NewObject(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// `object` as a T when its class is T or derives from T; Null otherwise (and
// for Null).
template <typename T, typename U>
Ref<T> DowncastObject(const Ref<U>& object) {
    return std::dynamic_pointer_cast<T>(object);
}

// Records a class with the runtime: 1 the first time, 0 when it is known
// already.
int RegisterType(const std::type_info& type);
bool IsTypeRegistered(const std::type_info& type);

// Objects are freed as soon as their last holder lets go, so a collection
// finds nothing left to free; callers that ask for one lose nothing.
void CollectGarbage();
