/*
 * Manages a recursive mutex on the heap through a MutexHandle cell: CreateMutexHandle fills the
 * cell, the lock calls return 0 for a null or empty cell, and CloseMutexHandle empties it. Debug
 * builds count, per thread, the locks taken and not yet given back.
 */
#include "MutexHandle.h"

#ifndef NDEBUG
namespace {
thread_local int32_t tLocksHeld = 0;  // LockMutex calls not yet matched by UnlockMutex
}  // namespace
#endif

int32_t CreateMutexHandle(MutexHandle* cell) {
    if (cell == nullptr) return 0;
    cell->mutex = new std::recursive_mutex;
    return 1;
}

int32_t CloseMutexHandle(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr) return 0;
    delete cell->mutex;
    // Emptying the cell makes a repeated close, or any later lock call, return 0.
    cell->mutex = nullptr;
    return 1;
}

int32_t LockMutex(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr) return 0;
    cell->mutex->lock();
#ifndef NDEBUG
    ++tLocksHeld;
#endif
    return 1;
}

int32_t TryLockMutex(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr || !cell->mutex->try_lock()) return 0;
#ifndef NDEBUG
    ++tLocksHeld;
#endif
    return 1;
}

int32_t UnlockMutex(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr) return 0;
#ifndef NDEBUG
    --tLocksHeld;
#endif
    cell->mutex->unlock();
    return 1;
}

int32_t LocksHeldByThisThread() {
#ifndef NDEBUG
    return tLocksHeld;
#else
    return 0;
#endif
}
