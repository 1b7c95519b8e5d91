#include "FlacPlayer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "StreamMixLog.h"

namespace {

// What FillBuffer delivers: signed 16-bit stereo.
constexpr int32_t kFrameBytes = 4;
constexpr int32_t kFrameSamples = 2;

// Decode steps in a row that a fill may spend without receiving a sample
// before it returns what it has. Normal play needs at most one such step
// between samples (the one that meets the end of the stream before the
// rewind); more come only from damaged data, and each of those consumes
// stream bytes, so play goes on. Every other step brings at least one frame,
// so a fill makes at most this many steps more than its request has frames.
constexpr int kMaxIdleStepsInARow = 4;

FlacPlayer* PlayerOf(void* client) { return static_cast<FlacPlayer*>(client); }

// Bytes as a 32-bit engine count: the low 32 bits, as two's complement.
int32_t Wrap32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

void LogFailedStep(const FLAC__StreamDecoder* decoder) {
    StreamMixLog("ERROR: FLAC__stream_decoder_process_");
    StreamMixLog("ERROR= ", FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder)]);
}

bool ReadsMetadata(FLAC__StreamDecoderState state) {
    return state == FLAC__STREAM_DECODER_SEARCH_FOR_METADATA || state == FLAC__STREAM_DECODER_READ_METADATA;
}

