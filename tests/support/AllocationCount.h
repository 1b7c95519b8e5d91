#pragma once

// The counters behind CountingMalloc.h and CountingNew.h: while `counting`
// is on, every allocation the replaced entry points see adds one to
// `allocations`, except on a thread that has set `notCountedHere`, and,
// when `countedWhere` is set, except where it returns false (it is asked on
// the allocating thread, and must itself allocate nothing).

#include <atomic>

namespace allocationcount {

inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
inline thread_local bool notCountedHere = false;
inline std::atomic<bool (*)()> countedWhere{nullptr};

inline void Count() {
    if (!counting.load(std::memory_order_relaxed) || notCountedHere) return;
    bool (*where)() = countedWhere.load(std::memory_order_relaxed);
    if (where == nullptr || where()) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace allocationcount
