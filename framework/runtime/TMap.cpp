/*
 * The transparent comparator lets a string_view key be looked up without building a string. The
 * free functions do nothing when given a Null map.
 */
#include "TMap.h"

Ref<Object> TMap::ValueForKey(std::string_view key) const {
    const auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second;
}

Ref<TMap> CreateMap() { return NewObject<TMap>(); }

void MapInsert(const Ref<TMap>& map, std::string key, Ref<Object> value) {
    if (map) map->Insert(std::move(key), std::move(value));
}

Ref<Object> MapValueForKey(const Ref<TMap>& map, std::string_view key) {
    return map ? map->ValueForKey(key) : nullptr;
}
