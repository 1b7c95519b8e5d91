#pragma once

// What a recording of a looping track of noise shows, frame by frame: where
// the track is first heard, then, for every later frame, whether it is the
// track frame after the one heard before (played on), silence (a gap), or
// neither (a frame lost, repeated or changed).

#include <cmath>
#include <cstdint>
#include <vector>

namespace trackrecording {

// The sink stores 16 bits.
constexpr double kTolerance = 1.5 / 32768.0;

// `frames` stereo frames of noise, looping: every sample is a multiple of
// 1/32768 of at least 1/512 in size (never silent, exact through the sink),
// so 32 frames in a row stand in one place of the track only.
inline std::vector<float> Noise(int frames, uint32_t seed) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t size = 64 + static_cast<int32_t>((seed >> 8) % 16000);
        s = static_cast<float>(((seed >> 31) != 0 ? -size : size) / 32768.0);
    }
    return samples;
}

struct Walk {
    long leadingSilence = 0;        // silent frames before the track is first heard
    long matched = 0;               // frames that are the track frame after the one before
    long breaks = 0;                // frames neither silent nor that frame
    long silentRuns = 0;            // gaps after the first sound
    long longestSilence = 0;        // frames of the longest of them
    long matchedAfterLongest = 0;   // matched frames after it
};

inline bool Silent(const float* frame) { return std::fabs(frame[0]) <= kTolerance && std::fabs(frame[1]) <= kTolerance; }

inline bool Same(const float* recorded, const float* track) {
    return std::fabs(recorded[0] - track[0]) <= kTolerance && std::fabs(recorded[1] - track[1]) <= kTolerance;
}

// Walks `recording` (stereo, interleaved) along `track` (the same, looping):
// the first 32 frames heard fix the place in the track, and from there every
// frame heard must be the next track frame.
inline Walk WalkRecording(const std::vector<float>& recording, const std::vector<float>& track) {
    const long frames = static_cast<long>(recording.size() / 2);
    const long trackFrames = static_cast<long>(track.size() / 2);
    constexpr long kRun = 32;
    Walk walk;
    while (walk.leadingSilence < frames && Silent(&recording[2 * walk.leadingSilence])) ++walk.leadingSilence;
    const long first = walk.leadingSilence;
    long at = -1;
    for (long j = 0; at < 0 && first + kRun <= frames && j < trackFrames; ++j) {
        long k = 0;
        while (k < kRun && Same(&recording[2 * (first + k)], &track[2 * ((j + k) % trackFrames)])) ++k;
        if (k == kRun) at = j;
    }
    if (at < 0) {
        walk.breaks = frames - first;
        return walk;
    }
    long silence = 0;
    for (long i = first; i < frames; ++i) {
        if (Silent(&recording[2 * i])) {
            if (silence++ == 0) ++walk.silentRuns;
            if (silence > walk.longestSilence) {
                walk.longestSilence = silence;
                walk.matchedAfterLongest = 0;
            }
            continue;
        }
        silence = 0;
        if (Same(&recording[2 * i], &track[2 * at])) {
            ++walk.matched;
            ++walk.matchedAfterLongest;
            at = (at + 1) % trackFrames;
        } else {
            ++walk.breaks;
        }
    }
    return walk;
}

}  // namespace trackrecording
