#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "IStreamMixChannel.h"

class IStreamMixMusic;
class ThreadObject;

// A channel that does not play its music but decodes the whole of it into
// memory the caller provides. A worker thread of its own asks the music for
// chunkBytes (44,100) bytes at a time and writes each answer directly behind
// the previous one: the destination receives, back to back, exactly the
// bytes the music's FillBuffer calls deliver, in the music's own format,
// nothing resampled, padded or cleared. The channel finishes when a fill
// delivers less than a whole chunk or leaves the music's status at 0 (the
// music has reported its end), or when Stop is called. So a music whose data
// ends exactly at the end of a chunk, and which reports its end in the fill
// that delivered that whole chunk, finishes the channel there: the channel
// does not stay playing, decoding nothing, until Stop, as it would if only a
// short fill ended it. It is never listed
// in ChannelList: the global mix neither mixes nor frees it, and MixerMutex
// plays no part in it.
//
// Destination: the channel does not know its size. The caller provides room
// for every byte the music delivers until its end, plus nothing: each fill
// is handed chunkBytes of room, but a well-behaved music writes only what
// it delivers. The caller keeps the memory valid until the worker has ended
// (Playing() 0, Stop, or destruction).
//
// Threads: the owner's thread constructs, controls, queries and destroys the
// channel; the worker runs ThreadProc and DecodeChunk. The worker reads
// `music` without MixerMutex, so the channel's music never changes: a memory
// channel is never given to IStreamMixMusic::Cue or
// StreamMix_AddChannelEffect. `finished` and
// `playing` are atomics; writePointer is the worker's own while it runs and
// may be read once Playing() has answered 0 (which also makes every
// decoded byte visible) or Stop has returned. The channel's `mutex` is held
// around each fill; the music must not be filled anywhere else meanwhile.
// While paused, or while the music's status is 0, the worker sleeps on a
// condition variable (woken by SetPaused(0) and Stop; the music's status,
// which others may change, is looked at again every 100 ms).
class MemAudioStream final : public IStreamMixChannel {
public:
    static constexpr int32_t kChunkBytes = 44100;

    // Takes a reference on `music` (not null), sets its loop mode to 0 and
    // status to 1, starts the worker and resumes (SetPaused(0)). Logs
    // "MemAudioStream create!". When no thread can be made the channel is
    // finished at once and decodes nothing (thread->Started() is false).
    MemAudioStream(IStreamMixMusic* music, uint8_t* destination);
    // Logs "~MemAudioStream", stops the worker if it is still decoding,
    // joins it and releases the music. Owner's thread, never the worker.
    ~MemAudioStream() override;

    // Finishes the channel and waits for the worker to end after the pass in
    // progress; logs "Memory stream stopped!" on every call. What has been
    // written stays; the music's status is left alone. Called on the worker
    // itself (from inside the music) it waits for nothing: the channel
    // finishes at the end of the pass in progress.
    void Stop() override;
    // Non-zero pauses (the music is left alone); 0 resumes and sets the
    // music's status to 1, under the channel's mutex, so that a resume never
    // hides an end the music reports in the fill in progress.
    void SetPaused(int32_t paused) override;
    void SetVolume(float volume) override;  // does nothing
    void SetPan(float pan) override;        // does nothing
    void SetDepth(float depth) override;    // does nothing
    void SetRate(float rate) override;      // does nothing
    // 1 until the channel has finished (paused included), then 0.
    int32_t Playing() override;
    // The music's position in `unit`, for every unit.
    int32_t GetPosition(int32_t unit) override;
    // Does nothing; returns 0.
    int32_t Seek(int32_t position, int32_t unit) override;
    // The worker's body: raises its own priority one level, decodes until
    // finished, logs "MemAudioStream ThreadProc!" first and "exiting thread!"
    // last; returns 0.
    int32_t ThreadProc() override;
    // One pass of the worker: while paused or while the music's status is 0
    // it waits (see above) and writes nothing; otherwise it fills one chunk
    // at writePointer and advances it by the bytes delivered. Worker only.
    virtual void DecodeChunk();
    // Does nothing.
    virtual void NoOp();

    ThreadObject* thread = nullptr;    // owned; stored by the constructor before the worker reads it
    std::atomic<int32_t> finished{0};  // 0 while decoding; 1 once finished
    int32_t chunkBytes = kChunkBytes;  // bytes asked of the music in each pass
    uint8_t* writePointer = nullptr;   // where the next chunk goes (see Threads)

private:
    // Sets `finished` and wakes a waiting worker.
    void Finish();

    bool stopAfterPass_ = false;  // the worker's own: Stop was called on the worker
    std::mutex wakeMutex_;        // orders the worker's waits against SetPaused(0) and Stop
    std::condition_variable wake_;
};

// Allocates and constructs a memory channel over `music` writing to
// `destination` (see MemAudioStream for the room it needs); its worker is
// already running. Null for a null music or destination, or when no worker
// thread could be started. The caller destroys it with DeleteMemAudioStream.
MemAudioStream* StreamMix_CreateMemAudioStream(IStreamMixMusic* music, uint8_t* destination);

// Destroys a memory channel (stopping and joining its worker) and returns 1.
// Does nothing and returns 0 for null, and when called on the channel's own
// worker thread, which cannot wait for itself to end.
int32_t DeleteMemAudioStream(MemAudioStream* channel);
