#include "ChannelMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ChannelList.h"

using streammix::MixRun;
using streammix::ReadFloat;
using streammix::ReadInt16;
using streammix::SourceLayout;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kScale8 = 1.0 / 127.0;
constexpr double kScale16 = 1.0 / 32767.0;
// Silent bytes kept after the buffer. Every frame read lies inside the buffer
// (a layout whose two frames do not fit is never mixed); the vector kernels
// fetch an 8-bit mono frame and the one after it with a four-byte read, whose
// two further bytes may lie past the buffer's last frame.
constexpr int32_t kPaddingBytes = 16;

// The layout of a source the mixer hears; false for one it plays as silence.
bool LayoutOf(int32_t channels, int32_t bits, SourceLayout& layout) {
    switch (channels * 100 + bits) {
    case 108: layout = SourceLayout::kMono8; return true;
    case 116: layout = SourceLayout::kMono16; return true;
    case 132: layout = SourceLayout::kMonoFloat; return true;
    case 208: layout = SourceLayout::kStereo8; return true;
    case 216: layout = SourceLayout::kStereo16; return true;
    case 232: layout = SourceLayout::kStereoFloat; return true;
    default: return false;
    }
}

// The decay counter after n more frames: each frame that starts with the
// counter at the interval sets it to 0, every other frame counts one.
int32_t CountFrames(int32_t counter, int32_t n, int32_t interval) {
    if (counter > interval || static_cast<int64_t>(interval) - counter >= n) return counter + n;
    // Frame interval - counter sets it to 0; the frames after it count
    // round in cycles of interval + 1 (or on for good below 0).
    const int64_t after = n - (static_cast<int64_t>(interval) - counter) - 1;
    return static_cast<int32_t>(interval < 0 ? after : after % (static_cast<int64_t>(interval) + 1));
}

// The frames from the current one on (before its decay, if it has one) that
// move at one step: a decay turns the step unless it finds the adjuster at 0.
int32_t SteadyFrames(double adjuster, int32_t counter, int32_t interval) {
    constexpr int32_t kEver = std::numeric_limits<int32_t>::max();
    if (adjuster == 0.0 || counter > interval) return kEver;
    const int64_t frames = counter < interval ? static_cast<int64_t>(interval) - counter  // up to the one that decays
                           : interval < 0     ? kEver                                    // this one decays, then none
                                              : static_cast<int64_t>(interval) + 1;      // this one, then a cycle
    return static_cast<int32_t>(std::min<int64_t>(frames, kEver));
}

// The number of leading k in [0, cap) for which `holds` (true, then false
// for good) is true, searched from an estimate that is off by a few at most.
template <typename Holds>
int32_t CountWhile(int32_t cap, double estimate, Holds holds) {
    int32_t k = estimate < cap ? (estimate > 0.0 ? static_cast<int32_t>(estimate) : 0) : cap;
    while (k > 0 && !holds(k - 1)) --k;
    while (k < cap && holds(k)) ++k;
    return k;
}

// 2^(e + 1) for x in [2^e, 2^(e + 1)), x positive and finite.
double BinadeEnd(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits & 0x7ff0000000000000u) + 0x0010000000000000u;
    double end;
    std::memcpy(&end, &bits, sizeof end);
    return end;
}

// Positions of forward play (st > 0) from pos, exactly as pos += st frame
// after frame gives them: places those of 1 to `cap` frames at `positions`
// and leaves pos after the last. Its frames stop short of the end of input:
// only the last one's advance may reach it (pos + 1 >= available).
//
// Inside a binade [2^e, 2^(e+1)), where doubles lie u = 2^(e-52) apart, a
// sum pos + st that stays in the binade rounds to pos + d, with d st rounded
// to a multiple of u. Only when st lies halfway between two multiples does d
// depend on pos: the tie goes to the even neighbour, so every step but the
// first from an odd multiple adds the same d, and the first two steps differ.
// So where the first two steps agree, the positions are pos + k d, each
// exact, for as long as they stay in the binade: a stretch worked out
// without a chain of additions. Elsewhere, one frame at a time.
int32_t ForwardStretch(double& pos, double st, double available, int32_t cap, double* positions) {
    const double end = BinadeEnd(pos);
    const double next = pos + st;
    const double d = next - pos;  // exact once next lies in the binade, as it does below
    // Worth it from eight frames on, which keeps both first steps inside the binade.
    if (cap < 8 || end - pos < 8.0 * st || (next + st) - next != d) {
        positions[0] = pos;
        pos = next;
        return 1;
    }
    const double p = pos;
    // The positions p + k d (k < inBinade) are those of the binade.
    const int32_t inBinade = CountWhile(cap, (end - p) / d, [&](int32_t k) { return p + k * d < end; });
    // Frames whose advance (to p + (k + 1) d, inside the binade) stays short of the end of input.
    const int32_t shortOfEnd = CountWhile(inBinade - 1, (available - 1.0 - p) / d - 1.0,
                                          [&](int32_t k) { return p + (k + 1) * d + 1.0 < available; });
    const int32_t m = shortOfEnd < inBinade - 1 ? shortOfEnd + 1 : inBinade;
    for (int32_t k = 0; k < m; ++k) positions[k] = p + k * d;
    pos = positions[m - 1] + st;
    return m;
}

}  // namespace

