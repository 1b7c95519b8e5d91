#include "WavPlayer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "StreamMixLog.h"

WavPlayer::WavPlayer() { destroyFunction = FreeWavPlayer; }

WavPlayer::~WavPlayer() {
    StreamMixLog("~WavPlayer");
    position = 0;
    StreamMix_CloseStream(stream);
}

void FreeWavPlayer(IStreamMixMusic* music) {
    if (music != nullptr) delete static_cast<WavPlayer*>(music);
}

void WavPlayer::Rewind() {
    position = 0;
    cursor_ = stream->Seek(dataStart);
}

int32_t WavPlayer::FillBuffer(uint8_t* buffer, int32_t bytes) {
    const int32_t frameBytes = BytesPerFrame();  // above 0 in every accepted player
    if (bytes <= 0 || status == 0 || frameBytes <= 0) return 0;
    // Whole frames only: the data ends on a frame, so every read then does too.
    bytes -= bytes % frameBytes;
    int32_t total = 0;
    bool rewoundEmpty = false;  // the last rewind has delivered nothing since
    while (bytes > 0) {
        const int32_t want = std::min(bytes, std::max(0, dataEnd - cursor_));
        int32_t got = want > 0 ? std::max(0, stream->Read(buffer + total, want)) : 0;
        // A read cut short inside a frame (the file shrank, or failed) keeps
        // only the whole frames, and the buffer past them as it was given
        // (cleared); the stream is put back at the start below.
        if (got < want && got % frameBytes != 0) {
            const int32_t partial = got % frameBytes;
            got -= partial;
            std::memset(buffer + total + got, 0, static_cast<size_t>(partial));
        }
        total += got;
        bytes -= got;
        cursor_ += got;
        position += got;
        if (got == want && cursor_ < dataEnd) continue;  // request filled, data left

        // The end of the data, or a read that came up short: go back to the
        // first frame. Data that gives nothing even from its start ends the
        // fill rather than spin.
        if (got > 0) rewoundEmpty = false;
        Rewind();
        if (loopMode == 0 || rewoundEmpty) {
            status = 0;
            return total;
        }
        rewoundEmpty = true;
    }
    return total;
}

int32_t WavPlayer::Seek(int32_t target, int32_t unit) {
    const int32_t frameBytes = BytesPerFrame();
    int64_t frame = 0;
    if (frameBytes > 0) {
        if (unit == 0) frame = target / (bits / 8) / channels;
        else if (unit == 1) frame = target;
    }
    const int64_t offset = std::min<int64_t>(dataStart + std::max<int64_t>(0, frame) * frameBytes, dataEnd);
    StreamMixLog("Wav seek to:", static_cast<int32_t>(offset));
    const int32_t reached = stream->Seek(static_cast<int32_t>(offset));
    cursor_ = reached;
    status = 1;
    position = static_cast<int32_t>(offset) - dataStart;
    return reached;
}

namespace {

// How the header walk ended without a playable player.
enum class Refusal { kNotWav, kCompressed, kNoData };

constexpr int64_t kChunkHeaderBytes = 8;

// The offset of the chunk after one whose body starts at `body` and holds
// `size` bytes (read as unsigned: sizes of 2 GiB and more are just far): a
// body of odd size is followed by one pad byte.
int64_t NextChunk(int64_t body, int32_t size) {
    const uint32_t bodyBytes = static_cast<uint32_t>(size);
    return body + bodyBytes + (bodyBytes & 1u);
}

}  // namespace

IStreamMixMusic* StreamMix_WavLoader(IStreamMixStream* stream) {
    if (stream == nullptr) return nullptr;
    StreamMixLog("Wav Loader...");
    auto* player = new WavPlayer;
    const auto refuse = [player](Refusal why) -> IStreamMixMusic* {
        if (why == Refusal::kNotWav) StreamMixLog("Wav rejected");
        if (why == Refusal::kCompressed) StreamMixLog("Wav rejected - compression not supported");
        player->stream = nullptr;  // a rejected stream stays open and the caller's
        FreeWavPlayer(player);
        return nullptr;
    };

    // "RIFF", its size (ignored), "WAVE" and "fmt ": the format chunk must come first.
    stream->Seek(0);
    const std::string riff = stream->ReadString(4);
    stream->ReadInt();
    const std::string wave = stream->ReadString(4);
    const std::string fmt = stream->ReadString(4);
    if (riff != "RIFF" || wave != "WAVE" || fmt != "fmt ") return refuse(Refusal::kNotWav);

    const int32_t formatBytes = stream->ReadInt();
    if (stream->LastReadWasShort()) return refuse(Refusal::kNoData);
    const int16_t formatTag = stream->ReadShort();
    if (stream->LastReadWasShort()) return refuse(Refusal::kNoData);
    if (formatTag != 1) return refuse(Refusal::kCompressed);

    player->stream = stream;
    player->channels = stream->ReadShort();
    player->sampleRate = stream->ReadInt();
    player->byteRate = stream->ReadInt();
    player->blockAlign = stream->ReadShort();
    player->bits = stream->ReadShort();
    if (stream->LastReadWasShort()) return refuse(Refusal::kNoData);  // a short read leaves the rest short too
    player->seekable = 1;
    player->status = 1;

    // A format chunk too short for its own fields, a format that makes
    // frames of no bytes, or a rate at which no frame is ever consumed (the
    // channel would hold it for ever), cannot be played.
    if (formatBytes < 16 || player->bits / 8 <= 0 || player->channels <= 0 || player->sampleRate <= 0)
        return refuse(Refusal::kNotWav);

    // Walk the chunks after the format chunk up to "data", moving over each
    // body by seeking (nothing the size fields say is ever allocated).
    const int64_t streamBytes = stream->Size();
    int64_t chunk = NextChunk(20, formatBytes);
    int64_t at = 36;  // stream offset after the format fields just read
    int32_t dataBytes = 0;
    for (;;) {
        if (chunk + kChunkHeaderBytes > streamBytes) return refuse(Refusal::kNoData);
        if (chunk != at) stream->Seek(static_cast<int32_t>(chunk));
        const std::string id = stream->ReadString(4);
        const int32_t size = stream->ReadInt();
        if (stream->LastReadWasShort()) return refuse(Refusal::kNoData);
        at = chunk + kChunkHeaderBytes;
        if (id == "data") {
            dataBytes = size;
            break;
        }
        chunk = NextChunk(at, size);
    }

    // The data chunk bounds the samples: to its size, or to the end of the
    // stream when it claims more, in whole frames.
    const int32_t frameBytes = player->BytesPerFrame();
    const int64_t readable = std::min<int64_t>(static_cast<uint32_t>(dataBytes), streamBytes - at);
    player->dataStart = static_cast<int32_t>(at);
    player->dataEnd = static_cast<int32_t>(at + readable - readable % frameBytes);
    player->cursor_ = player->dataStart;
    // A size of 2 GiB or more cannot be a length: the readable part stands for it.
    player->length = dataBytes >= 0 ? dataBytes : player->dataEnd - player->dataStart;

    StreamMixLog("Wav accepted! samples=", static_cast<int32_t>(player->length));
    StreamMixLog("channels=", static_cast<int32_t>(player->channels));
    StreamMixLog("freq=", static_cast<int32_t>(player->sampleRate));
    StreamMixLog("start@=", player->dataStart);
    return player;
}
