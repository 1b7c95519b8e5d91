#include "ChannelMixer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ChannelList.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kScale8 = 1.0 / 127.0;
constexpr double kScale16 = 1.0 / 32767.0;
// Zero bytes kept after the buffer: the next-frame read of the first frame of
// a new mixer (or of an empty refill) never leaves the allocation.
constexpr int32_t kPaddingBytes = 16;

inline int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline float ReadFloat(const uint8_t* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline void AddTo(float& out, double contribution) {
    out = static_cast<float>(static_cast<double>(out) + contribution);
}

}  // namespace

ChannelMixer::ChannelMixer(int32_t outChannels, int32_t outBits, int32_t outRate)
    : bufferBytes(outChannels * (outBits / 8) * 128),
      outputChannels(outChannels),
      outputBits(outBits),
      outputRate(outRate) {
    if (bufferBytes < 0) bufferBytes = 0;
    buffer = new uint8_t[static_cast<size_t>(bufferBytes) + kPaddingBytes]();
}

ChannelMixer::~ChannelMixer() { delete[] buffer; }

int32_t ChannelMixer::FrameBytes() const { return (sourceBits / 8) * sourceChannels; }

bool ChannelMixer::Inert() const {
    const int32_t f = FrameBytes();
    return f <= 0 || f > bufferBytes / 2;
}

void ChannelMixer::SetSource(int32_t channels, int32_t bits, int32_t rate) {
    if (channels != sourceChannels || bits != sourceBits) {
        std::memset(buffer, 0, static_cast<size_t>(bufferBytes));
        carryBytes = 0;
        framesAvailable = 0;
        readPosition = 0.0;
    }
    sourceChannels = channels;
    sourceBits = bits;
    sourceRate = rate;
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

double ChannelMixer::ComputeStep(double adjuster) const {
    const double ratio = sourceRate / outputRate;
    const double s = playing == 1 ? ratio * (rate + adjuster) : ratio * adjuster;
    return std::isfinite(s) ? s : 0.0;
}

void ChannelMixer::Carry() {
    const int32_t f = FrameBytes();
    if (readPosition < framesAvailable) {
        // The frame the position reached: after a full refill the buffer's
        // final frame; after a short one the last frame delivered, so that
        // it is heard and a short read in mid-stream leaves no gap.
        const int32_t reached = static_cast<int32_t>(readPosition);
        std::memmove(buffer, buffer + static_cast<size_t>(reached) * f, static_cast<size_t>(f));
    } else if (static_cast<int64_t>(framesAvailable) * f + f > bufferBytes) {
        // Past the end of a full buffer (a step above 1): its final frame.
        std::memmove(buffer, buffer + bufferBytes - f, static_cast<size_t>(f));
    } else {
        // Past everything a short refill delivered: silence.
        std::memset(buffer, 0, static_cast<size_t>(f));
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
    double adjuster = rateAdjuster;
    step = ComputeStep(adjuster);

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

    const double vol = volume;
    const double gl = gainLeft;
    const double gr = gainRight;
    const int32_t f = FrameBytes();
    const int32_t bits = sourceBits;
    const int32_t chans = sourceChannels;
    float* out = output;

    for (;;) {
        const double pos = readPosition;
        const int32_t i = static_cast<int32_t>(pos);
        const double frac = pos - i;

        if (decayCounter == decayInterval) {
            decayCounter = 0;
            adjuster *= 0.9;
            step = ComputeStep(adjuster);
        } else {
            ++decayCounter;
        }

        float* o = out + 2 * static_cast<size_t>(framesWritten);
        const uint8_t* p = buffer + static_cast<size_t>(i) * f;
        if (chans == 1 && (bits == 8 || bits == 16 || bits == 32)) {
            double v, s;
            if (bits == 8) {
                v = CosineInterpolate8(p[0], p[1], frac);
                s = kScale8;
            } else if (bits == 16) {
                v = CosineInterpolate(ReadInt16(p), ReadInt16(p + 2), frac);
                s = kScale16;
            } else {
                v = CosineInterpolate(ReadFloat(p), ReadFloat(p + 4), frac);
                s = 1.0;
            }
            const double c = v * vol * s;
            AddTo(o[0], c * gl);
            AddTo(o[1], c * gr);
            const double a = std::fabs(c);
            if (gl * a > peakLeft) peakLeft = gl * a;
            if (gr * a > peakRight) peakRight = gr * a;
        } else if (chans == 2 && (bits == 8 || bits == 16 || bits == 32)) {
            double l, r, s;
            if (bits == 8) {
                l = CosineInterpolate8(p[0], p[2], frac);
                r = CosineInterpolate8(p[1], p[3], frac);
                s = kScale8;
            } else if (bits == 16) {
                l = CosineInterpolate(ReadInt16(p), ReadInt16(p + 4), frac);
                r = CosineInterpolate(ReadInt16(p + 2), ReadInt16(p + 6), frac);
                s = kScale16;
            } else {
                l = CosineInterpolate(ReadFloat(p), ReadFloat(p + 8), frac);
                r = CosineInterpolate(ReadFloat(p + 4), ReadFloat(p + 12), frac);
                s = 1.0;
            }
            const double cl = l * gl * vol * s;
            const double cr = r * gr * vol * s;
            AddTo(o[0], cl);
            AddTo(o[1], cr);
            if (std::fabs(cl) > peakLeft) peakLeft = std::fabs(cl);
            if (std::fabs(cr) > peakRight) peakRight = std::fabs(cr);
        }

        ++framesWritten;
        readPosition = pos + step;

        if (step > 0.0) {
            if (readPosition + 1.0 >= framesAvailable) {
                Carry();
                rateAdjuster = adjuster;
                return 1;
            }
        } else if (step < 0.0) {
            if (readPosition < 1.0) {
                rateAdjuster = adjuster;
                return 1;
            }
        }
        if (framesWritten >= outputFrames || readPosition < 0.0) break;
    }
    rateAdjuster = adjuster;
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
