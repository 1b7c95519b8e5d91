#pragma once

// Counts every allocation of the C allocator (malloc, calloc, realloc; and so
// C++'s operator new, and the allocations of C libraries). Include it in
// exactly one source file of a test program: it replaces those entry points
// with counting wrappers around the C library's own. Under a sanitizer, which
// owns the allocator, nothing is replaced and kCountsMalloc is false: skip.

#include <cstddef>

#include "AllocationCount.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCountsMalloc = false;
#else
constexpr bool kCountsMalloc = true;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
    allocationcount::Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    allocationcount::Count();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    allocationcount::Count();
    return __libc_realloc(block, size);
}
}
#endif