ChannelMixer::ChannelMixer(int32_t outChannels, int32_t outBits, int32_t outRate)
    : bufferBytes(outChannels * (outBits / 8) * 128),
      outputChannels(outChannels),
      outputBits(outBits),
      outputRate(outRate),
      kernels_(&streammix::KernelsFor(streammix::BestInstructionSet())) {
    if (bufferBytes < 0) bufferBytes = 0;
    buffer = new uint8_t[static_cast<size_t>(bufferBytes) + kPaddingBytes]();
}

ChannelMixer::~ChannelMixer() { delete[] buffer; }

void ChannelMixer::UseInstructionSet(streammix::InstructionSet set) { kernels_ = &streammix::KernelsFor(set); }

int32_t ChannelMixer::FrameBytes() const { return (sourceBits / 8) * sourceChannels; }

bool ChannelMixer::Inert() const {
    const int32_t f = FrameBytes();
    return f <= 0 || f > bufferBytes / 2;
}

uint8_t ChannelMixer::SilenceByte() const { return sourceBits == 8 ? 0x80 : 0x00; }

void ChannelMixer::ClearInput(int32_t from) {
    if (from < 0 || from > bufferBytes) return;
    std::memset(buffer + from, SilenceByte(), static_cast<size_t>(bufferBytes - from) + kPaddingBytes);
}

void ChannelMixer::SetSource(int32_t channels, int32_t bits, int32_t rate) {
    const bool newLayout = channels != sourceChannels || bits != sourceBits;
    sourceChannels = channels;
    sourceBits = bits;
    sourceRate = rate;
    if (newLayout) {
        ClearInput(0);
        carryBytes = 0;
        framesAvailable = 0;
        readPosition = 0.0;
    }
}

void ChannelMixer::SetOutput(float* out, int32_t bytes) {
    output = out;
    const int32_t sampleBytes = outputBits / 8;
    outputFrames = (sampleBytes > 0 && outputChannels > 0 && bytes > 0) ? bytes / sampleBytes / outputChannels : 0;
    done = 0;
    framesWritten = 0;
    peakLeft = 0.0;
    peakRight = 0.0;
    starvedRefillAsked_ = 0;
}

int32_t ChannelMixer::Pump() {
    if (Inert()) return done == 1 ? 0 : FinishBlock();
    if (readPosition > framesAvailable) return 1;
    if (done == 1) return 0;
    return Mix();
}

void ChannelMixer::InputReady(int32_t bytes) {
    const int32_t f = FrameBytes();
    if (f <= 0) return;
    const int32_t room = bufferBytes - carryBytes;
    if (bytes < 0) bytes = 0;
    if (bytes > room) bytes = room;
    framesAvailable = (bytes + carryBytes) / f;
    if (step < 0.0) readPosition = framesAvailable - 2;
}

void ChannelMixer::SetPan(double pan) {
    if (pan < 0.0) {
        gainLeft = 1.0;
        gainRight = 1.0 - std::fabs(pan);
    } else if (pan > 0.0) {
        gainLeft = 1.0 - pan;
        gainRight = 1.0;
    } else {
        gainLeft = 1.0;
        gainRight = 1.0;
    }
}

double ChannelMixer::CosineInterpolate(double a, double b, double x) {
    const double f = x - std::trunc(x);
    const double mu = (1.0 - std::cos(f * kPi)) * 0.5;
    return a * (1.0 - mu) + b * mu;
}

double ChannelMixer::CosineInterpolate8(double a, double b, double x) {
    const double mu = (1.0 - std::cos(x * kPi)) * 0.5;
    return (a - 128.0) * (1.0 - mu) + (b - 128.0) * mu;
}

