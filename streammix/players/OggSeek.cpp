/*
 * Chooses between a crosslapped and a plain vorbisfile seek, going plain wherever a crosslap could
 * start from, or leave, the decoder at the end.
 */
#include "OggSeek.h"

#include <vorbis/codec.h>

#include <algorithm>

int OggSeekToFrame(OggVorbis_File& file, ogg_int64_t frame, bool decoderAtEnd) {
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    // The long block size of the last link, clamped so that a negative result cannot widen the
    // plain zone.
    const ogg_int64_t lastBlock = std::max(0, vorbis_info_blocksize(ov_info(&file, ov_streams(&file) - 1), 1));
    const bool plain = decoderAtEnd || ov_pcm_tell(&file) >= total || frame >= total - lastBlock;
    return plain ? ov_pcm_seek(&file, frame) : ov_pcm_seek_lap(&file, frame);
}
