/*
 * Keeps registered classes in one set that RegisterType and IsTypeRegistered share; CollectGarbage
 * does nothing.
 */
#include "Object.h"

#include <typeindex>
#include <unordered_set>

namespace {

std::unordered_set<std::type_index>& RegisteredTypes() {
    static std::unordered_set<std::type_index> types;
    return types;
}

}  // namespace

int RegisterType(const std::type_info& type) {
    // A type already in the set makes insert's second false, so a repeat gives 0.
    return RegisteredTypes().insert(std::type_index(type)).second ? 1 : 0;
}

bool IsTypeRegistered(const std::type_info& type) {
    return RegisteredTypes().count(std::type_index(type)) != 0;
}

void CollectGarbage() {}
