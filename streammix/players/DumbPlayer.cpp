#include "DumbPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "DumbClock.h"
#include "DumbProbe.h"
#include "StreamMixLog.h"
#include "cfile.h"
#include "cmem.h"

namespace {

// A DUMB file over the stream's own data, read from the handle's current
// position (file) or from the block's start (memory). Null when the stream is
// neither, or DUMB cannot open it. Logs which kind when `log` is set.
DUMBFILE* OpenDumbFile(IStreamMixStream& stream, bool log) {
    if (stream.type == IStreamMixStream::kFile) {
        if (log) StreamMixLog("Dumb File Loader...");
        auto* file = dynamic_cast<cfile*>(&stream);
        return file != nullptr && file->file != nullptr ? dumbfile_open_stdfile(file->file) : nullptr;
    }
    if (stream.type == IStreamMixStream::kMemory) {
        if (log) StreamMixLog("Dumb Memory Loader...");
        auto* memory = dynamic_cast<cmem*>(&stream);
        if (memory == nullptr) return nullptr;
        return dumbfile_open_memory(reinterpret_cast<const char*>(memory->data), std::max<int32_t>(0, memory->size));
    }
    return nullptr;
}

}  // namespace

int32_t DumbTimeToBytes(long dumbTime) {
    const double bytes = static_cast<double>(dumbTime) * kDumbBytesPerUnit;
    if (!(bytes > 0.0)) return 0;
    if (bytes >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(bytes);
}

long DumbFramesToTime(int32_t frames) {
    if (frames <= 0) return 0;
    return static_cast<long>(static_cast<double>(frames) * static_cast<double>(kDumbDelta));
}

DumbPlayer::DumbPlayer() {
    destroyFunction = FreeDumbPlayer;
    dumb_register_stdfiles();
}

DumbPlayer::~DumbPlayer() {
    StreamMixLog("~DumbPlayer");
    position = 0;
    // Renderer before module, module before the file it was read from; the
    // DUMB file over a file stream never closes the handle, which goes last.
    if (endAfterRender_ != nullptr) duh_end_sigrenderer(endAfterRender_);
    if (renderer != nullptr) duh_end_sigrenderer(renderer);
    if (module != nullptr) unload_duh(module);
    if (dumbFile != nullptr) dumbfile_close(dumbFile);
    if (stream != nullptr) StreamMix_CloseStream(stream);
}

void FreeDumbPlayer(IStreamMixMusic* music) {
    delete static_cast<DumbPlayer*>(music);
}

void DumbPlayer::PublishRowAndOrder() {
    row_ = itRenderer != nullptr ? dumb_it_sr_get_current_row(itRenderer) : -1;
    order_ = itRenderer != nullptr ? dumb_it_sr_get_current_order(itRenderer) : -1;
}

void DumbPlayer::InstallCallbacks() {
    if (itRenderer == nullptr) return;
    dumb_it_set_loop_callback(itRenderer, DumbLoopCallback, this);
    dumb_it_set_xm_speed_zero_callback(itRenderer, DumbSpeedZeroCallback, this);
}

bool DumbPlayer::RestartOnFreshRenderer() {
    DUH_SIGRENDERER* const before = renderer;
    IStreamMixMusic* const music = this;
    music->Seek(0, 1);  // through the table of operations
    return renderer != before;
}

void DumbPlayer::MakeCurrent(DUH_SIGRENDERER* fresh) {
    DUH_SIGRENDERER* replaced = renderer;
    renderer = fresh;
    itRenderer = duh_get_it_sigrenderer(fresh);
    InstallCallbacks();
    if (replaced != nullptr) {
        if (replaced == rendering_)
            endAfterRender_ = replaced;  // duh_render is still running on it
        else
            duh_end_sigrenderer(replaced);
    }
    PublishRowAndOrder();
}

int32_t DumbPlayer::FillBuffer(uint8_t* buffer, int32_t bytes) {
    if (bytes <= 0 || status == 0) return 0;
    const long frames = bytes / kDumbBytesPerFrame;
    long rendered = 0;
    while (rendered < frames) {
        DUH_SIGRENDERER* const current = renderer;
        rendering_ = current;
        const long n = std::clamp<long>(
            duh_render(current, kDumbBits, 0, 1.0f, delta, frames - rendered, buffer + rendered * kDumbBytesPerFrame), 0,
            frames - rendered);
        rendering_ = nullptr;
        if (endAfterRender_ != nullptr) {
            duh_end_sigrenderer(endAfterRender_);
            endAfterRender_ = nullptr;
        }
        rendered += n;
        // A looping song that stopped its renderer (speed 0) goes on from the
        // top on the fresh one; anything else short ends the call.
        if (renderer == current || status == 0 || n == 0) break;
    }
    PublishRowAndOrder();
    const int32_t delivered = static_cast<int32_t>(rendered) * kDumbBytesPerFrame;
    position = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{position} + delivered));
    return delivered;
}

