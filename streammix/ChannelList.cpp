#include "ChannelList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ChannelMixer.h"
#include "IStreamMixChannel.h"
#include "IStreamMixEffect.h"
#include "IStreamMixMusic.h"
#include "MixKernels.h"
#include "StreamMixLog.h"

ChannelListType ChannelList{nullptr, nullptr, 0};
MutexHandle MixerMutex;
streammix::Relaxed<double> MasterVolume{1.0};

uint32_t CaptureRequested = 0;
uint32_t CaptureServed = 0;
float CaptureBlock[kCaptureBlockFrames * 2];
uint32_t CaptureBlockFrames = 0;

namespace {

// Set by DestroyChannelList under MixerMutex: the mix yields silence from then on.
bool MixClosed = false;

void InitChannelGlobals() {
    CreateMutexHandle(&MixerMutex);
    std::atexit(DestroyChannelList);
}

// Runs InitChannelGlobals once, on first use from any thread.
void EnsureChannelGlobals() {
    static std::once_flag once;
    std::call_once(once, InitChannelGlobals);
}

// The library's static initialiser: the set-up is done before main runs.
[[maybe_unused]] const bool kChannelGlobalsReady = (EnsureChannelGlobals(), true);

// Each sample becomes master * sample, held to [-1, 1]; NaN becomes 0. With
// the fastest kernels this processor runs, picked by the first mix (which
// may come from a static initialiser).
void ApplyMasterVolumeAndClip(float* samples, size_t count, double master) {
    static const streammix::MixKernels& kernels = streammix::KernelsFor(streammix::BestInstructionSet());
    kernels.masterVolume(samples, count, master);
}

void Unlink(ChannelListEntry* entry) {
    (entry->prev != nullptr ? entry->prev->next : ChannelList.first) = entry->next;
    (entry->next != nullptr ? entry->next->prev : ChannelList.last) = entry->prev;
    --ChannelList.count;
    delete entry;
}

}  // namespace

void LockMixer() {
    EnsureChannelGlobals();
    LockMutex(&MixerMutex);
}

void UnlockMixer() { UnlockMutex(&MixerMutex); }

IStreamMixChannel* AllocChannel() {
    IStreamMixChannel* channel = new IStreamMixChannel;
    AddChannelToList(channel);
    StreamMixLog("AllocChannel #=", CountChannels());
    return channel;
}

void AddChannelToList(IStreamMixChannel* channel) {
    ChannelListEntry* entry = new ChannelListEntry{channel, nullptr, nullptr};
    LockMixer();
    entry->prev = ChannelList.last;
    (ChannelList.last != nullptr ? ChannelList.last->next : ChannelList.first) = entry;
    ChannelList.last = entry;
    ++ChannelList.count;
    UnlockMixer();
}

void RemoveChannelFromList(IStreamMixChannel* channel) {
    LockMixer();
    for (ChannelListEntry* e = ChannelList.first; e != nullptr;) {
        ChannelListEntry* next = e->next;
        if (e->channel == channel) Unlink(e);
        e = next;
    }
    UnlockMixer();
}

int32_t CountChannels() {
    LockMixer();
    const int32_t n = ChannelList.count;
    UnlockMixer();
    return n;
}

void StreamMix_FreeChannelWhenStopped(IStreamMixChannel* channel) {
    // Release: what the caller did to the channel happens before the mix
    // that frees it.
    if (channel != nullptr) channel->autoFree.store(1, std::memory_order_release);
}

int32_t FreeChannelIfDone(IStreamMixChannel* channel) {
    // Acquire on both: the caller's last touches (the hand-over, then a Stop
    // or pause) happen before the destroy.
    if (channel->autoFree.load(std::memory_order_acquire) == 1 && channel->playing.loadAcquire() == 0) {
        delete channel;
        return 1;
    }
    return 0;
}

void MixAllChannels(float* out, uint32_t frames) {
    if (out == nullptr || frames == 0) return;
    std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));

    LockMixer();
    if (MixClosed) {
        UnlockMixer();
        return;
    }
    for (ChannelListEntry* e = ChannelList.first; e != nullptr;) {
        ChannelListEntry* next = e->next;
        if (FreeChannelIfDone(e->channel) == 1) Unlink(e);
        e = next;
    }
    for (ChannelListEntry* e = ChannelList.first; e != nullptr; e = e->next) e->channel->Mix(out, frames);
    // Taken before the block is finished: a request made from here on waits
    // for the next block.
    const uint32_t request = CaptureRequested;
    const bool serve = request != CaptureServed;
    UnlockMixer();

    ApplyMasterVolumeAndClip(out, static_cast<size_t>(frames) * 2, MasterVolume);

    if (serve) {
        const uint32_t n = std::min(frames, kCaptureBlockFrames);
        LockMixer();
        std::memcpy(CaptureBlock, out, static_cast<size_t>(n) * 2 * sizeof(float));
        CaptureBlockFrames = n;
        CaptureServed = request;
        UnlockMixer();
    }
}

void StreamMix_RequestMixCapture(void* destination, uint32_t frames) {
    LockMixer();
    if (destination != nullptr) {
        const uint32_t n = std::min(frames, CaptureBlockFrames);
        std::memcpy(destination, CaptureBlock, static_cast<size_t>(n) * 2 * sizeof(float));
    }
    uint32_t next = CaptureRequested + 1;
    if (next == 0) next = 1;
    CaptureRequested = next;
    UnlockMixer();
}

void StreamMix_SetChannelRateAdjuster(IStreamMixChannel* channel, double value) {
    if (channel == nullptr || !std::isfinite(value)) return;
    LockMutex(channel->mutex);
    const double a = channel->mixer->rateAdjuster;
    const double next = ((value < 0.0 && a > 0.0) || (value > 0.0 && a < 0.0)) ? value : a + value;
    if (std::isfinite(next)) channel->mixer->rateAdjuster = next;
    UnlockMutex(channel->mutex);
}

void StreamMix_AddChannelEffect(IStreamMixChannel* channel, IStreamMixEffect* effect) {
    if (channel == nullptr || effect == nullptr) return;
    LockMixer();
    effect->source = channel->music;
    channel->music = effect;
    effect->Attach();
    UnlockMixer();
}

void StreamMix_SetMasterVolume(double volume) {
    if (std::isfinite(volume)) MasterVolume = volume;
}

double StreamMix_GetMasterVolume() { return MasterVolume; }

void DestroyChannelList() {
    LockMixer();
    MixClosed = true;
    for (ChannelListEntry* e = ChannelList.first; e != nullptr;) {
        ChannelListEntry* next = e->next;
        if (e->channel->autoFree.load(std::memory_order_acquire) == 1) delete e->channel;
        delete e;
        e = next;
    }
    ChannelList = ChannelListType{nullptr, nullptr, 0};
    UnlockMixer();
}
