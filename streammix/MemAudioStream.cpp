#include "MemAudioStream.h"

#include <algorithm>
#include <chrono>

#include "IStreamMixMusic.h"
#include "StreamMixLog.h"
#include "ThreadObject.h"

namespace {

// How often a worker waiting on a music with status 0 looks at it again: a
// decode has no deadline, so a slow look costs nothing but keeps the wait
// nearly free of processor time.
constexpr std::chrono::milliseconds kStatusRecheck{50};

}  // namespace

MemAudioStream::MemAudioStream(IStreamMixMusic* source, uint8_t* destination) {
    StreamMixLog("MemAudioStream create!");
    music = source;
    music->Retain();
    channels = music->GetChannels();
    bits = music->GetBits();
    sampleRate = music->GetSampleRate();
    writePointer = destination;
    playing = 1;
    music->SetLoopMode(0);
    music->SetStatus(1);
    {
        // The worker takes this lock before it first reads `thread`.
        std::lock_guard<std::mutex> gate(wakeMutex_);
        thread = new ThreadObject(this);
        if (!thread->Started()) finished = 1;
    }
    SetPaused(0);
}

MemAudioStream::~MemAudioStream() {
    StreamMixLog("~MemAudioStream");
    if (finished == 0) Stop();
    delete thread;
    thread = nullptr;
}

void MemAudioStream::Finish() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        finished = 1;
    }
    wake_.notify_all();
}

void MemAudioStream::Stop() {
    if (thread->IsCurrentThread()) {
        // Inside a pass (the music's fill): finish once the pass has put its
        // bytes in place, so that Playing() 0 still means all is written.
        stopAfterPass_ = true;
    } else {
        Finish();
        thread->Join();
    }
    StreamMixLog("Memory stream stopped!");
}

void MemAudioStream::SetPaused(int32_t paused) {
    if (paused != 0) {
        playing = 0;
        return;
    }
    LockMutex(mutex);
    music->SetStatus(1);
    UnlockMutex(mutex);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        playing = 1;
    }
    wake_.notify_all();
}

void MemAudioStream::SetVolume(float) {}

void MemAudioStream::SetPan(float) {}

void MemAudioStream::SetDepth(float) {}

void MemAudioStream::SetRate(float) {}

int32_t MemAudioStream::Playing() { return finished == 0 ? 1 : 0; }

int32_t MemAudioStream::GetPosition(int32_t unit) { return music->GetPosition(unit); }

int32_t MemAudioStream::Seek(int32_t, int32_t) { return 0; }

int32_t MemAudioStream::ThreadProc() {
    ThreadObject* self;
    {
        std::lock_guard<std::mutex> gate(wakeMutex_);
        self = thread;
    }
    self->SetPriority(1);
    StreamMixLog("MemAudioStream ThreadProc!");
    while (finished == 0) {
        DecodeChunk();
        if (stopAfterPass_) Finish();
    }
    StreamMixLog("exiting thread!");
    return 0;
}

void MemAudioStream::DecodeChunk() {
    if (playing == 0) {
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait(lock, [this] { return playing != 0 || finished != 0; });
        return;
    }
    if (music->GetStatus() == 0) {
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, kStatusRecheck, [this] { return music->GetStatus() != 0 || finished != 0; });
        return;
    }
    LockMutex(mutex);
    const int32_t delivered = music->FillBuffer(writePointer, chunkBytes);
    // Read under the mutex: a resume (which stores 1 under it) cannot hide
    // an end that this fill reported.
    const int32_t statusAfter = music->GetStatus();
    UnlockMutex(mutex);
    const int32_t written = std::max<int32_t>(delivered, 0);  // a failing music wrote nothing
    writePointer += written;
    if (written < chunkBytes || statusAfter == 0) Finish();
}

void MemAudioStream::NoOp() {}

MemAudioStream* StreamMix_CreateMemAudioStream(IStreamMixMusic* music, uint8_t* destination) {
    if (music == nullptr || destination == nullptr) return nullptr;
    auto* channel = new MemAudioStream(music, destination);
    if (!channel->thread->Started()) {
        delete channel;
        return nullptr;
    }
    return channel;
}

int32_t DeleteMemAudioStream(MemAudioStream* channel) {
    if (channel == nullptr || channel->thread->IsCurrentThread()) return 0;
    delete channel;
    return 1;
}