int32_t DumbPlayer::Seek(int32_t target, int32_t unit) {
    if (module == nullptr) return position;
    if (unit == 5) {
        if (target < 0 || target >= GetLength(5)) return position;
        DUH_SIGRENDERER* fresh = dumb_it_start_at_order(module, kDumbChannels, target);
        if (fresh == nullptr) return position;
        MakeCurrent(fresh);
        position = DumbTimeToBytes(duh_sigrenderer_get_position(fresh));
        return position;
    }
    double frames;
    switch (unit) {
    case 0: frames = target / 2 / 2; break;
    case 1: frames = target; break;
    case 2: frames = std::trunc(0.001 * sampleRate * target); break;
    default: return position;
    }
    const int32_t songFrames = length / kDumbBytesPerFrame;
    const int32_t start = static_cast<int32_t>(std::clamp(frames, 0.0, static_cast<double>(songFrames)));
    long time = DumbFramesToTime(start);
    const long songTime = duh_get_length(module);
    if (songTime >= 0) time = std::min(time, songTime);
    DUH_SIGRENDERER* fresh = duh_start_sigrenderer(module, 0, kDumbChannels, time);
    if (fresh == nullptr) return position;
    MakeCurrent(fresh);
    position = start * kDumbBytesPerFrame;
    return position;
}

int32_t DumbPlayer::GetLength(int32_t unit) {
    if (unit == 5) return songData != nullptr ? dumb_it_sd_get_n_orders(songData) : 0;
    return IStreamMixMusic::GetLength(unit);
}

int32_t DumbPlayer::GetPosition(int32_t unit) {
    switch (unit) {
    case 0:
    case 1:
    case 2: return IStreamMixMusic::GetPosition(unit);
    case 4: return row_;
    case 5: return order_;
    default: return unit;
    }
}

void DumbPlayer::ResetPosition() { position = 0; }

int DumbLoopCallback(void* data) {
    auto* player = static_cast<DumbPlayer*>(data);
    player->position = 0;
    if (player->loopMode != 0) return 0;
    // A fresh renderer at the start becomes current, and the one rendering
    // now is ended once duh_render has returned. If no renderer can be
    // started, the song runs on from its restart point rather than leaving
    // the player on a stopped renderer.
    const bool restarted = player->RestartOnFreshRenderer();
    player->status = 0;
    return restarted ? 1 : 0;
}

int DumbSpeedZeroCallback(void* data) {
    auto* player = static_cast<DumbPlayer*>(data);
    player->position = 0;
    // No row follows, so even a looping song cannot run on from here: it
    // starts again from the top, which FillBuffer renders in the same call.
    const bool restarted = player->RestartOnFreshRenderer();
    if (player->loopMode == 0) player->status = 0;
    return restarted ? 1 : 0;
}

DumbPlayer* StreamMix_DumbLoader(IStreamMixStream* stream) {
    StreamMixLog("Dumb Loader...");
    if (stream == nullptr) {
        StreamMixLog("Dumb rejected");
        return nullptr;
    }
    stream->Seek(0);
    auto* player = new DumbPlayer();
    // DUMB reads in this process only what a child has read and rendered
    // without fault first, and only with the reader that read it there; see
    // DumbProbe.h. The readers that refuse a module (some leak while they do)
    // run in the child only. The child forks before the DUMB file is opened,
    // so its copy of the heap meets the allocations the reader meets here
    // (what DUMB's readers do with a damaged module can depend on what its
    // fresh blocks happen to hold).
    const int32_t reader = DumbProbeModule(ProbeSourceOf(*stream));
    DUMBFILE* file = OpenDumbFile(*stream, true);
    if (file != nullptr && reader >= 0) player->module = kDumbReaders[reader](file);
    player->dumbFile = file;
    if (player->module != nullptr) player->renderer = duh_start_sigrenderer(player->module, 0, kDumbChannels, 0);
    if (player->renderer == nullptr) {
        StreamMixLog("Dumb rejected");
        FreeDumbPlayer(player);  // closes the DUMB file and unloads the module; the stream stays open
        return nullptr;
    }
    player->stream = stream;
    player->channels = kDumbChannels;
    player->sampleRate = kDumbSampleRate;
    player->bits = kDumbBits;
    player->seekable = 1;
    player->status = 0;
    player->length = DumbTimeToBytes(duh_get_length(player->module));
    player->delta = kDumbDelta;
    player->songData = duh_get_it_sigdata(player->module);
    player->itRenderer = duh_get_it_sigrenderer(player->renderer);
    player->InstallCallbacks();
    player->PublishRowAndOrder();
    return player;
}
