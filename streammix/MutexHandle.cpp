#include "MutexHandle.h"

int32_t CreateMutexHandle(MutexHandle* cell) {
    if (cell == nullptr) return 0;
    cell->mutex = new std::recursive_mutex;
    return 1;
}

int32_t CloseMutexHandle(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr) return 0;
    delete cell->mutex;
    cell->mutex = nullptr;
    return 1;
}

int32_t LockMutex(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr) return 0;
    cell->mutex->lock();
    return 1;
}

int32_t UnlockMutex(MutexHandle* cell) {
    if (cell == nullptr || cell->mutex == nullptr) return 0;
    cell->mutex->unlock();
    return 1;
}
