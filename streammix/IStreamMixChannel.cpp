#include "IStreamMixChannel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "ChannelMixer.h"
#include "IStreamMixMusic.h"

namespace {

// Attempts to take a channel's mutex before the mix lets the channel sit a
// block out: some microseconds, far below a block's 23 ms.
constexpr int kLockSpins = 1000;

// How long a seek waits for the mix to play a channel that sat a block out:
// about two blocks of 1,024 frames. The output asks for a block every 23 ms
// while it runs; a seek that finds no mix coming in this time goes ahead.
constexpr std::chrono::milliseconds kTurnWait{50};
// How often the waiting seek looks again.
constexpr std::chrono::milliseconds kTurnPoll{1};

}  // namespace

IStreamMixChannel::IStreamMixChannel() {
    mutex = new MutexHandle;
    CreateMutexHandle(mutex);
    mixer = new ChannelMixer(2, 32, 44100);
}

IStreamMixChannel::~IStreamMixChannel() {
    if (mutex != nullptr) {
        CloseMutexHandle(mutex);
        delete mutex;
    }
    delete mixer;
    if (music != nullptr) music->Release();
}

// Stop and SetPaused count themselves in controlCount_ first (see Mix), touch
// the music next and store `playing` last: once a channel handed to the list
// (StreamMix_FreeChannelWhenStopped) reads as not playing, the audio thread
// may destroy it, so that store is the caller's last touch.
void IStreamMixChannel::Stop() {
    CountControl();
    if (music != nullptr) music->SetStatus(0);
    playing.storeRelease(0);
}

void IStreamMixChannel::SetPaused(int32_t paused) {
    const int32_t play = paused == 1 ? 0 : 1;
    CountControl();
    if (music != nullptr) music->SetStatus(play);
    playing.storeRelease(play);
}

void IStreamMixChannel::CountControl() {
    // The music's SetStatus that follows stores with release: a mix that
    // reads that status with acquire sees this count.
    controlCount_.store(controlCount_.load() + 1);
}

void IStreamMixChannel::SetVolume(float value) {
    if (!std::isfinite(value)) return;
    if (value < 0.0f) value = 0.0f;
    volume = value;
    mixer->volume = value;
}

void IStreamMixChannel::SetPan(float pan) {
    if (!std::isfinite(pan)) return;
    mixer->SetPan(std::clamp(pan, -1.0f, 1.0f));
}

void IStreamMixChannel::SetDepth(float) {}

void IStreamMixChannel::SetRate(float value) {
    if (!std::isfinite(value)) return;
    rate = value;
    mixer->rate = value;
    if (music != nullptr) music->playRate = value;
}

int32_t IStreamMixChannel::Playing() { return playing; }

int32_t IStreamMixChannel::GetPosition(int32_t unit) {
    if (unit >= 0 && unit <= 2) return StreamMixConvertUnits(position, unit, BytesPerFrame(), sampleRate);
    return music != nullptr ? music->GetPosition(unit) : unit;
}

int32_t IStreamMixChannel::GetLength(int32_t unit) {
    if (unit >= 0 && unit <= 2) return StreamMixConvertUnits(length, unit, BytesPerFrame(), sampleRate);
    return music != nullptr ? music->GetLength(unit) : unit;
}

int32_t IStreamMixChannel::Seek(int32_t to, int32_t unit) {
    if (music == nullptr) return 0;
    CountControl();
    if (satOut_.load()) {
        // The last block went without this channel because a seek held the
        // mutex: let the mix have its turn before holding it again.
        const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
        while (satOut_.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kTurnPoll);
        satOut_.store(false);
    }
    LockMutex(mutex);
    const int32_t result = music->Seek(to, unit);
    position = music->position.load();
    UnlockMutex(mutex);
    return result;
}

int32_t IStreamMixChannel::GetLoopMode() { return loopMode; }

void IStreamMixChannel::SetLoopMode(int32_t loop) { loopMode = loop != 0 ? 1 : 0; }

