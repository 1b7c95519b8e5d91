/*
 * Byte-wise string helpers. ToCString hands out malloc'd memory that only FreeMemory releases, so
 * the two must be paired.
 */
#include "Strings.h"

#include <cstdlib>
#include <cstring>
#include <new>

std::string ConcatStrings(std::string_view first, std::string_view second) {
    std::string joined;
    joined.reserve(first.size() + second.size());
    joined.append(first);
    joined.append(second);
    return joined;
}

int32_t StringCompare(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    // Folds compare's result to -1, 0 or 1; for example, "ab" against "abc" gives -1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t StringFind(std::string_view text, std::string_view needle, int32_t start) {
    if (start < 0) start = 0;
    // A start past the end finds nothing, even with an empty needle; at exactly the length, an
    // empty needle is found there.
    if (static_cast<size_t>(start) > text.size()) return -1;
    const size_t at = text.find(needle, static_cast<size_t>(start));
    return at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
}

std::vector<std::string> StringSplit(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    // The piece after the last separator is always added, possibly empty; for example, "a,,b"
    // split on "," gives "a", "" and "b".
    pieces.emplace_back(text.substr(from));
    return pieces;
}

std::string StringToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

char* ToCString(std::string_view text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    // Throws rather than returning null, so callers never get null.
    if (copy == nullptr) throw std::bad_alloc();
    // Skips memcpy for empty text, whose data pointer may be null.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void FreeMemory(void* memory) { std::free(memory); }
