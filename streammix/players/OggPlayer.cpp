#include "OggPlayer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "OggProbe.h"
#include "OggSeek.h"
#include "StreamMixLog.h"

namespace {

constexpr int32_t kSampleBits = 16;
// ov_read's word size in bytes, and its byte order and sign: little-endian signed.
constexpr int kWordBytes = kSampleBits / 8;
constexpr int kLittleEndian = 0;
constexpr int kSigned = 1;

// Reads in a row that may deliver nothing (holes left by damaged pages, other
// decoder errors, the loop's restart) before a fill gives up for now and
// returns what it has. Each such read consumes data, so the next fill reads on.
constexpr int32_t kMaxEmptyReads = 16;

// vorbisfile looks for the first page within this many bytes of the start.
constexpr int32_t kCaptureSearchBytes = 65536;

// Whether an Ogg page's capture pattern "OggS" begins within the bytes where
// vorbisfile looks for the first page. Leaves the stream at 0.
bool MayHoldOggPages(IStreamMixStream& stream) {
    std::vector<uint8_t> head(static_cast<size_t>(kCaptureSearchBytes) + 3);
    stream.Seek(0);
    const int32_t got = std::max(0, stream.Read(head.data(), static_cast<int32_t>(head.size())));
    stream.Seek(0);
    static const char kCapture[] = {'O', 'g', 'g', 'S'};
    return std::search(head.begin(), head.begin() + got, kCapture, kCapture + 4) != head.begin() + got;
}

// The low 32 bits of a 64-bit count, as a signed 32-bit value.
int32_t Wrap32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

void DestroyOggPlayer(IStreamMixMusic* music) { FreeOggPlayer(static_cast<OggPlayer*>(music)); }

}  // namespace

OggPlayer::OggPlayer() {
    destroyFunction = DestroyOggPlayer;
    callbacks.read_func = OggReadCallback;
    callbacks.seek_func = OggSeekCallback;
    callbacks.close_func = OggCloseCallback;
    callbacks.tell_func = OggTellCallback;
}

OggPlayer::~OggPlayer() {
    StreamMixLog("~OggPlayer");
    ClearDecoder();
    if (stream != nullptr) {
        StreamMix_CloseStream(stream);
        stream = nullptr;
    }
}

void OggPlayer::ClearDecoder() {
    // Safe on a decoder that never opened or is already cleared: vorbisfile
    // zeroes the state it frees.
    ov_clear(&oggFile);
    position = 0;
}

int32_t OggPlayer::FillBuffer(uint8_t* buffer, int32_t bytes) {
    if (buffer == nullptr || bytes <= 0 || status == 0) return 0;
    const int32_t frameBytes = BytesPerFrame();
    if (frameBytes <= 0) return 0;  // never accepted
    // vorbisfile refuses a request below one frame: ask for whole frames only.
    const int32_t wanted = bytes - bytes % frameBytes;

    int32_t total = 0;
    int32_t emptyReads = 0;
    bool restarted = false;  // looped back to frame 0 and delivered nothing since
    while (total < wanted) {
        int link = 0;
        // A seek to the end stands for the end of the data, read or not.
        const long got = atEnd_ ? 0
                                : ov_read(&oggFile, reinterpret_cast<char*>(buffer + total), wanted - total,
                                          kLittleEndian, kWordBytes, kSigned, &link);
        if (got > 0) {
            if (link != 0) {
                // A later link of a chained file, possibly in another format:
                // none of it is delivered, and it leaves the buffer as it was given.
                std::memset(buffer + total, 0, static_cast<size_t>(got));
                return total;
            }
            total += static_cast<int32_t>(got);
            position = Wrap32(static_cast<uint64_t>(int64_t{position}) + static_cast<uint64_t>(got));
            emptyReads = 0;
            restarted = false;
            continue;
        }
        if (got == 0) {
            // The end of the data. A looping track starts again through
            // vorbisfile, sample-exact; one that cannot (the seek fails, or it
            // ends again before delivering anything) ends like any other.
            position = 0;
            atEnd_ = true;
            if (loopMode == 0 || restarted || ov_pcm_seek(&oggFile, 0) != 0) {
                status = 0;
                return total;
            }
            atEnd_ = false;
            restarted = true;
        } else if (got == OV_EINVAL) {
            // Reading again cannot help: the decoder is not open, or the room
            // left is below one frame of a later link.
            return total;
        }
        // Otherwise a hole from a damaged page or a damaged packet: read on.
        if (++emptyReads >= kMaxEmptyReads) return total;
    }
    return total;
}

