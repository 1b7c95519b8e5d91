#include "TStreamMixDriver.h"

#include <cstdint>
#include <limits>

#include "IStreamMixAudioDriver.h"
#include "IStreamMixSound.h"
#include "TStreamMixChannel.h"
#include "TStreamMixSound.h"

std::string TStreamMixDriver::Name() { return _name; }

int32_t TStreamMixDriver::Startup() { return _driver != nullptr ? _driver->Startup() : 0; }

int32_t TStreamMixDriver::Shutdown() { return _driver != nullptr ? _driver->Shutdown() : 0; }

Ref<TSound> TStreamMixDriver::CreateSound(const Ref<TAudioSample>& sample, int32_t flags) {
    if (!sample || sample->format < 1 || sample->format > 6 || sample->length < 0) return nullptr;
    const int32_t channels = SampleFormatChannels(sample->format);
    const int32_t frameBytes = SampleFormatBytes(sample->format);
    // In bytes, against the memory itself: the caller may have changed the
    // format, length, capacity or samples pointer since the sample was made.
    const int64_t bytes = int64_t{sample->length} * frameBytes;
    if (bytes > std::numeric_limits<int32_t>::max() || !sample->Holds(sample->samples, bytes)) return nullptr;
    // Bytes per channel in bits: 8 or 16, whatever the byte order.
    const int32_t bits = frameBytes * (8 / channels);

    const Ref<TStreamMixSound> sound = NewObject<TStreamMixSound>();
    IStreamMixSound* engine = StreamMix_CreateSound(channels, bits, sample->hertz, static_cast<int32_t>(bytes),
                                                    sample->samples, flags);
    engine->dataOwner = std::shared_ptr<const void>(sample, sample->samples);
    engine->Retain();  // the handle's reference
    sound->_sound = engine;
    sound->_audiosample = sample;
    return sound;
}

Ref<TChannel> TStreamMixDriver::AllocChannel() {
    if (_driver == nullptr) return nullptr;
    const Ref<TStreamMixChannel> channel = NewObject<TStreamMixChannel>();
    channel->_channel = _driver->AllocChannel();
    return channel;
}
