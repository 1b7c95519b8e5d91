#pragma once

#include <cstdint>
#include <mutex>

// The engine's locks. Each owner keeps one MutexHandle cell per lock and uses
// it only through the wrappers below. The lock is recursive: the thread
// that holds it may take it again, and gives it back as often as it took it.
// Every wrapper returns 1 on success and 0 otherwise; callers may ignore it,
// except TryLockMutex's.
struct MutexHandle {
    std::recursive_mutex* mutex = nullptr;  // owned; made by CreateMutexHandle
};

// Makes a new, unowned lock and stores it in the cell.
int32_t CreateMutexHandle(MutexHandle* cell);
// Destroys the cell's lock; the cell is empty afterwards. The lock must not be held.
int32_t CloseMutexHandle(MutexHandle* cell);
// Takes the lock, waiting as long as it takes.
int32_t LockMutex(MutexHandle* cell);
// Takes the lock only if no other thread holds it; never waits. 1 when taken
// (to be given back with UnlockMutex), 0 otherwise.
int32_t TryLockMutex(MutexHandle* cell);
// Gives the lock back; only the thread that holds it may call this.
int32_t UnlockMutex(MutexHandle* cell);

// How many engine locks the calling thread holds now (each LockMutex counts
// until its UnlockMutex), so that operations which wait for another thread can
// assert they hold none. Counted in debug builds only: always 0 under NDEBUG.
int32_t LocksHeldByThisThread();
