/*
 * Builds a sound only from a TAudioSample, through whichever driver is current at the call.
 */
#include "TSound.h"

#include "TAudioDriver.h"
#include "TAudioSample.h"

Ref<TSound> TSound::Load(const Ref<Object>& url, int32_t flags) {
    const Ref<TAudioSample> sample = DowncastObject<TAudioSample>(url);
    const Ref<TAudioDriver> driver = CurrentAudioDriver();
    if (!sample || !driver) return nullptr;
    return driver->CreateSound(sample, flags);
}
