#pragma once

#include <cstdint>

#include "MixKernels.h"
#include "Relaxed.h"

// One channel's resampler: turns source PCM (8-bit unsigned, 16-bit signed
// little-endian or 32-bit float; mono or interleaved stereo; any rate) into
// interleaved stereo 32-bit float at the output rate and ADDS it into the
// output block, with cosine interpolation between neighbouring source frames,
// volume, pan, rate (forward, held at 0, or backwards) and a decaying rate
// adjuster. Keeps a block peak and a smoothed meter per side.
//
// The mixer never calls the music: its owner (IStreamMixChannel::Mix) drives
// one block as
//     mixer.playing = ...;  mixer.SetOutput(block, frames * 8);
//     while (mixer.Pump() == 1) {
//         mixer.ClearInput(carryBytes); music.playRate = step;
//         mixer.InputReady(music.FillBuffer(buffer + carryBytes, bufferBytes - carryBytes));
//     }
// Units: positions and frame counts are source frames unless named bytes.
// A source frame is F = (sourceBits / 8) * sourceChannels bytes.
//
// Threads: SetOutput, Pump, InputReady and MixInt16 run on the audio thread
// under the owner's mutex; SetSource runs on the main thread under
// MixerMutex. The owner's main thread writes volume, rate and the pan gains
// (SetPan) at any time without a lock: each Mix call (one per refill) reads
// them once. rateAdjuster is written under the owner's mutex.
//
// Forward play consumes each refill behind one carried frame: when the next
// frame would lie at or past the end of the input, the frame the position
// reached is copied to the start of the buffer and only the position's
// fraction is kept. After a full refill that is the buffer's final frame;
// after a short one it is the last frame delivered, so a short read in
// mid-stream leaves no gap and the last frame of a track is heard; past
// everything a short refill delivered, a frame of silence.
//
// Choices where the input is unusable:
// - A source whose frame size is 0 or negative (fewer than 8 bits, no
//   channels) or too large to hold two frames in the buffer never asks for
//   input: each block completes at once, silent, and the meters fall.
// - Any other format that is not 8/16/32 bits in 1 or 2 channels plays as
//   silence while the position and the refills advance as for a real one.
// - SetSource with another sample layout (bits or channels) discards the
//   buffered input: the buffered bytes mean nothing in the new layout.
// - Reverse play that ran out of input (a refill of fewer than two frames
//   leaves readPosition below 0) asks for one refill per block until a refill
//   brings two frames again (after a seek or a loop); a positive step resumes
//   from frame 0 at once. A held step (0) stays silent until one of these.
// - A non-finite step (from absurd rates) is taken as 0: held.
class ChannelMixer {
public:
    // The engine builds every mixer as (2, 32, 44100): a 1,024-byte buffer.
    ChannelMixer(int32_t outputChannels, int32_t outputBits, int32_t outputRate);
    ~ChannelMixer();
    ChannelMixer(const ChannelMixer&) = delete;
    ChannelMixer& operator=(const ChannelMixer&) = delete;

    // Records the source format (rate in Hz). Keeps the buffered input unless
    // the sample layout changes (see above). Main thread, under MixerMutex.
    void SetSource(int32_t channels, int32_t bits, int32_t rate);
    // Fills the input buffer from byte `from` to its end, and the padding
    // after it, with the source's silence: byte 128 for unsigned 8-bit
    // samples, 0 for the others. The owner clears the free part this way
    // before every refill, so what a short refill leaves plays as silence.
    // A `from` outside 0 .. bufferBytes clears nothing.
    void ClearInput(int32_t from);
    // The byte that stands for silence in the source's samples.
    uint8_t SilenceByte() const;
    // Starts a block of `bytes` bytes at `output` (frames = bytes / 8 for the
    // engine's stereo float output). The block is only ever added to.
    void SetOutput(float* output, int32_t bytes);
    // 1: the mixer needs input (refill, then InputReady); 0: the block is complete.
    int32_t Pump();
    // A refill starting at buffer + carryBytes delivered `bytes` bytes
    // (clamped to 0 .. bufferBytes - carryBytes).
    void InputReady(int32_t bytes);
    // pan in [-1, 1] (the owner clamps): the centre keeps both sides at 1,
    // towards one side the other side falls linearly to 0.
    void SetPan(double pan);

