#include "ChannelMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "MixTestHelpers.h"
#include "ScriptedMusic.h"

using testsupport::ScriptedMusic;

namespace {

// The mixer written as plainly as its formula: one std::cos per
// interpolation, every setting read at every frame, no fast paths. The
// mixer under test must give the same frames, positions, steps and meters.
struct ReferenceMixer {
    int32_t playing = 0;
    int32_t bufferBytes = 1024;
    std::vector<uint8_t> storage = std::vector<uint8_t>(1024 + 16);
    uint8_t* buffer = storage.data();
    int32_t carryBytes = 0, framesAvailable = 0, sourceChannels = 0, sourceBits = 0;
    double sourceRate = 0, readPosition = 0;
    float* output = nullptr;
    int32_t outputFrames = 0, done = 0, framesWritten = 0, decayCounter = 0, starvedAsked = 0;
    double rate = 1, volume = 1, gainLeft = 1, gainRight = 1, peakLeft = 0, peakRight = 0, meterLeft = 0,
           meterRight = 0, rateAdjuster = 0, step = 0;

    int32_t F() const { return (sourceBits / 8) * sourceChannels; }
    void SetSource(int32_t c, int32_t b, int32_t r) {
        sourceChannels = c;
        sourceBits = b;
        sourceRate = r;
    }
    void SetOutput(float* o, int32_t bytes) {
        output = o;
        outputFrames = bytes / 8;
        done = framesWritten = starvedAsked = 0;
        peakLeft = peakRight = 0;
    }
    void InputReady(int32_t bytes) {
        framesAvailable = (bytes + carryBytes) / F();
        if (step < 0) readPosition = framesAvailable - 2;
    }
    int32_t Pump() {
        if (readPosition > framesAvailable) return 1;
        if (done == 1) return 0;
        return Mix();
    }
    double Step() const {
        const double s = sourceRate / 44100.0 * ((playing == 1 ? rate : 0.0) + rateAdjuster);
        return playing == 1 ? sourceRate / 44100.0 * (rate + rateAdjuster) : s;
    }
    static double Interp(double a, double b, double f) {
        const double mu = (1.0 - std::cos(f * 3.141592653589793)) * 0.5;
        return a * (1.0 - mu) + b * mu;
    }
    double Sample(const uint8_t* p) const {
        if (sourceBits == 8) return p[0] - 128.0;
        if (sourceBits == 16) return static_cast<int16_t>(p[0] | (p[1] << 8));
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    int32_t Mix() {
        step = Step();
        if (framesWritten < outputFrames && readPosition < 0) {
            if (step > 0) readPosition = 0;
            else if (step < 0 && !starvedAsked) return starvedAsked = 1;
        }
        if (framesWritten >= outputFrames || readPosition < 0) return Finish();
        const double s = sourceBits == 8 ? 1 / 127.0 : sourceBits == 16 ? 1 / 32767.0 : 1.0;
        const int32_t bytes = sourceBits / 8;
        for (;;) {
            const int32_t i = static_cast<int32_t>(readPosition);
            const double f = readPosition - i;
            if (decayCounter == 512) {
                decayCounter = 0;
                rateAdjuster *= 0.9;
                step = Step();
            } else {
                ++decayCounter;
            }
            const uint8_t* p = buffer + i * F();
            float* o = output + 2 * framesWritten;
            const bool known = sourceBits == 8 || sourceBits == 16 || sourceBits == 32;
            if (!known || sourceChannels > 2) {
                // silent; the position still advances
            } else if (sourceChannels == 1) {
                const double c = Interp(Sample(p), Sample(p + F()), f) * volume * s;
                o[0] = static_cast<float>(o[0] + c * gainLeft);
                o[1] = static_cast<float>(o[1] + c * gainRight);
                peakLeft = std::max(peakLeft, gainLeft * std::fabs(c));
                peakRight = std::max(peakRight, gainRight * std::fabs(c));
            } else {
                const double cl = Interp(Sample(p), Sample(p + F()), f) * gainLeft * volume * s;
                const double cr = Interp(Sample(p + bytes), Sample(p + F() + bytes), f) * gainRight * volume * s;
                o[0] = static_cast<float>(o[0] + cl);
                o[1] = static_cast<float>(o[1] + cr);
                peakLeft = std::max(peakLeft, std::fabs(cl));
                peakRight = std::max(peakRight, std::fabs(cr));
            }
            ++framesWritten;
            readPosition += step;
            if (step > 0 && readPosition + 1 >= framesAvailable) {
                const int32_t from = readPosition < framesAvailable ? static_cast<int32_t>(readPosition) * F()
                                     : framesAvailable * F() + F() > bufferBytes ? bufferBytes - F()
                                                                                 : -1;
                if (from >= 0) std::memmove(buffer, buffer + from, F());
                else std::memset(buffer, 0, F());
                carryBytes = F();
                readPosition -= std::trunc(readPosition);
                return 1;
            }
            if (step < 0 && readPosition < 1) return 1;
            if (framesWritten >= outputFrames || readPosition < 0) return Finish();
        }
    }
    int32_t Finish() {
        for (auto [peak, meter] : {std::pair{&peakLeft, &meterLeft}, std::pair{&peakRight, &meterRight}}) {
            *peak = std::min(*peak * StreamMix_GetMasterVolume(), 1.0);
            *meter = *peak > *meter ? *peak : *meter + (*peak - *meter) * 0.25;
        }
        done = 1;
        return 0;
    }
};

// Feeds a mixer the way its channel does, from `pcm` (from its start again
// at the end when `loop`), at most `chunk` bytes per refill when set.
struct Feeder {
    std::vector<uint8_t> pcm;
    int32_t frameBytes = 4;
    bool loop = false;
    int32_t chunk = 0;
    size_t at = 0;
    int refills = 0;

