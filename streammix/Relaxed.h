#pragma once

#include <atomic>

namespace streammix {

// A value that one thread writes while another reads it, with no ordering
// between it and any other value: every read and every write is whole, and
// nothing more is promised. Reads as and assigns from a plain T, so fields
// of this type look like the plain fields they replace.
//
// `+=` and `-=` are a load followed by a store, not one atomic step: use them
// only where a single thread writes the value (the others only read it).
template <typename T>
class Relaxed {
public:
    constexpr Relaxed(T value = T()) noexcept : value_(value) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

    // For a hand-over point only: everything the writer did before
    // storeRelease happens before what a reader does after a loadAcquire
    // that sees the value.
    void storeRelease(T value) noexcept { value_.store(value, std::memory_order_release); }
    T loadAcquire() const noexcept { return value_.load(std::memory_order_acquire); }

    operator T() const noexcept { return load(); }
    Relaxed& operator=(T value) noexcept {
        store(value);
        return *this;
    }
    Relaxed& operator+=(T delta) noexcept {
        store(static_cast<T>(load() + delta));
        return *this;
    }
    Relaxed& operator-=(T delta) noexcept {
        store(static_cast<T>(load() - delta));
        return *this;
    }

private:
    std::atomic<T> value_;
    static_assert(std::atomic<T>::is_always_lock_free, "Relaxed<T> must be lock-free");
};

}  // namespace streammix