int32_t OggPlayer::Seek(int32_t target, int32_t unit) {
    const int32_t frameBytes = BytesPerFrame();
    int32_t frame = 0;
    if (unit == 0 && frameBytes > 0) {
        frame = target / (bits / 8) / channels;
    } else if (unit == 1) {
        frame = target;
    }
    StreamMixLog("Ogg seek to:", frame);
    // A frame at or past the end ends the track without vorbisfile: the next
    // fill meets the end of the data (and a looping track starts again from
    // frame 0 through the plain seek). A negative frame is refused and leaves
    // the decoder where it was. Any other goes to vorbisfile, crosslapped
    // where that is safe (OggSeek.h).
    status = 1;
    if (frame < 0) return OV_EINVAL;
    const ogg_int64_t total = ov_pcm_total(&oggFile, -1);
    if (frame >= total) {
        atEnd_ = true;
        if (frame > total) return OV_EINVAL;
        position = Wrap32(static_cast<uint64_t>(int64_t{frame} * frameBytes));
        return 0;
    }
    const int result = OggSeekToFrame(oggFile, frame, atEnd_);
    if (result == 0) {
        atEnd_ = false;
        position = Wrap32(static_cast<uint64_t>(int64_t{frame} * frameBytes));
    }
    return result;
}

OggPlayer* StreamMix_OggLoader(IStreamMixStream* stream) {
    StreamMixLog("OGG Loader...");
    auto* player = new OggPlayer();
    bool accepted = false;
    // libvorbis is not safe on every file vorbisfile opens (a damaged setup
    // header can make a decode divide by zero): the stream is opened here
    // only after a child has opened it and reached every link without fault
    // (OggProbe.h). A stream with no Ogg page near its start costs no child.
    if (stream != nullptr && MayHoldOggPages(*stream) && OggProbeFile(ProbeSourceOf(*stream))) {
        stream->Seek(0);
        if (ov_open_callbacks(stream, &player->oggFile, nullptr, 0, player->callbacks) == 0) {
            const vorbis_info* info = ov_info(&player->oggFile, -1);
            // vorbisfile checks both for at least 1; the rate is read as 32
            // unsigned bits and must fit the music's signed field.
            accepted = info != nullptr && info->channels >= 1 && info->rate >= 1 && info->rate <= INT32_MAX;
            if (accepted) {
                player->sampleRate = static_cast<int32_t>(info->rate);
                player->channels = info->channels;
            }
        }
    }
    if (!accepted) {
        StreamMixLog("OGG decoder rejected");
        FreeOggPlayer(player);  // clears the decoder; the stream is not the player's
        return nullptr;
    }

    player->stream = stream;
    player->bits = kSampleBits;
    const ogg_int64_t frames = std::max<ogg_int64_t>(0, ov_pcm_total(&player->oggFile, -1));
    player->length = Wrap32(static_cast<uint64_t>(frames) * static_cast<uint64_t>(player->BytesPerFrame()));
    player->seekable = 1;
    player->status = 1;

    StreamMixLog("OGG accepted! samples=", player->length.load());
    StreamMixLog("channels=", player->channels.load());
    StreamMixLog("freq=", player->sampleRate.load());
    return player;
}

void FreeOggPlayer(OggPlayer* player) { delete player; }

size_t OggReadCallback(void* destination, size_t size, size_t count, void* source) {
    auto* stream = static_cast<IStreamMixStream*>(source);
    if (stream == nullptr || destination == nullptr || size == 0 || size > INT32_MAX) return 0;
    // A stream read asks for at most INT32_MAX bytes: whole items only.
    const size_t items = std::min(count, static_cast<size_t>(INT32_MAX) / size);
    if (items == 0) return 0;
    const int32_t got = stream->Read(destination, static_cast<int32_t>(items * size));
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}

int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
    auto* stream = static_cast<IStreamMixStream*>(source);
    if (stream == nullptr) return -1;
    int64_t base = 0;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR: {
        // At its end a stream reports no position; it stands at its size.
        const int32_t here = stream->Pos();
        base = here >= 0 ? here : stream->Size();
        break;
    }
    case SEEK_END:
        base = stream->Size();
        break;
    default:
        return -1;
    }
    // Any target a stream can reach lies in 0..INT32_MAX, and so does any
    // offset it can be asked to move by; compare in 64 bits, never truncate.
    if (offset < -int64_t{INT32_MAX} || offset > INT32_MAX) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    const int32_t reached = stream->SeekFrom(static_cast<int32_t>(offset), origin);
    return reached == target ? 0 : -1;
}

int OggCloseCallback(void*) { return 0; }

long OggTellCallback(void* source) {
    auto* stream = static_cast<IStreamMixStream*>(source);
    return stream != nullptr ? stream->Pos() : -1;
}