double ChannelMixer::CosineWeight(double fraction) { return streammix::CosineWeight(fraction); }

double ChannelMixer::ComputeStep(double adjuster, double rateNow) const {
    const double ratio = sourceRate / outputRate;
    const double s = playing == 1 ? ratio * (rateNow + adjuster) : ratio * adjuster;
    return std::isfinite(s) ? s : 0.0;
}

void ChannelMixer::Carry() {
    const int32_t f = FrameBytes();
    if (readPosition >= 0.0 && readPosition < framesAvailable) {
        // The frame the position reached: after a full refill the buffer's
        // final frame; after a short one the last frame delivered, so that
        // it is heard and a short read in mid-stream leaves no gap.
        const int32_t reached = static_cast<int32_t>(readPosition);
        std::memmove(buffer, buffer + static_cast<size_t>(reached) * f, static_cast<size_t>(f));
    } else if (static_cast<int64_t>(framesAvailable) * f + f > bufferBytes) {
        // Past the end of a full buffer (a step above 1): its final frame.
        std::memmove(buffer, buffer + bufferBytes - f, static_cast<size_t>(f));
    } else {
        // Past everything a short refill delivered, or before the buffer
        // (MixInt16 stepping backwards from an empty one): silence.
        std::memset(buffer, SilenceByte(), static_cast<size_t>(f));
    }
    carryBytes = f;
    readPosition -= std::trunc(readPosition);
}

int32_t ChannelMixer::FinishBlock() {
    const double master = StreamMix_GetMasterVolume();
    auto settle = [master](double& peak, streammix::Relaxed<double>& meter) {
        double p = peak * master;
        if (p > 1.0) p = 1.0;
        else if (p < -1.0) p = -1.0;
        else if (p != p) p = 0.0;
        peak = p;
        const double m = meter;
        meter = p > m ? p : m + (p - m) * 0.25;
    };
    settle(peakLeft, meterLeft);
    settle(peakRight, meterRight);
    done = 1;
    return 0;
}

int32_t ChannelMixer::Mix() {
    const double rateNow = rate;
    double adjuster = rateAdjuster;
    step = ComputeStep(adjuster, rateNow);

    if (framesWritten < outputFrames && readPosition < 0.0) {
        // Reverse play ran out of input.
        if (step > 0.0) {
            readPosition = 0.0;
        } else if (step < 0.0 && starvedRefillAsked_ == 0) {
            starvedRefillAsked_ = 1;
            return 1;
        }
    }
    if (framesWritten >= outputFrames || readPosition < 0.0) return FinishBlock();

    return MixFrames(adjuster, rateNow);
}

