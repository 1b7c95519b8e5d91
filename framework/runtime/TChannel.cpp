/*
 * Null-tolerant wrappers that forward to a channel's operations and drop their results.
 */
#include "TChannel.h"

void StopChannel(const Ref<TChannel>& channel) {
    if (channel) channel->Stop();
}

void ResumeChannel(const Ref<TChannel>& channel) {
    if (channel) channel->SetPaused(0);
}

void SetChannelVolume(const Ref<TChannel>& channel, float volume) {
    if (channel) channel->SetVolume(volume);
}
