#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Object.h"

// A map from string keys (compared byte for byte, as StringCompare does) to
// counted references.
class TMap : public Object {
public:
    // An equal key gets the new value.
    void Insert(std::string key, Ref<Object> value) { items_[std::move(key)] = std::move(value); }
    // Null when the key is absent.
    Ref<Object> ValueForKey(std::string_view key) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

private:
    std::map<std::string, Ref<Object>, std::less<>> items_;
};

Ref<TMap> CreateMap();
// Both do nothing (give Null) when `map` is Null.
void MapInsert(const Ref<TMap>& map, std::string key, Ref<Object> value);
Ref<Object> MapValueForKey(const Ref<TMap>& map, std::string_view key);
