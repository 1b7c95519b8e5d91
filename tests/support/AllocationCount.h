#pragma once

// The counters behind CountingMalloc.h and CountingNew.h: while `counting`
// is on, every allocation the replaced entry points see adds one to
// `allocations`, except on a thread that has set `notCountedHere`.

#include <atomic>

namespace allocationcount {

inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
inline thread_local bool notCountedHere = false;

inline void Count() {
    if (counting.load(std::memory_order_relaxed) && !notCountedHere)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace allocationcount