// The per-frame loop. Volume, gains and rate are read once per call. The
// positions are worked out here exactly as the plain formula steps them
// (per frame: decay, advance, test the end of input), in runs that move at
// one step; the kernels then mix each run of frames.
int32_t ChannelMixer::MixFrames(double adjuster, double rateNow) {
    SourceLayout layout = SourceLayout::kMono8;
    const bool heard = LayoutOf(sourceChannels, sourceBits, layout);
    // Integer samples are finite, so at a fraction of 0 the formula
    // a * (1 - 0) + b * 0 is exactly a: whole positions need no second frame.
    const bool wholeRuns = heard && !streammix::IsFloat(layout);

    MixRun run;
    run.source = buffer;
    run.output = output;
    run.gainLeft = gainLeft;
    run.gainRight = gainRight;
    run.volume = volume;
    run.scale = sourceBits == 8 ? kScale8 : sourceBits == 16 ? kScale16 : 1.0;
    run.peakLeft = peakLeft;
    run.peakRight = peakRight;

    const double available = framesAvailable;
    const int32_t total = outputFrames;
    const int32_t interval = decayInterval;

    double pos = readPosition;
    double st = step;
    int32_t written = framesWritten;
    int32_t counter = decayCounter;
    int32_t result = 0;  // 1: carry and refill; 2: refill (reverse); 3: block complete

    while (result == 0) {
        // A decay due on this frame turns the step from this frame on (one
        // that finds the adjuster at 0 leaves it and the step as they are).
        const int32_t steady = SteadyFrames(adjuster, counter, interval);
        if (adjuster != 0.0 && counter == interval) {
            adjuster *= 0.9;
            st = ComputeStep(adjuster, rateNow);
        }
        const int32_t room = std::min(total - written, steady);

        // Whole positions at a step of exactly 1: frame k of the run reads
        // source frame i + k at a fraction of 0, and only its last frame can
        // reach the end of input, so the run needs no per-frame tests.
        // Integer positions stay exact.
        if (wholeRuns && st == 1.0 && pos == static_cast<int32_t>(pos) && pos + 2.0 <= available) {
            const int32_t i = static_cast<int32_t>(pos);
            const int32_t toEnd = framesAvailable - 1 - i;  // the last of these frames reaches it
            const int32_t n = std::min(room, toEnd);
            kernels_->addWhole(layout, run, i, written, n);
            written += n;
            counter = CountFrames(counter, n, interval);
            pos += n;
            if (n == toEnd) result = 1;
            else if (written >= total) result = 3;
            continue;
        }

        // The general path, in batches of positions.
        constexpr int32_t kBatch = 512;
        double positions[kBatch];
        const int32_t limit = std::min(kBatch, room);
        int32_t n = 0;
        if (st > 0.0) {
            // Back to the straight run once a position is whole at step 1.
            const bool toWholeRun = wholeRuns && st == 1.0;
            for (;;) {
                n += ForwardStretch(pos, st, available, limit - n, positions + n);
                if (pos + 1.0 >= available) {
                    result = 1;
                    break;
                }
                if (n == limit || (toWholeRun && pos == static_cast<int32_t>(pos))) break;
            }
        } else {
            for (;;) {
                positions[n++] = pos;
                pos += st;
                if (st < 0.0 && pos < 1.0) {
                    result = 2;
                    break;
                }
                if (pos < 0.0) {
                    result = 3;
                    break;
                }
                if (n == limit) break;
            }
        }
        if (heard) kernels_->addInterpolated(layout, run, positions, written, n);
        written += n;
        counter = CountFrames(counter, n, interval);
        if (result == 0 && written >= total) result = 3;
    }

    readPosition = pos;
    step = st;
    framesWritten = written;
    decayCounter = counter;
    peakLeft = run.peakLeft;
    peakRight = run.peakRight;
    rateAdjuster = adjuster;
    if (result == 1) {
        Carry();
        return 1;
    }
    if (result == 2) return 1;
    return FinishBlock();
}

int32_t ChannelMixer::MixInt16() {
    if (Inert()) {
        done = 1;
        return 0;
    }
    if (readPosition > framesAvailable) return 1;
    if (done == 1) return 0;
    const double s = sourceRate / outputRate * rate;
    const double stepHere = std::isfinite(s) ? s : 0.0;
    const int32_t f = FrameBytes();
    const int32_t bits = sourceBits;
    const int32_t chans = sourceChannels;
    const double vol = volume;
    const double gl = gainLeft;
    const double gr = gainRight;
    int16_t* out = reinterpret_cast<int16_t*>(output);
    auto add = [](int16_t& o, double c) {
        double v = std::trunc(static_cast<double>(o) + c);
        if (!(v >= -32768.0)) v = v != v ? o : -32768.0;
        if (v > 32767.0) v = 32767.0;
        o = static_cast<int16_t>(v);
    };
    auto sample = [&](const uint8_t* p, int32_t index) -> double {
        if (bits == 8) return static_cast<int8_t>(p[index]);
        if (bits == 16) return ReadInt16(p + 2 * index);
        return ReadFloat(p + 4 * index);
    };
    const double scale = bits == 8 ? 255.0 : bits == 16 ? 1.0 : 32767.0;
    const bool supported = (bits == 8 || bits == 16 || bits == 32) && (chans == 1 || chans == 2);
    while (framesWritten < outputFrames && readPosition >= 0.0) {
        const double pos = readPosition;
        const int32_t i = static_cast<int32_t>(pos);
        int16_t* o = out + 2 * static_cast<size_t>(framesWritten);
        if (supported) {
            const uint8_t* p = buffer + static_cast<size_t>(i) * f;
            if (chans == 1) {
                const double c = CosineInterpolate(sample(p, 0), sample(p, 1), pos) * vol * scale;
                add(o[0], c * gl);
                add(o[1], c * gr);
            } else {
                add(o[0], CosineInterpolate(sample(p, 0), sample(p, 2), pos) * gl * vol * scale);
                add(o[1], CosineInterpolate(sample(p, 1), sample(p, 3), pos) * gr * vol * scale);
            }
        }
        ++framesWritten;
        readPosition = pos + stepHere;
        if (readPosition + 1.0 >= framesAvailable) {
            Carry();
            return 1;
        }
    }
    done = 1;
    return 0;
}