// States in which process_single makes no further progress: the end of the
// stream, or a decoder that has failed.
bool Finished(FLAC__StreamDecoderState state) {
    switch (state) {
    case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
    case FLAC__STREAM_DECODER_READ_METADATA:
    case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
    case FLAC__STREAM_DECODER_READ_FRAME:
        return false;
    default:
        return true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoder callbacks

FLAC__StreamDecoderReadStatus FlacReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                               void* client) {
    IStreamMixStream* stream = PlayerOf(client)->stream;
    if (*bytes == 0 || stream == nullptr) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    const int32_t wanted = static_cast<int32_t>(std::min<size_t>(*bytes, INT32_MAX));
    const int32_t got = std::max(0, stream->Read(buffer, wanted));
    *bytes = static_cast<size_t>(got);
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus FlacSeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
    IStreamMixStream* stream = PlayerOf(client)->stream;
    // Offsets beyond 32 bits cannot exist in an engine stream.
    if (stream == nullptr || offset > static_cast<FLAC__uint64>(INT32_MAX))
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    const int32_t reached = stream->Seek(static_cast<int32_t>(offset));
    return static_cast<int64_t>(reached) == static_cast<int64_t>(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                         : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacTellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    IStreamMixStream* stream = PlayerOf(client)->stream;
    if (stream == nullptr) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    // A stream at its end has no Pos (-1); it stands at its size. libFLAC
    // asks here after reading to the end while it searches near the end.
    const int32_t pos = stream->Eof() != 0 ? stream->Size() : stream->Pos();
    if (pos < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(pos);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacLengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
    IStreamMixStream* stream = PlayerOf(client)->stream;
    *length = static_cast<FLAC__uint64>(stream == nullptr ? 0 : std::max(0, stream->Size()));
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacEofCallback(const FLAC__StreamDecoder*, void* client) {
    IStreamMixStream* stream = PlayerOf(client)->stream;
    return stream == nullptr || stream->Eof() != 0;
}

FLAC__StreamDecoderWriteStatus FlacWriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const channel[], void* client) {
    FlacPlayer* player = PlayerOf(client);
    if (player->formatBroken) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (player->totalFrames == 0) {
        StreamMixLog("ERROR: this example only works for FLAC files that have a total_samples count in STREAMINFO");
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The block's own format counts as well as STREAMINFO's: a mono block
    // inside a stream that claims stereo has no second channel to read.
    if (player->channels != 2 || player->bits != 16 || frame->header.channels != 2 ||
        frame->header.bits_per_sample != 16) {
        StreamMixLog("ERROR: this example only supports 16bit stereo streams");
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int32_t frames = static_cast<int32_t>(frame->header.blocksize);
    if (frames > (FlacPlayer::kFifoSamples - player->fifoWrite) / kFrameSamples)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;  // cannot happen: every step starts empty

    const FLAC__int32* left = channel[0];
    const FLAC__int32* right = channel[1];
    int16_t* out = player->fifo + player->fifoWrite;
    for (int32_t i = 0; i < frames; ++i) {
        out[2 * i] = static_cast<int16_t>(left[i]);
        out[2 * i + 1] = static_cast<int16_t>(right[i]);
    }
    player->fifoWrite += frames * kFrameSamples;
    player->fifoCount = player->fifoWrite;
    player->framesSinceRewind += static_cast<uint64_t>(frames);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacMetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    FlacPlayer* player = PlayerOf(client);
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    if (player->formatFixed) {
        // The format the music reported at load holds for its whole life. A
        // later stream header (read again after a rewind, or a second one
        // inside a damaged file) that says otherwise is damage.
        if (static_cast<int32_t>(info.sample_rate) != player->sampleRate ||
            static_cast<int32_t>(info.channels) != player->channels ||
            static_cast<int32_t>(info.bits_per_sample) != player->bits || info.total_samples != player->totalFrames)
            player->formatBroken = true;
        return;
    }
    player->sampleRate = static_cast<int32_t>(info.sample_rate);
    player->channels = static_cast<int32_t>(info.channels);
    player->bits = static_cast<int32_t>(info.bits_per_sample);
    player->totalFrames = info.total_samples;
    // 32-bit engine lengths: a track of 2 GiB of PCM or more wraps.
    player->length = Wrap32(info.total_samples * info.channels * (info.bits_per_sample / 8));
}

void FlacErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*) {
    StreamMixLog("Got error callback: ", FLAC__StreamDecoderErrorStatusString[status]);
}

// ---------------------------------------------------------------------------
// FlacPlayer

FlacPlayer::FlacPlayer() {
    seekable = 1;
    destroyFunction = FreeFlacPlayer;
    fifo = new int16_t[kFifoSamples];

    decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr) {
        StreamMixLog("ERROR: allocating flac decoder");
        return;
    }
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        decoder, FlacReadCallback, FlacSeekCallback, FlacTellCallback, FlacLengthCallback, FlacEofCallback,
        FlacWriteCallback, FlacMetadataCallback, FlacErrorCallback, this);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) StreamMixLog("ERROR: FLAC__stream_decoder_init_stream");
}

FlacPlayer::~FlacPlayer() {
    StreamMixLog("~FlacPlayer");
    if (decoder != nullptr) FLAC__stream_decoder_delete(decoder);
    delete[] fifo;
    fifo = nullptr;
    position = 0;
    if (stream != nullptr) StreamMix_CloseStream(stream);
}

void FreeFlacPlayer(IStreamMixMusic* player) { delete static_cast<FlacPlayer*>(player); }

// Positions the decoder at `frame`; libFLAC hands the block that holds it to
// the write callback, trimmed to start at that frame. A seek error is
// cleared, so that the decoder can be used again.
static bool SeekDecoder(FLAC__StreamDecoder* decoder, uint64_t frame) {
    const bool reached = FLAC__stream_decoder_seek_absolute(decoder, frame);
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_SEEK_ERROR) FLAC__stream_decoder_flush(decoder);
    return reached;
}

void FlacPlayer::Rewind() {
    fifoCount = fifoRead = fifoWrite = 0;
    position = 0;
    framesSinceRewind = 0;
    if (SeekDecoder(decoder, 0)) return;
    // A decoder that cannot seek (it has failed, or the data is damaged)
    // starts over from byte 0; the next step reads the metadata again.
    fifoCount = fifoRead = fifoWrite = 0;
    FLAC__stream_decoder_reset(decoder);
}

void FlacPlayer::DecodeFrame() {
    fifoCount = fifoRead = fifoWrite = 0;
    if (decoder == nullptr) {
        status = 0;
        return;
    }

    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
    if (Finished(state) || formatBroken) {
        // Only a clean end loops, and only when the pass since the last
        // rewind produced sound: anything else would loop silence for ever.
        // A stream header that changed the format is damage: the track ends.
        const bool loops = loopMode != 0 && state == FLAC__STREAM_DECODER_END_OF_STREAM && framesSinceRewind > 0 &&
                           !formatBroken;
        formatBroken = false;
        Rewind();
        if (!loops) {
            status = 0;
            return;
        }
        if (fifoCount > 0) return;  // the first block, delivered by the rewind
    }

    if (ReadsMetadata(FLAC__stream_decoder_get_state(decoder)) &&
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder)) {
        LogFailedStep(decoder);
        return;
    }
    if (!FLAC__stream_decoder_process_single(decoder)) LogFailedStep(decoder);
    if (formatBroken) {
        // Met a stream header that changes the format: the track ends here.
        fifoCount = fifoRead = fifoWrite = 0;
        formatBroken = false;
        Rewind();
        status = 0;
    }
}

