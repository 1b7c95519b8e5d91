#pragma once

// Counts every C++ allocation (operator new in all its plain forms). Include
// it in exactly one source file of a test program: it replaces the global
// operators new and delete. Works under the sanitizers too; C libraries'
// malloc calls are not seen (use CountingMalloc.h for those).

#include <cstdlib>
#include <new>

#include "AllocationCount.h"

namespace allocationcount {
inline void* Allocate(std::size_t size) {
    Count();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace allocationcount

void* operator new(std::size_t size) { return allocationcount::Allocate(size); }
void* operator new[](std::size_t size) { return allocationcount::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
