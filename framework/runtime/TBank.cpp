/*
 * Makes banks, refusing negative sizes before the size_t conversion.
 */
#include "TBank.h"

Ref<TBank> CreateBank(int32_t size) {
    if (size < 0) return nullptr;
    return NewObject<TBank>(size);
}