    // The two interpolations: a fraction in [0, 1) weighs a against b by
    // (1 - cos(fraction * pi)) / 2. The 8-bit form centres unsigned bytes on 128.
    static double CosineInterpolate(double a, double b, double x);
    static double CosineInterpolate8(double a, double b, double x);
    // The weight the plain kernels give b (streammix::CosineWeight); the
    // vector kernels' weights stay within 2^-52 of the same formula.
    static double CosineWeight(double fraction);

    // Like Pump's mixing step, but adds into interleaved 16-bit stereo at
    // `output` (read as int16_t, outputFrames frames): steps by ratio * rate
    // (no adjuster, no decay, no playing test), 16-bit samples unscaled,
    // float samples * 32767, 8-bit samples as signed bytes * 255; each sum is
    // truncated toward zero and saturated to the 16-bit range; no peaks. A
    // negative step ends the block once the position falls below 0. Returns
    // 1 when it needs input, 0 when the block is complete. Nothing in the
    // engine calls it.
    int32_t MixInt16();

    int32_t playing = 0;        // the owner's playing flag; only 1 plays
    int32_t bufferBytes = 0;    // input buffer size in bytes
    uint8_t* buffer = nullptr;  // owned input buffer, source frames from its start, then padding (see ClearInput)
    int32_t carryBytes = 0;     // bytes kept at the buffer's start from the last refill
    int32_t framesAvailable = 0;  // valid frames from the buffer's start, carry included
    int32_t sourceChannels = 0;
    int32_t sourceBits = 0;
    double sourceRate = 0.0;     // Hz
    double readPosition = 0.0;   // frames from the buffer's start; below 0: starved reverse play
    float* output = nullptr;     // block being mixed into
    int32_t outputFrames = 0;
    int32_t done = 0;            // 1 once the current block is complete
    int32_t outputChannels = 0;
    int32_t outputBits = 0;
    double outputRate = 0.0;     // Hz
    streammix::Relaxed<double> rate{1.0};       // rate factor (main thread)
    streammix::Relaxed<double> volume{1.0};     // never negative (main thread)
    streammix::Relaxed<double> gainLeft{1.0};   // pan gains (SetPan, main thread)
    streammix::Relaxed<double> gainRight{1.0};
    int32_t framesWritten = 0;   // output frames of the current block so far
    double peakLeft = 0.0;       // block peaks, scaled by the master volume at the block's end
    double peakRight = 0.0;
    // At the end of each block the peaks are scaled by the master volume and
    // held to [-1, 1] (NaN counts as 0); a meter jumps up to a louder peak
    // and falls a quarter of the way towards a quieter one.
    streammix::Relaxed<double> meterLeft{0.0};   // smoothed levels (read by the main thread)
    streammix::Relaxed<double> meterRight{0.0};
    // Offset added to the rate, shrinking by 0.9 once every 513 mixed frames.
    streammix::Relaxed<double> rateAdjuster{0.0};
    int32_t decayCounter = 0;
    int32_t decayInterval = 512;
    double step = 0.0;           // source frames per output frame, as last computed

    // Mixes with the kernels of `set` from the next Pump on, if this
    // processor runs it, else with the plain ones. The constructor picks the
    // fastest set the processor runs; the others give the same frames within
    // the bounds MixKernels.h states. Audio thread, or before the first block.
    void UseInstructionSet(streammix::InstructionSet set);

private:
    int32_t Mix();
    int32_t MixFrames(double adjuster, double rateNow);
    int32_t FinishBlock();
    double ComputeStep(double adjuster, double rateNow) const;
    void Carry();
    int32_t FrameBytes() const;
    bool Inert() const;

    int32_t starvedRefillAsked_ = 0;  // reverse play: one refill asked in this block
    const streammix::MixKernels* kernels_;  // the per-frame arithmetic (never null)
};
