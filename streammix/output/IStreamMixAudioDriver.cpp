/*
 * Default channel allocation for output drivers, handed to the channel list.
 */
#include "IStreamMixAudioDriver.h"

#include "ChannelList.h"

IStreamMixChannel* IStreamMixAudioDriver::AllocChannel() { return ::AllocChannel(); }
