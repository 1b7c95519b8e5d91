/*
 * Format queries answer from the fields a subclass sets, and the loader rejects every stream.
 */
#include "TCustomMusic.h"

int32_t TCustomMusic::GetChannels() { return Channels; }
int32_t TCustomMusic::GetBits() { return Bits; }
int32_t TCustomMusic::GetSampleRate() { return SampleRate; }

Ref<TMusic> TCustomMusic::Loader(IStreamMixStream*, const std::string&) { return nullptr; }