void IStreamMixChannel::SetLoopPoints(int32_t start, int32_t frames) {
    auto bytes = [this](int32_t n) {
        const int64_t v = static_cast<int64_t>(n) * BytesPerFrame();
        return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    loopStart = bytes(start);
    loopLength = bytes(frames);
}

void IStreamMixChannel::GetPeaks(double& left, double& right) {
    if (music != nullptr && playing == 1) {
        left = mixer->meterLeft;
        right = mixer->meterRight;
    } else {
        left = 0.0;
        right = 0.0;
    }
}

int32_t IStreamMixChannel::IsSeekable() { return music != nullptr ? music->seekable.load() : 0; }

int32_t IStreamMixChannel::Mix(float* out, uint32_t frames) {
    IStreamMixMusic* const m = music;
    if (m == nullptr) return 0;
    // Acquire: a resume's count (stored before `playing`) is seen with it.
    const int32_t wasPlaying = playing.loadAcquire();
    // Paused, stopped, resumed, sought or cued again (which leaves the
    // channel paused until a resume) since the music ended: start afresh.
    if (wasPlaying == 0 || controlCount_.load() != endedAtControl_) musicEnded_ = false;
    if (wasPlaying == 0 && mixer->rateAdjuster == 0.0) {
        satOut_.store(false);
        return 0;
    }

    // The main thread holds `mutex` to seek, which can read and decode for
    // milliseconds, and for a moment to set the rate adjuster. The output
    // never waits for a seek: a brief spin covers the short holds, and
    // otherwise the channel sits this block out and goes on, in the next,
    // from wherever the seek has taken it.
    int32_t locked = TryLockMutex(mutex);
    for (int spin = 0; locked == 0 && spin < kLockSpins; ++spin) locked = TryLockMutex(mutex);
    satOut_.store(locked == 0);
    if (locked == 0) return 0;
    m->position = position.load();
    // A music that ended in an earlier block is not handed a playing status
    // again: a player that rewinds at its end (or a sound, which fills
    // whatever its status) would start over while the mixer drains.
    m->status = musicEnded_ ? 0 : wasPlaying;
    m->loopStart = loopStart.load();
    m->loopLength = loopLength.load();
    m->loopMode = loopMode.load();
    mixer->playing = wasPlaying;
    frames = std::min<uint32_t>(frames, std::numeric_limits<int32_t>::max() / 8);
    mixer->SetOutput(out, static_cast<int32_t>(frames * 8));
    // Each refill yields at least one output frame or ends the block, bar
    // the first and a starved reverse one; the cap only guards against a
    // mixer that would ask forever.
    const uint32_t maxRefills = frames + 4;
    int32_t lastDelivered = -1;  // -1: no refill in this block
    for (uint32_t refills = 0; mixer->Pump() == 1 && refills < maxRefills; ++refills) {
        uint8_t* const free = mixer->buffer + mixer->carryBytes;
        const int32_t room = mixer->bufferBytes - mixer->carryBytes;
        mixer->ClearInput(mixer->carryBytes);
        m->playRate = mixer->step;
        const uint32_t controlsBefore = controlCount_.load();
        lastDelivered = musicEnded_ ? 0 : m->FillBuffer(free, room);
        // Status 0 after the fill is the music's end only if no Stop or
        // pause (which also store 0) landed meanwhile: such a call has
        // counted itself before its release store, so reading that store
        // with acquire makes the count visible here.
        const int32_t statusAfter = m->status.loadAcquire();
        if (wasPlaying == 1 && statusAfter == 0 && controlCount_.load() == controlsBefore) {
            musicEnded_ = true;
            endedAtControl_ = controlsBefore;
        }
        mixer->InputReady(lastDelivered);
    }
    position = m->position.load();
    UnlockMutex(mutex);

    // A music that ended stops the channel it played on, once the mixer has
    // played what it buffered: the block in which a refill found nothing
    // more. A channel that was paused for this block (mixed only for its
    // rate adjuster) keeps a resume made meanwhile.
    if (wasPlaying == 1 && musicEnded_ && lastDelivered == 0) {
        playing = 0;
        musicEnded_ = false;
    }
    return 0;
}

int32_t IStreamMixChannel::ThreadProc() { return 0; }
