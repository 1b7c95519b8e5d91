#pragma once

#include <cstdint>

#include "Object.h"

// One voice of an audio driver. The driver's subclass does the work; every
// operation runs on the main thread and returns at once.
class TChannel : public Object {
public:
    virtual int32_t Stop() = 0;
    // Non-zero pauses, 0 resumes.
    virtual int32_t SetPaused(int32_t paused) = 0;
    // 1.0 is full volume.
    virtual int32_t SetVolume(float volume) = 0;
    // -1.0 left to 1.0 right.
    virtual int32_t SetPan(float pan) = 0;
    virtual int32_t SetDepth(float depth) = 0;
    // 1.0 is the sound's own rate.
    virtual int32_t SetRate(float rate) = 0;
    // Non-zero while the channel plays.
    virtual int32_t Playing() = 0;
};

// The channel's Stop, SetPaused(0) and SetVolume; nothing for Null.
void StopChannel(const Ref<TChannel>& channel);
void ResumeChannel(const Ref<TChannel>& channel);
void SetChannelVolume(const Ref<TChannel>& channel, float volume);
