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
// (after master volume and clipping). The engine keeps no pointer to the
// caller's memory: it is written only inside StreamMix_RequestMixCapture, on
// the caller's own thread, so a caller may free or reuse its buffer as soon
// as the call returns, and a reader that reads its buffer without a lock
// never sees a half-written block.
// - StreamMix_RequestMixCapture(dest, frames) copies the most recent block
//   served so far into dest, min(frames, frames in the block) frames (nothing
//   before any block has been served), then records a new request with a new
//   number. So a caller that requests, then reads its buffer, reads the block
//   that served its previous request, or the one it already holds when no
//   block has been finished since: the display loop draws the block captured
//   one tick earlier. A request that no block has served yet is replaced by
//   the new one: two requests before one block are served once.
// - MixAllChannels reads the latest request's number under MixerMutex before
//   it clips the block, so every request is served by a block finished after
//   it was made; after clipping, if that request is not served yet, it takes
//   MixerMutex again (only then, at most once per request) to copy the block
//   into CaptureBlock.
// All of the capture state is guarded by MixerMutex.
//
// The capture holds at most kCaptureBlockFrames frames of one block, in
// fixed storage, so the audio thread never allocates for it. The device runs
// 1,024-frame blocks; a block longer than this is captured in its first
// kCaptureBlockFrames frames.
constexpr uint32_t kCaptureBlockFrames = 16384;
extern uint32_t CaptureRequested;   // number of the latest request (0: none yet)
extern uint32_t CaptureServed;      // number of the latest request served
extern float CaptureBlock[kCaptureBlockFrames * 2];  // the most recent served block, L R interleaved
extern uint32_t CaptureBlockFrames;  // frames in CaptureBlock; 0 until a block is served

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

// Copies the most recent served block into `destination` (at most `frames`
// stereo frames of 8 bytes; nothing for null or 0, or before any block was
// served), then makes a new capture request (see the hand-over above). Keeps
// no pointer to `destination`. Caller's thread (main), takes MixerMutex.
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
