#include "IStreamMixMusic.h"

#include <limits>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "IStreamMixChannel.h"

namespace {

// The nearest 32-bit value; NaN (not produced here) would give 0.
int32_t Saturate(double value) {
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return value == value ? static_cast<int32_t>(value) : 0;
}

}  // namespace

int32_t StreamMixConvertUnits(int32_t bytes, int32_t unit, int32_t bytesPerFrame, int32_t sampleRate) {
    switch (unit) {
    case 0:
        return bytes;
    case 1:
        return bytesPerFrame == 0 ? 0 : Saturate(static_cast<double>(static_cast<int64_t>(bytes) / bytesPerFrame));
    case 2: {
        const double perMs = 0.001 * sampleRate * bytesPerFrame;
        return perMs == 0.0 ? 0 : Saturate(bytes / perMs);
    }
    default:
        return unit;
    }
}

int32_t IStreamMixMusic::GetLength(int32_t unit) {
    return StreamMixConvertUnits(length, unit, BytesPerFrame(), sampleRate);
}

int32_t IStreamMixMusic::GetPosition(int32_t unit) {
    return StreamMixConvertUnits(position, unit, BytesPerFrame(), sampleRate);
}

int32_t IStreamMixMusic::GetStatus() { return status; }
void IStreamMixMusic::SetStatus(int32_t value) { status.storeRelease(value); }
int32_t IStreamMixMusic::GetChannels() { return channels; }
int32_t IStreamMixMusic::GetBits() { return bits; }
int32_t IStreamMixMusic::GetSampleRate() { return sampleRate; }
int32_t IStreamMixMusic::GetLoopMode() { return loopMode; }
void IStreamMixMusic::SetLoopMode(int32_t value) { loopMode = value; }
int32_t IStreamMixMusic::IsSeekable() { return seekable; }
int32_t IStreamMixMusic::GetRefCount() { return refCount.load(std::memory_order_relaxed); }

void IStreamMixMusic::Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }

void IStreamMixMusic::Release() {
    // acq_rel: everything a holder did to the music happens before the destroy.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && destroyFunction != nullptr)
        destroyFunction(this);
}

IStreamMixChannel* IStreamMixMusic::Cue(IStreamMixChannel* channel) {
    // Only the set-up holds MixerMutex, which the audio thread needs for
    // every block: the new channel is built before it and the music the
    // channel held (which the release may destroy) is let go after it.
    const bool made = channel == nullptr;
    if (made) channel = new IStreamMixChannel;
    LockMixer();
    SetStatus(1);
    // Retain before releasing the old music: re-cueing a channel with the
    // music it holds never lets the count pass through zero.
    IStreamMixMusic* const old = channel->music;
    Retain();
    channel->music = this;
    channel->sampleRate = sampleRate.load();
    channel->channels = channels.load();
    channel->bits = bits.load();
    channel->playing = 0;
    channel->length = length.load();
    channel->position = 0;
    channel->loopStart = 0;
    channel->loopLength = length.load();
    channel->autoFree.store(0, std::memory_order_relaxed);
    channel->mixer->SetSource(channels, bits, sampleRate);
    UnlockMixer();
    if (old != nullptr) old->Release();
    if (made) AddChannelToList(channel);
    return channel;
}