    template <typename Mixer>
    std::vector<float> Block(Mixer& m, int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        m.SetOutput(out.data(), frames * 8);
        while (m.Pump() == 1) {
            uint8_t* free = m.buffer + m.carryBytes;
            const int32_t room = m.bufferBytes - m.carryBytes;
            std::memset(free, 0, static_cast<size_t>(room));
            int32_t want = chunk > 0 ? std::min(chunk, room) : room;
            want -= want % frameBytes;
            int32_t got = 0;
            while (got < want) {
                if (at >= pcm.size()) {
                    if (!loop) break;
                    at = 0;
                }
                const int32_t take = std::min<int32_t>(want - got, static_cast<int32_t>(pcm.size() - at));
                std::memcpy(free + got, pcm.data() + at, static_cast<size_t>(take));
                got += take;
                at += static_cast<size_t>(take);
            }
            m.InputReady(got);
            if (++refills > 1000000) ADD_FAILURE() << "the mixer never completes its block";
        }
        return out;
    }
};

std::vector<uint8_t> RandomPcm(int32_t bits, size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pcm(bytes);
    if (bits == 32) {
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (size_t k = 0; k + 4 <= bytes; k += 4) {
            const float v = dist(random);
            std::memcpy(&pcm[k], &v, 4);
        }
    } else {
        for (uint8_t& b : pcm) b = static_cast<uint8_t>(random());
    }
    return pcm;
}

// Whether two blocks agree: exactly, or within one float step (and any
// difference far below a 16-bit step) where the weights may differ by an
// ulp of a double.
testing::AssertionResult Agree(const std::vector<float>& fast, const std::vector<float>& plain, bool exact) {
    for (size_t k = 0; k < fast.size(); ++k) {
        const double diff = std::fabs(static_cast<double>(fast[k]) - plain[k]);
        const double allowed =
            exact ? 0.0 : std::nextafter(std::fabs(plain[k]), INFINITY) - std::fabs(plain[k]) + 1e-15;
        if (diff > allowed)
            return testing::AssertionFailure() << "frame " << k / 2 << (k % 2 ? " right: " : " left: ") << fast[k]
                                               << " against " << plain[k];
    }
    return testing::AssertionSuccess();
}

class ChannelMixerTest : public mixtest::MixTest {};

}  // namespace

TEST(ChannelMixerWeight, StaysWithinOneUlpOfTheCosineFormula) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    EXPECT_EQ(ChannelMixer::CosineWeight(0.0), 0.0);
    for (int n = 0; n < 2000000; ++n) {
        const double f = n < 500000 ? n / 500000.0 : dist(random);
        const double direct = (1.0 - std::cos(f * 3.141592653589793)) * 0.5;
        ASSERT_LE(std::fabs(ChannelMixer::CosineWeight(f) - direct), std::ldexp(1.0, -53)) << f;
    }
    // The interpolations themselves use the formula.
    EXPECT_EQ(ChannelMixer::CosineInterpolate(10.0, 20.0, 3.5), 10.0 * 0.5 + 20.0 * (1.0 - std::cos(0.5 * M_PI)) * 0.5);
    EXPECT_EQ(ChannelMixer::CosineInterpolate(10.0, 20.0, 2.0), 10.0);
    EXPECT_EQ(ChannelMixer::CosineInterpolate8(128.0, 255.0, 0.0), 0.0);
    EXPECT_EQ(ChannelMixer::CosineInterpolate8(255.0, 0.0, 0.0), 127.0);
}

