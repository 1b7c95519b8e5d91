#pragma once

#include <cstdint>
#include <vector>

#include "Object.h"

class TList;

// Walks a list from its first object to its last. Objects added to the list
// during the walk are reached too. Holds the list.
class TListEnum {
public:
    explicit TListEnum(Ref<const TList> list) : list_(std::move(list)) {}
    bool HasNext() const;
    // The next object (which may be Null, when Null was added); Null past the end.
    Ref<Object> NextObject();

private:
    Ref<const TList> list_;
    size_t next_ = 0;
};

// A list of counted references in insertion order.
class TList : public Object {
public:
    void AddLast(Ref<Object> object) { items_.push_back(std::move(object)); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Needs the list to be held by a Ref (made by CreateList).
    TListEnum ObjectEnumerator() const;

private:
    friend class TListEnum;
    std::vector<Ref<Object>> items_;
};

Ref<TList> CreateList();
