#pragma once

#include "IStreamMixEffect.h"
#include "Object.h"

// The framework-side handle of an engine effect, for AddChannelEffect. It
// owns nothing: attaching takes the reference the channel gives back.
class TStreamMixEffect : public Object {
public:
    IStreamMixEffect* _effect = nullptr;  // the engine effect; 0 for none
};
