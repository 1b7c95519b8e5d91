/*
 * Maps names to pointer-and-size entries without copying the data; std::less<> lets lookups take a
 * string_view without building a string, and an unknown name gives nullptr and 0.
 */
#include "Incbin.h"

#include <map>
#include <string>

namespace {

struct Blob {
    const void* data;
    int32_t bytes;
};

std::map<std::string, Blob, std::less<>>& Blobs() {
    static std::map<std::string, Blob, std::less<>> blobs;
    return blobs;
}

const Blob* Find(std::string_view name) {
    const auto it = Blobs().find(name);
    return it == Blobs().end() ? nullptr : &it->second;
}

}  // namespace

int32_t AddIncbin(std::string_view name, const void* data, int32_t bytes) {
    // A size of zero is accepted.
    if (name.empty() || data == nullptr || bytes < 0) return 0;
    Blobs()[std::string(name)] = Blob{data, bytes};
    return 1;
}

const void* IncbinData(std::string_view name) {
    const Blob* blob = Find(name);
    return blob != nullptr ? blob->data : nullptr;
}

int32_t IncbinLen(std::string_view name) {
    const Blob* blob = Find(name);
    return blob != nullptr ? blob->bytes : 0;
}