TEST_F(ChannelMixerTest, MatchesThePlainFormulaInEveryLayoutRateAndPan) {
    struct Layout {
        int32_t bits, channels;
    };
    const Layout layouts[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}, {32, 1}, {32, 2}, {24, 2}, {16, 3}};
    const double rates[] = {1.0, 0.9977, 0.5, 1.5, 2.7, 0.0, -1.0, -0.6};
    const int32_t sourceRates[] = {44100, 22050, 48000};
    uint32_t seed = 1;
    for (const Layout& layout : layouts) {
        for (double rate : rates) {
            for (int32_t sourceRate : sourceRates) {
                ++seed;
                const int32_t frameBytes = (layout.bits / 8) * layout.channels;
                Feeder feedA, feedB;
                feedA.pcm = feedB.pcm = RandomPcm(layout.bits, static_cast<size_t>(frameBytes) * 3000, seed);
                feedA.frameBytes = feedB.frameBytes = frameBytes;
                feedA.loop = feedB.loop = seed % 3 != 0;
                feedA.chunk = feedB.chunk = seed % 4 == 0 ? 7 * frameBytes : 0;  // short refills too

                ChannelMixer fast(2, 32, 44100);
                ReferenceMixer plain;
                fast.SetSource(layout.channels, layout.bits, sourceRate);
                plain.SetSource(layout.channels, layout.bits, sourceRate);
                fast.playing = plain.playing = 1;
                fast.rate = plain.rate = rate;
                fast.volume = plain.volume = 0.7;
                fast.SetPan(seed % 2 ? -0.3 : 0.6);
                plain.gainLeft = fast.gainLeft;
                plain.gainRight = fast.gainRight;
                fast.rateAdjuster = plain.rateAdjuster = seed % 5 == 0 ? 0.4 : 0.0;
                SCOPED_TRACE(testing::Message() << layout.bits << "-bit x" << layout.channels << " rate " << rate << " at "
                                                << sourceRate << " Hz, seed " << seed);
                for (int32_t frames : {1024, 1, 300, 1024, 77, 2048}) {
                    const std::vector<float> a = feedA.Block(fast, frames);
                    const std::vector<float> b = feedB.Block(plain, frames);
                    // At whole positions the frames are identical; elsewhere the
                    // weight may differ from std::cos's by an ulp of a double.
                    const bool whole = rate == std::trunc(rate) && sourceRate == 44100 && fast.rateAdjuster == 0.0;
                    ASSERT_TRUE(Agree(a, b, whole));
                    ASSERT_EQ(fast.readPosition, plain.readPosition);
                    ASSERT_EQ(fast.step, plain.step);
                    ASSERT_EQ(fast.framesAvailable, plain.framesAvailable);
                    ASSERT_EQ(fast.decayCounter, plain.decayCounter);
                    ASSERT_EQ(fast.rateAdjuster, plain.rateAdjuster);
                    ASSERT_NEAR(fast.meterLeft, plain.meterLeft, 1e-15);
                    ASSERT_NEAR(fast.meterRight, plain.meterRight, 1e-15);
                    ASSERT_EQ(feedA.refills, feedB.refills);
                }
            }
        }
    }
}
