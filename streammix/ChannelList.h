#pragma once

#include <atomic>
#include <cstdint>

#include "MutexHandle.h"
#include "Relaxed.h"

class IStreamMixChannel;
class IStreamMixEffect;

// The global mix: every listed channel is mixed into each output block on
// the audio thread, then the block is scaled by MasterVolume and clipped.
//
// Set-up and clean-up. The globals are usable before main runs: the list is
// constant-initialised, and the first use of any function here (or the
// library's own static initialiser, whichever comes first) creates
// MixerMutex and registers DestroyChannelList with std::atexit. Registered
// that early, it runs after the exit handlers of every module set up later
// (the framework's audio shut-down among them). An output thread may still
// be mixing when it runs, so DestroyChannelList takes MixerMutex, destroys
// the channels that were handed to the list (autoFree), frees every entry and
// closes the mix: every later MixAllChannels yields silence. MixerMutex is
// never destroyed, because another thread may be waiting on it.

// One entry of ChannelList.
struct ChannelListEntry {
    IStreamMixChannel* channel;
    ChannelListEntry* prev;
    ChannelListEntry* next;
};

// Every channel the global mix visits, in the order added. Guarded by MixerMutex.
struct ChannelListType {
    ChannelListEntry* first;
    ChannelListEntry* last;
    int32_t count;
};
extern ChannelListType ChannelList;

// Guards ChannelList, the capture request, IStreamMixMusic::Cue's set-up and
// effect attachment. Lock order: MixerMutex, a channel's mutex, then an
// in-memory sound's own mutex.
extern MutexHandle MixerMutex;

// Multiplies every mixed sample before clipping. Starts at 1.0. Main thread
// writes, audio thread reads.
extern streammix::Relaxed<double> MasterVolume;

// The capture hand-over. A request asks for a copy of the next mixed block
// (after master volume and clipping). The caller's memory is written only on
// the caller's own thread, inside StreamMix_RequestMixCapture, so a reader
// that reads its buffer without a lock never sees a half-written block and
// the audio thread never waits for it:
// - StreamMix_RequestMixCapture(dest, frames) first delivers the block that
//   served the previous request, if one has been served since, copying
//   min(frames asked, frames in the block) frames into that request's
//   destination; then it records the new request and gives it a new number
//   (CaptureRequested). A request that no block has served yet is replaced by
//   the new one, so two requests before one block are served once, into the
//   later destination. To collect a served block without asking for another,
//   call it with a null destination or 0 frames.
// - MixAllChannels reads CaptureRequested before it clips the block, and
//   after clipping, if that request is not served yet, copies the block
//   (up to kCaptureBlockFrames frames) into CaptureBlock and publishes the
//   request's number in CaptureServed. So every request is served by a block
//   finished after it was made, once.
// CaptureBlock is written by the audio thread only while CaptureServed !=
// CaptureRequested and read by the caller only while they are equal, which
// the release/acquire pairs on the two numbers order.
constexpr uint32_t kCaptureBlockFrames = 16384;
extern void* CaptureBuffer;         // destination of the latest request (caller's thread)
extern uint32_t CaptureFrames;      // frames the latest request asked for
extern std::atomic<uint32_t> CaptureRequested;  // number of the latest request (0: none yet)
extern std::atomic<uint32_t> CaptureServed;     // number of the request CaptureBlock serves
extern float CaptureBlock[kCaptureBlockFrames * 2];
extern uint32_t CaptureBlockFrames;  // frames held in CaptureBlock

// Constructs a channel (no music until one is cued on it), lists it, logs
// "AllocChannel #=" and the new count. Main thread.
IStreamMixChannel* AllocChannel();
// Appends the channel to ChannelList, under MixerMutex.
void AddChannelToList(IStreamMixChannel* channel);
// Unlinks every entry that refers to the channel, under MixerMutex; the
// channel itself is not destroyed.
void RemoveChannelFromList(IStreamMixChannel* channel);
// Number of entries of ChannelList, under MixerMutex.
int32_t CountChannels();
// Hands the channel to the list: the global mix destroys it once it is not
// playing (a playing channel plays on until it halts). No lock. Afterwards
// the caller may still halt a playing channel once (Stop or SetPaused(1)),
// as its last touch; nothing else.
void StreamMix_FreeChannelWhenStopped(IStreamMixChannel* channel);
// Destroys the channel and returns 1 if it is marked for freeing and not
// playing; otherwise 0. Audio thread, MixerMutex held.
int32_t FreeChannelIfDone(IStreamMixChannel* channel);

// The global mix of `frames` stereo float frames into `out` (overwritten):
// frees finished channels, mixes every listed channel, applies MasterVolume
// and clips to [-1, 1] (a NaN sample becomes 0), then serves a pending
// capture request. Audio thread. Allocates nothing.
void MixAllChannels(float* out, uint32_t frames);

// Makes a capture request (see the hand-over above). Caller's thread
// (main), takes MixerMutex.
void StreamMix_RequestMixCapture(void* destination, uint32_t frames);
// Under the channel's mutex: a value of the opposite sign to the current
// adjuster replaces it, any other is added. Non-finite values and sums are ignored.
void StreamMix_SetChannelRateAdjuster(IStreamMixChannel* channel, double value);
// Under MixerMutex: the effect's source becomes the channel's music, the
// channel's music becomes the effect, then the effect's Attach runs. Counts
// and formats are left as they are: the channel releases the effect once when
// it is destroyed or cued again, so the caller hands it a reference it took
// (Retain) for that. A null channel or effect does nothing.
void StreamMix_AddChannelEffect(IStreamMixChannel* channel, IStreamMixEffect* effect);

// Take and give back MixerMutex (recursive: the holder may take it again
// and gives it back as often). Any thread; the audio thread waits for the
// holder, so hold it only for short set-up.
void LockMixer();
void UnlockMixer();

// Stores the master volume (no bounds); a non-finite value is ignored. Main thread.
void StreamMix_SetMasterVolume(double volume);
// The master volume; any thread.
double StreamMix_GetMasterVolume();

// The static clean-up (see above). Registered with std::atexit at set-up.
void DestroyChannelList();