int32_t FlacPlayer::FillBuffer(uint8_t* buffer, int32_t bytes) {
    if (status == 0 || buffer == nullptr || bytes < kFrameBytes) return 0;
    const int32_t wanted = bytes / kFrameBytes * kFrameSamples;
    int32_t copied = 0;
    int idleSteps = 0;
    while (copied < wanted) {
        if (fifoRead == fifoCount) {
            if (idleSteps == kMaxIdleStepsInARow) break;
            DecodeFrame();
            if (status == 0) break;  // the end of a track that does not loop
            if (fifoCount == 0) {
                ++idleSteps;
                continue;
            }
            idleSteps = 0;
        }
        const int32_t n = std::min(wanted - copied, fifoCount - fifoRead);
        std::memcpy(buffer + copied * 2, fifo + fifoRead, static_cast<size_t>(n) * 2);
        fifoRead += n;
        copied += n;
        position = Wrap32(static_cast<uint32_t>(position) + static_cast<uint32_t>(n) * 2u);
    }
    return copied * 2;
}

int32_t FlacPlayer::Seek(int32_t target, int32_t unit) {
    const int32_t bytesPerSample = bits / 8;
    const int32_t channelCount = channels;
    if (decoder == nullptr || bytesPerSample <= 0 || channelCount <= 0) return position;

    int64_t frame = 0;
    if (unit == 0)
        frame = target / bytesPerSample / channelCount;
    else if (unit == 1)
        frame = target;
    if (frame >= static_cast<int64_t>(totalFrames)) {
        status = 0;
        return length;
    }
    if (frame < 0) return position;  // before the start: refused, nothing moves

    const uint64_t bytesPerFrame = static_cast<uint64_t>(bytesPerSample) * static_cast<uint64_t>(channelCount);
    fifoCount = fifoRead = fifoWrite = 0;
    if (SeekDecoder(decoder, static_cast<uint64_t>(frame))) {
        position = Wrap32(static_cast<uint64_t>(frame) * bytesPerFrame);
        return position;
    }

    // The decoder could not reach the target. Take it back to the frame that
    // `position` names, so that play goes on from there; failing that, from
    // the start.
    fifoCount = fifoRead = fifoWrite = 0;
    const uint64_t current = static_cast<uint32_t>(position) / bytesPerFrame;
    if (current < totalFrames && SeekDecoder(decoder, current)) return position;
    Rewind();
    return position;
}

// ---------------------------------------------------------------------------
// Loader

FlacPlayer* StreamMix_FlacLoader(IStreamMixStream* stream) {
    if (stream == nullptr) return nullptr;
    StreamMixLog("Flac Loader...");

    stream->Seek(0);
    if (stream->ReadString(4) != "fLaC") {
        StreamMixLog("Flac tag rejected");
        return nullptr;
    }
    stream->Seek(0);

    auto* player = new FlacPlayer();
    player->stream = stream;
    player->sampleRate = 0;
    player->channels = 0;
    player->bits = 16;
    player->length = 0;
    player->status = 1;
    // Marker and STREAMINFO, which the metadata callback stores.
    if (player->decoder != nullptr) FLAC__stream_decoder_process_single(player->decoder);

    player->formatFixed = true;
    if (player->sampleRate != 0 && player->channels != 0 && player->bits / 8 != 0 && player->totalFrames != 0) {
        // The other metadata blocks, and the first audio block into the FIFO,
        // are read here on the loading thread, so that playback starts
        // without metadata reads or the decoder's first allocations.
        player->DecodeFrame();
        player->status = 1;
        return player;
    }

    player->stream = nullptr;  // stays open for the next loader
    delete player;
    StreamMixLog("Flac decoder rejected");
    return nullptr;
}
