#pragma once

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// Moves an open vorbisfile decoder to PCM frame `frame` (counted over every
// link of the file, 0 <= frame < ov_pcm_total(file, -1)) the way the player
// seeks: crosslapped (the seam smoothed with the audio before it), or plain
// where vorbisfile 1.3.7 cannot crosslap safely. It corrupts memory (a copy
// of negative size inside ov_pcm_seek_lap) when it crosslaps from a decoder
// that has met the end of the file: after decoding to the end, and after a
// crosslapped seek that landed in the file's last block, even with nothing
// read since. So the seek is plain when `decoderAtEnd` (the caller's
// decoder met the end of the data), when the decoder stands at the end, and
// for a target within one long block of the end, so that no crosslapped
// seek ever leaves the decoder in the last block.
//
// Returns vorbisfile's result: 0 on success, a negative vorbisfile error
// otherwise (the decoder may then stand anywhere). The thread that owns the
// decoder; a frame outside the range is the caller's to refuse.
int OggSeekToFrame(OggVorbis_File& file, ogg_int64_t frame, bool decoderAtEnd);
