/*
 * Checks the channel mixer against a plainly written reference mixer and against hand-worked
 * cases. ReferenceMixer restates the mixing formula field by field, and Feeder refills either
 * mixer the way a channel does, calling Pump until it returns 0, so both mixers see the same bytes
 * at the same moments. The kernel tests run once per instruction set this processor supports and
 * compare output, positions, steps, meters and refill counts after every block. The remaining
 * tests play ScriptedMusic through real channels with mixtest::MixBlocks to pin down scaling, pan,
 * rate-adjuster decay, meters, rate zero, reverse and starved play, and MixInt16's saturation and
 * buffer bounds.
 */
#include "ChannelMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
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
    // Only 1 counts as playing: otherwise Step takes the rate as 0 and only rateAdjuster moves the
    // position.
    int32_t playing = 0;
    // Refills fill up to bufferBytes; storage is 16 bytes longer and is all set to silence by
    // SetSource.
    int32_t bufferBytes = 1024;
    std::vector<uint8_t> storage = std::vector<uint8_t>(1024 + 16);
    uint8_t* buffer = storage.data();
    // carryBytes is the frame kept at the buffer's start from the last refill; framesAvailable
    // counts carry plus new bytes in whole frames.
    int32_t carryBytes = 0, framesAvailable = 0, sourceChannels = 0, sourceBits = 0;
    double sourceRate = 0, readPosition = 0;
    float* output = nullptr;
    // starvedAsked lets reverse play with a negative position ask for a refill only once per block
    // before the block is finished silent.
    int32_t outputFrames = 0, done = 0, framesWritten = 0, decayCounter = 0, starvedAsked = 0;
    // Meters persist across blocks while peaks restart at each SetOutput; rateAdjuster shrinks by
    // 0.9 each time decayCounter reaches 512.
    double rate = 1, volume = 1, gainLeft = 1, gainRight = 1, peakLeft = 0, peakRight = 0, meterLeft = 0,
           meterRight = 0, rateAdjuster = 0, step = 0;

    // Bytes per frame, e.g. 16-bit stereo is 2 * 2 = 4.
    int32_t F() const { return (sourceBits / 8) * sourceChannels; }
    // Unsigned 8-bit samples are silent at 128.
    uint8_t Silence() const { return sourceBits == 8 ? 0x80 : 0x00; }
    // Filling all of storage with silence makes the lead-in frames read before any refill silent.
    void SetSource(int32_t c, int32_t b, int32_t r) {
        sourceChannels = c;
        sourceBits = b;
        sourceRate = r;
        std::fill(storage.begin(), storage.end(), Silence());
    }
    // Output is interleaved stereo floats, 8 bytes per frame; position, carry and meters are kept,
    // so a block continues where the last left off.
    void SetOutput(float* o, int32_t bytes) {
        output = o;
        outputFrames = bytes / 8;
        done = framesWritten = starvedAsked = 0;
        peakLeft = peakRight = 0;
    }
    // E.g. 4 carried bytes plus 1020 new bytes of 16-bit stereo give 1024 / 4 = 256 frames;
    // reverse play then restarts at frame 254 so its partner frame 255 is buffered.
    void InputReady(int32_t bytes) {
        framesAvailable = (bytes + carryBytes) / F();
        if (step < 0) readPosition = framesAvailable - 2;
    }
    // Returns 1 when the mixer wants a refill and 0 when the block is complete; a position past
    // the buffered frames asks for input before mixing.
    int32_t Pump() {
        if (readPosition > framesAvailable) return 1;
        if (done == 1) return 0;
        return Mix();
    }
    // Both branches agree while playing; paused, the step is sourceRate / 44100 * rateAdjuster.
    // E.g. 22050 Hz at rate 1.5 steps 0.5 * 1.5 = 0.75 source frames per output frame.
    double Step() const {
        const double s = sourceRate / 44100.0 * ((playing == 1 ? rate : 0.0) + rateAdjuster);
        return playing == 1 ? sourceRate / 44100.0 * (rate + rateAdjuster) : s;
    }
    // Cosine interpolation: f 0 gives a, f 0.5 the midpoint, f 1 gives b.
    static double Interp(double a, double b, double f) {
        const double mu = (1.0 - std::cos(f * 3.141592653589793)) * 0.5;
        return a * (1.0 - mu) + b * mu;
    }
    // 8-bit samples are unsigned and recentred to -128..127, 16-bit ones little-endian signed,
    // 32-bit ones raw floats.
    double Sample(const uint8_t* p) const {
        if (sourceBits == 8) return p[0] - 128.0;
        if (sourceBits == 16) return static_cast<int16_t>(p[0] | (p[1] << 8));
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Mixes frames until the block is full or a refill is needed, returning 1 to ask for input and
    // 0 once Finish has run.
    int32_t Mix() {
        step = Step();
        // A negative position with frames still to write: forward play restarts at 0, reverse play
        // asks for one refill and, if still negative afterwards, finishes the block silent.
        if (framesWritten < outputFrames && readPosition < 0) {
            if (step > 0) readPosition = 0;
            else if (step < 0 && !starvedAsked) return starvedAsked = 1;
        }
        if (framesWritten >= outputFrames || readPosition < 0) return Finish();
        // Scales to about -1..1: 8-bit 255 recentres to 127 and 127 / 127 = 1; floats pass
        // unscaled.
        const double s = sourceBits == 8 ? 1 / 127.0 : sourceBits == 16 ? 1 / 32767.0 : 1.0;
        const int32_t bytes = sourceBits / 8;
        for (;;) {
            const int32_t i = static_cast<int32_t>(readPosition);
            const double f = readPosition - i;
            // The decay check comes before the frame is mixed, so the 513th frame already moves at
            // the decayed step.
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
            // An unknown depth or more than two channels writes nothing but still advances, so
            // refills keep the same pace as an audible layout.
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
            // Forward play whose partner frame lies past the buffer keeps one frame as carry,
            // keeps only the fraction and asks for a refill. E.g. 256 frames at position 255.3:
            // frame 255 moves to the start and the position becomes 0.3.
            if (step > 0 && readPosition + 1 >= framesAvailable) {
                // Past the data, the last frame of a full buffer is kept when another frame would
                // not fit; otherwise the carry frame is silence.
                const int32_t from = readPosition < framesAvailable ? static_cast<int32_t>(readPosition) * F()
                                     : framesAvailable * F() + F() > bufferBytes ? bufferBytes - F()
                                                                                 : -1;
                if (from >= 0) std::memmove(buffer, buffer + from, F());
                else std::memset(buffer, Silence(), F());
                carryBytes = F();
                readPosition -= std::trunc(readPosition);
                return 1;
            }
            // Reverse play stops before frame 0 and asks for a refill; InputReady then restarts it
            // at framesAvailable - 2, so each refill plays frames 254 down to 1 of 256.
            if (step < 0 && readPosition < 1) return 1;
            if (framesWritten >= outputFrames || readPosition < 0) return Finish();
        }
    }
    // Each peak is scaled by the master volume and held to 1; a meter jumps up to a higher peak or
    // falls a quarter of the way to a lower one, e.g. 1 with peak 0 gives 0.75, then 0.5625.
    int32_t Finish() {
        for (auto [peak, meter] : {std::pair{&peakLeft, &meterLeft}, std::pair{&peakRight, &meterRight}}) {
            *peak = std::min(*peak * StreamMix_GetMasterVolume(), 1.0);
            *meter = *peak > *meter ? *peak : *meter + (*peak - *meter) * 0.25;
        }
        // done makes Pump return 0 until the next SetOutput clears it.
        done = 1;
        return 0;
    }
};

// Feeds a mixer the way its channel does, from `pcm` (from its start again
// at the end when `loop`), at most `chunk` bytes per refill when set.
struct Feeder {
    // The whole music as raw bytes; at is the next byte to hand over.
    std::vector<uint8_t> pcm;
    int32_t frameBytes = 4;
    bool loop = false;
    // 0 refills as much as fits; otherwise no more than this many bytes per refill.
    int32_t chunk = 0;
    size_t at = 0;
    // refills counts every input request, which both mixers must make the same number of times.
    int refills = 0;

    // Mixes one block of `frames` frames from silence, answering each refill request until the
    // mixer reports the block complete.
    template <typename Mixer>
    std::vector<float> Block(Mixer& m, int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        m.SetOutput(out.data(), frames * 8);
        while (m.Pump() == 1) {
            uint8_t* free = m.buffer + m.carryBytes;
            const int32_t room = m.bufferBytes - m.carryBytes;
            // The free space is silenced first, so a short or final refill leaves silence rather
            // than stale bytes behind the new data.
            std::memset(free, m.sourceBits == 8 ? 0x80 : 0x00, static_cast<size_t>(room));
            int32_t want = chunk > 0 ? std::min(chunk, room) : room;
            // Only whole frames go in, e.g. 1020 bytes of room with 6-byte frames gives 1020 - 0 =
            // 1020, and 1022 would become 1020.
            want -= want % frameBytes;
            int32_t got = 0;
            while (got < want) {
                if (at >= pcm.size()) {
                    // Without looping a refill stops at the end of the music and may hand over 0
                    // bytes.
                    if (!loop) break;
                    at = 0;
                }
                const int32_t take = std::min<int32_t>(want - got, static_cast<int32_t>(pcm.size() - at));
                std::memcpy(free + got, pcm.data() + at, static_cast<size_t>(take));
                got += take;
                at += static_cast<size_t>(take);
            }
            m.InputReady(got);
            // Stops an endless refill loop from hanging the test while still reporting it.
            if (++refills > 1000000) ADD_FAILURE() << "the mixer never completes its block";
        }
        return out;
    }
};

// The same seed gives both feeders identical bytes; random bytes cover every 8- and 16-bit sample
// value, while 32-bit data gets floats in -1..1.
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
    // exact demands equal values; otherwise the allowed gap is the std::nextafter step above the
    // plain value's magnitude plus 1e-15.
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

// Tests that play channels through the list use the shared mixing fixture.
class ChannelMixerTest : public mixtest::MixTest {};

using streammix::InstructionSet;

// Every set of mixing kernels this processor runs; the others are skipped.
class ChannelMixerKernelTest : public mixtest::MixTest, public testing::WithParamInterface<InstructionSet> {
protected:
    // The base SetUp runs first, then sets this processor cannot run are skipped before the test
    // body.
    void SetUp() override {
        mixtest::MixTest::SetUp();
        if (!streammix::Supports(GetParam())) GTEST_SKIP() << "this processor does not run these kernels";
    }
};

// Names each instantiated test after its kernel set.
std::string SetName(const testing::TestParamInfo<InstructionSet>& info) {
    switch (info.param) {
    case InstructionSet::kPlain: return "Plain";
    case InstructionSet::kAvx2: return "Avx2";
    case InstructionSet::kAvx512: return "Avx512";
    }
    return "Unknown";
}

}  // namespace

// Every kernel set is listed; SetUp skips the unsupported ones at run time.
INSTANTIATE_TEST_SUITE_P(EverySet, ChannelMixerKernelTest,
                         testing::Values(InstructionSet::kPlain, InstructionSet::kAvx2, InstructionSet::kAvx512),
                         SetName);

// Half a million evenly spaced fractions and 1.5 million random ones must each come within 2^-53
// of the cosine formula, and fraction 0 must weigh exactly 0.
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
    // Only the fraction counts: 3.5 weighs as 0.5 and 2.0 as 0, returning the first value.
    EXPECT_EQ(ChannelMixer::CosineInterpolate(10.0, 20.0, 2.0), 10.0);
    // The 8-bit form recentres on 128 before weighing: 128 gives 0 and 255 gives 127.
    EXPECT_EQ(ChannelMixer::CosineInterpolate8(128.0, 255.0, 0.0), 0.0);
    EXPECT_EQ(ChannelMixer::CosineInterpolate8(255.0, 0.0, 0.0), 127.0);
}

// The batch weights may stray up to 2^-52, twice the scalar bound; even entries are evenly spaced,
// odd ones random, over an odd count.
TEST_P(ChannelMixerKernelTest, WeightsStayWithinTwoUlpsOfTheCosineFormula) {
    const streammix::MixKernels& kernels = streammix::KernelsFor(GetParam());
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    std::vector<double> fractions(1000003), weights(fractions.size());
    for (size_t n = 0; n < fractions.size(); ++n) fractions[n] = n % 2 ? dist(random) : n / double(fractions.size());
    fractions[0] = 0.0;
    kernels.weights(fractions.data(), weights.data(), static_cast<int32_t>(fractions.size()));
    EXPECT_EQ(weights[0], 0.0);
    for (size_t n = 0; n < fractions.size(); ++n) {
        const double direct = (1.0 - std::cos(fractions[n] * 3.141592653589793)) * 0.5;
        ASSERT_LE(std::fabs(weights[n] - direct), std::ldexp(1.0, -52)) << fractions[n];
    }
}

// Each result must equal master * sample in double, held to -1..1, with NaN as 0, compared bit for
// bit so -0.0 must stay -0.0. E.g. master 0 times infinity is NaN and gives 0; 3e38 times 1e300
// gives 1.
TEST_P(ChannelMixerKernelTest, MasterVolumeHoldsEachSampleToTheRangeBitForBit) {
    const streammix::MixKernels& kernels = streammix::KernelsFor(GetParam());
    const float specials[] = {0.0f,      -0.0f,     0.5f,      -0.5f,     1.0f,     -1.0f,    1.0000001f, -3.0f,
                              3e38f,     -3e38f,    INFINITY,  -INFINITY, NAN,      1e-40f,   0.99999994f};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
    for (double master : {1.0, 0.7, 2.0, 0.0, -1.5, 1e300}) {
        std::vector<float> samples(1003);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = k < std::size(specials) ? specials[k] : dist(random);
        std::vector<float> expected = samples;
        for (float& v : expected) {
            const double m = master * v;
            v = m > 1.0 ? 1.0f : m < -1.0 ? -1.0f : m == m ? static_cast<float>(m) : 0.0f;
        }
        // From the second sample: an odd start and an odd count.
        kernels.masterVolume(samples.data() + 1, samples.size() - 1, master);
        // The kernel started at index 1, so the first sample must remain as it was.
        expected[0] = samples[0];
        ASSERT_EQ(0, std::memcmp(samples.data(), expected.data(), samples.size() * sizeof(float))) << master;
    }
}

// Both mixers get the same settings and bytes and must stay in step block after block across
// layouts, rates, source rates, pans, pauses, adjusters, loops and refill sizes.
TEST_P(ChannelMixerKernelTest, MatchesThePlainFormulaInEveryLayoutRateAndPan) {
    struct Layout {
        int32_t bits, channels;
    };
    // 24-bit and three-channel sources take the silent path that still advances.
    const Layout layouts[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}, {32, 1}, {32, 2}, {24, 2}, {16, 3}};
    // Besides the plain ones, two rates whose steps lie halfway between two
    // doubles near the positions 8 to 16 and 64 to 128, where additions
    // round to even.
    const double rates[] = {1.0, 0.9977, 0.5, 1.5, 2.7, 0.0, -1.0, -0.6, 1.0 - std::ldexp(1.0, -50),
                            0.75 + std::ldexp(1.0, -47)};
    // 22050 and 48000 give fractional steps even at rate 1.
    const int32_t sourceRates[] = {44100, 22050, 48000};
    uint32_t seed = 1;
    for (const Layout& layout : layouts) {
        for (double rate : rates) {
            for (int32_t sourceRate : sourceRates) {
                // Each combination gets its own seed, which also picks looping, short refills,
                // pause, pan and adjuster.
                ++seed;
                const int32_t frameBytes = (layout.bits / 8) * layout.channels;
                Feeder feedA, feedB;
                feedA.pcm = feedB.pcm = RandomPcm(layout.bits, static_cast<size_t>(frameBytes) * 3000, seed);
                feedA.frameBytes = feedB.frameBytes = frameBytes;
                feedA.loop = feedB.loop = seed % 3 != 0;
                feedA.chunk = feedB.chunk = seed % 4 == 0 ? 7 * frameBytes : 0;  // short refills too

                ChannelMixer fast(2, 32, 44100);
                fast.UseInstructionSet(GetParam());
                ReferenceMixer plain;
                fast.SetSource(layout.channels, layout.bits, sourceRate);
                plain.SetSource(layout.channels, layout.bits, sourceRate);
                // Some paused, moved by the rate adjuster alone.
                fast.playing = plain.playing = seed % 10 == 0 ? 0 : 1;
                fast.rate = plain.rate = rate;
                fast.volume = plain.volume = 0.7;
                fast.SetPan(seed % 2 ? -0.3 : 0.6);
                // The reference takes the gains SetPan computed, so any difference comes from
                // mixing.
                plain.gainLeft = fast.gainLeft;
                plain.gainRight = fast.gainRight;
                fast.rateAdjuster = plain.rateAdjuster = seed % 5 == 0 ? 0.4 : 0.0;
                SCOPED_TRACE(testing::Message() << layout.bits << "-bit x" << layout.channels << " rate " << rate << " at "
                                                << sourceRate << " Hz, playing " << fast.playing << ", seed " << seed);
                // Block sizes include 1 and 77 so that refills fall at varying points inside a
                // block.
                for (int32_t frames : {1024, 1, 300, 1024, 77, 2048}) {
                    const std::vector<float> a = feedA.Block(fast, frames);
                    const std::vector<float> b = feedB.Block(plain, frames);
                    // At whole positions the frames are identical; elsewhere the
                    // weight may differ from std::cos's by an ulp of a double.
                    const bool whole = rate == std::trunc(rate) && sourceRate == 44100 && fast.rateAdjuster == 0.0;
                    ASSERT_TRUE(Agree(a, b, whole));
                    // Positions, steps, buffered frames, decay counters and adjusters must match
                    // exactly, not just the sound.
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

namespace {

// A playing channel on a music of `frames` copies of one frame (raw bytes).
IStreamMixChannel* PlayFrame(int32_t bits, int32_t channels, std::vector<uint8_t> frame, int frames = 4000,
                             ScriptedMusic** made = nullptr) {
    // Builds the music by repeating the frame; the channel is unpaused so the next mix plays it.
    std::vector<uint8_t> pcm;
    for (int k = 0; k < frames; ++k) pcm.insert(pcm.end(), frame.begin(), frame.end());
    auto* music = new ScriptedMusic(bits, channels, 44100, pcm);
    if (made != nullptr) *made = music;
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    return channel;
}

// Little-endian, low byte first, as the mixer reads 16-bit samples.
std::vector<uint8_t> Bytes16(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> b;
    for (int16_t v : values) {
        b.push_back(static_cast<uint8_t>(v & 0xff));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    }
    return b;
}

// Floats copied in native byte order.
std::vector<uint8_t> BytesFloat(std::initializer_list<float> values) {
    std::vector<uint8_t> b(values.size() * 4);
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

}  // namespace

// Each case mixes three 512-frame blocks of one repeated frame and reads frame 700, well past the
// two lead-in frames.
TEST_F(ChannelMixerTest, EachLayoutScalesItsSamplesAndAppliesVolumeAndPan) {
    struct Case {
        const char* name;
        int32_t bits, channels;
        std::vector<uint8_t> frame;
        float volume, pan;
        // E.g. 16-bit mono at pan -0.5: left 16384 / 32767, right half of that; float stereo at
        // pan 0.5: left 0.5 * 0.5 = 0.25, right -0.25.
        double left, right;  // the frame's contribution, by the formula
    };
    const double s8 = 1.0 / 127.0, s16 = 1.0 / 32767.0;
    const Case cases[] = {
        {"8-bit silence", 8, 1, {128}, 1, 0, 0, 0},
        {"8-bit full", 8, 1, {255}, 1, 0, 1, 1},
        {"8-bit stereo", 8, 2, {255, 0}, 0.5f, 0, 127 * 1.0 * 0.5 * s8, -128 * 1.0 * 0.5 * s8},
        {"16-bit mono panned", 16, 1, Bytes16({16384}), 1, -0.5f, 16384 * 1.0 * s16, 16384 * 1.0 * s16 * 0.5},
        {"16-bit stereo", 16, 2, Bytes16({1000, -1000}), 0.25f, 0.5f, 1000 * 0.5 * 0.25 * s16, -1000 * 1.0 * 0.25 * s16},
        {"float mono", 32, 1, BytesFloat({0.25f}), 1, -0.5f, 0.25, 0.125},
        {"float stereo", 32, 2, BytesFloat({0.5f, -0.25f}), 1, 0.5f, 0.25, -0.25},
        {"24-bit", 24, 2, {1, 2, 3, 4, 5, 6}, 1, 0, 0, 0},
        {"3 channels", 16, 3, Bytes16({1000, 1000, 1000}), 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedMusic* music = nullptr;
        IStreamMixChannel* channel = PlayFrame(c.bits, c.channels, c.frame, 4000, &music);
        channel->SetVolume(c.volume);
        channel->SetPan(c.pan);
        const std::vector<float> out = mixtest::MixBlocks(3, 512);
        EXPECT_EQ(out[2 * 700], static_cast<float>(c.left)) << c.name;
        EXPECT_EQ(out[2 * 700 + 1], static_cast<float>(c.right)) << c.name;
        // Every layout advances and refills at the same pace, heard or not.
        EXPECT_EQ(channel->GetPosition(1), music->GetPosition(1)) << c.name;
        // 3 * 512 frames less the two lead-in frames.
        EXPECT_GE(channel->GetPosition(1), 3 * 512 - 2) << c.name;
        mixtest::FreeAllChannels();
    }
}

// A 4-bit depth, no channels, a negative depth, a zero depth, or a frame of 8192 / 8 * 2 = 2048
// bytes that exceeds the 1024-byte buffer: the channel keeps playing, silent, and never asks its
// music for data.
TEST_F(ChannelMixerTest, SourceWithoutAFrameSizeIsSilentAndNeverRead) {
    struct Case {
        int32_t bits, channels;
    };
    for (const Case& c : {Case{4, 2}, Case{16, 0}, Case{-16, 2}, Case{0, 1}, Case{8192, 2}}) {
        ScriptedMusic* music = nullptr;
        IStreamMixChannel* channel = PlayFrame(c.bits, c.channels, std::vector<uint8_t>(16, 0x55), 10, &music);
        const std::vector<float> out = mixtest::MixBlocks(2, 256);
        EXPECT_EQ(out, std::vector<float>(512 * 2, 0.0f)) << c.bits << "/" << c.channels;
        EXPECT_EQ(music->fills, 0) << c.bits << "/" << c.channels;
        EXPECT_EQ(channel->Playing(), 1);
        mixtest::FreeAllChannels();
    }
    ChannelMixer mixer(2, 32, 44100);
    mixer.SetSource(0, 16, 44100);
    // A zero frame size leaves no frames buffered instead of dividing.
    mixer.InputReady(100);  // no division by a frame size of 0
    EXPECT_EQ(mixer.framesAvailable, 0);
}

// With one byte per frame, the first music buffers up to 1024 frames, so after 700 frames the
// position is far into the buffer.
TEST_F(ChannelMixerTest, RecueOntoAnotherLayoutStartsAfreshInsideTheBuffer) {
    // 8-bit mono leaves up to 1,024 frames and a far read position buffered.
    std::vector<uint8_t> eight(5000);
    for (size_t k = 0; k < eight.size(); ++k) eight[k] = static_cast<uint8_t>(k);
    auto* first = new ScriptedMusic(8, 1, 44100, eight);
    IStreamMixChannel* channel = first->Cue(nullptr);
    channel->SetPaused(0);
    mixtest::MixBlocks(1, 700);
    EXPECT_GT(channel->mixer->readPosition, 600.0);

    auto* second = ScriptedMusic::Float(2, 44100, std::vector<float>(2000, 0.5f));
    second->Cue(channel);
    channel->SetPaused(0);
    // Recueing starts from an empty buffer at position 0, whatever the old layout left.
    EXPECT_EQ(channel->mixer->framesAvailable, 0);
    EXPECT_EQ(channel->mixer->readPosition, 0.0);
    const std::vector<float> out = mixtest::MixBlocks(1, 64);
    // As a new mixer: two lead-in frames, then the new music.
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[4], 0.5f);
    EXPECT_EQ(out[127], 0.5f);
}

// Step 1 + 0.5 = 1.5 holds for frames 0 to 511; frame 512 decays the adjuster to 0.45 and already
// steps 1.45.
TEST_F(ChannelMixerTest, RateAdjusterDecaysOnceEvery513Frames) {
    IStreamMixChannel* channel = PlayFrame(16, 2, Bytes16({1, 1}), 40000);
    StreamMix_SetChannelRateAdjuster(channel, 0.5);
    ChannelMixer& m = *channel->mixer;
    mixtest::MixBlocks(1, 512);  // frames 0..511: no decay yet
    EXPECT_EQ(m.step, 1.5);
    mixtest::MixBlocks(1, 1);  // frame 512 decays and already moves at the new step
    EXPECT_EQ(m.rateAdjuster, 0.5 * 0.9);
    EXPECT_EQ(m.step, 1.0 + 0.5 * 0.9);
    mixtest::MixBlocks(1, 512);
    EXPECT_EQ(m.rateAdjuster, 0.5 * 0.9);
    mixtest::MixBlocks(1, 1);
    EXPECT_EQ(m.rateAdjuster, 0.5 * 0.9 * 0.9);
    EXPECT_EQ(m.step, 1.0 + 0.5 * 0.9 * 0.9);
}

// With master volume 2, left 0.8 becomes 1.6 and is held to 1; after frame 200 the left peak is 0,
// so the meter falls 1, 0.75, 0.5625, 0.421875 while right stays 0.3 * 2.
TEST_F(ChannelMixerTest, MetersJumpUpAndFallByAQuarterPerBlock) {
    // Left 0.8 for 200 frames, then right-only content.
    std::vector<float> pcm;
    for (int k = 0; k < 200; ++k) pcm.insert(pcm.end(), {0.8f, 0.0f});
    for (int k = 0; k < 4000; ++k) pcm.insert(pcm.end(), {0.0f, 0.3f});
    auto* music = ScriptedMusic::Float(2, 44100, pcm);
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    StreamMix_SetMasterVolume(2.0);
    ChannelMixer& m = *channel->mixer;
    mixtest::MixBlocks(1, 256);
    EXPECT_EQ(m.peakLeft, 1.0);
    EXPECT_EQ(m.meterLeft, 1.0);
    const double right = static_cast<double>(0.3f) * 2.0;
    // A peak equal to the meter leaves it unchanged: a quarter of a zero gap.
    EXPECT_EQ(m.meterRight, right);
    for (double expected : {0.75, 0.5625, 0.421875}) {
        mixtest::MixBlocks(1, 256);
        EXPECT_EQ(m.meterLeft, expected);
        EXPECT_EQ(m.meterRight, right);
    }
    double left = -1, r = -1;
    channel->GetPeaks(left, r);
    EXPECT_EQ(left, 0.421875);
    EXPECT_EQ(r, right);
}

// A step of 0 never moves the position, so no refills come and every output sample repeats 3000 /
// 32767.
TEST_F(ChannelMixerTest, RateZeroHoldsTheValueWithoutRefills) {
    ScriptedMusic* music = nullptr;
    IStreamMixChannel* channel = PlayFrame(16, 1, Bytes16({3000}), 4000, &music);
    mixtest::MixBlocks(1, 100);
    channel->SetRate(0.0f);
    const int fills = music->fills;
    const std::vector<float> out = mixtest::MixBlocks(3, 256);
    EXPECT_EQ(music->fills, fills);
    EXPECT_EQ(std::count(out.begin(), out.end(), static_cast<float>(3000 / 32767.0)), 3 * 256 * 2);
}

// The first frame reads the silent buffer and sends the position negative; each 1024-byte refill
// of 256 frames then plays from frame 254 down to 1, the second from music frame 510.
TEST_F(ChannelMixerTest, ReversePlaysEachRefillFromFrame254DownToFrame1) {
    const std::vector<int16_t> samples = mixtest::Ramp(2000, 2);
    auto* music = ScriptedMusic::Int16(2, 44100, samples);
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetRate(-1.0f);
    channel->SetPaused(0);
    const std::vector<float> out = mixtest::MixBlocks(1, 1 + 254 + 254);
    auto expected = [&](int frame, int side) { return static_cast<float>(samples[2 * frame + side] / 32767.0); };
    EXPECT_EQ(out[0], 0.0f);  // the first frame reads the empty buffer
    for (int k = 0; k < 254; ++k) {
        ASSERT_EQ(out[2 * (1 + k)], expected(254 - k, 0)) << k;
        ASSERT_EQ(out[2 * (1 + k) + 1], expected(254 - k, 1)) << k;
        ASSERT_EQ(out[2 * (255 + k)], expected(256 + 254 - k, 0)) << k;
    }
    EXPECT_EQ(music->fillAsked[0], 1024);
    EXPECT_LT(music->playRatesSeen[0], 0.0);
}

TEST_F(ChannelMixerTest, StarvedReversePlayRecovers) {
    const std::vector<int16_t> samples = mixtest::Ramp(3000, 2);
    auto* music = ScriptedMusic::Int16(2, 44100, samples);
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetRate(-1.0f);
    channel->SetPaused(0);
    auto heard = [](const std::vector<float>& out) { return std::count(out.begin(), out.end(), 0.0f) < 10; };

    // One frame per refill: the position falls below 0 and the channel is silent.
    music->maxFillBytes = 4;
    EXPECT_FALSE(heard(mixtest::MixBlocks(2, 256)));
    EXPECT_LT(channel->mixer->readPosition, 0.0);
    // ... until a refill brings two frames or more again.
    music->maxFillBytes = 0;
    EXPECT_TRUE(heard(mixtest::MixBlocks(2, 256)));

    // At the end of the music: silent and stopped; a seek and a resume bring it back.
    mixtest::MixBlocks(40, 256);
    EXPECT_EQ(channel->Playing(), 0);
    channel->Seek(1000, 1);
    channel->SetPaused(0);
    const std::vector<float> resumed = mixtest::MixBlocks(1, 256);
    // The first two frames after the seek are lead-in and are not checked.
    EXPECT_TRUE(heard(std::vector<float>(resumed.begin() + 4, resumed.end())));

    // Starved again, then a change of direction plays forward at once.
    music->maxFillBytes = 4;
    mixtest::MixBlocks(3, 256);
    ASSERT_LT(channel->mixer->readPosition, 0.0);
    music->maxFillBytes = 0;
    channel->SetRate(1.0f);
    const std::vector<float> forward = mixtest::MixBlocks(1, 256);
    EXPECT_TRUE(heard(std::vector<float>(forward.begin() + 8, forward.end())));
}

// MixInt16 adds into 16-bit output that already holds values, saturating at the int16 range.
TEST_F(ChannelMixerTest, MixInt16AddsSaturatedIntegersAndStaysInsideTheBuffer) {
    ChannelMixer mixer(2, 32, 44100);
    mixer.SetSource(2, 16, 44100);
    Feeder feed;
    std::vector<int16_t> samples = mixtest::Ramp(600, 2);
    samples[2 * 10] = 32767;
    feed.pcm = std::vector<uint8_t>(reinterpret_cast<uint8_t*>(samples.data()),
                                    reinterpret_cast<uint8_t*>(samples.data() + samples.size()));
    std::vector<int16_t> out(2 * 300, 0);
    // 100 plus source frame 10's 32767 must saturate at 32767.
    out[2 * 12] = 100;  // frame 12 plays source frame 10: saturates
    mixer.SetOutput(reinterpret_cast<float*>(out.data()), 300 * 8);
    while (mixer.MixInt16() == 1) {
        std::memset(mixer.buffer + mixer.carryBytes, 0, mixer.bufferBytes - mixer.carryBytes);
        const int32_t take = std::min<int32_t>(mixer.bufferBytes - mixer.carryBytes,
                                               static_cast<int32_t>(feed.pcm.size() - feed.at));
        std::memcpy(mixer.buffer + mixer.carryBytes, feed.pcm.data() + feed.at, take);
        feed.at += take;
        mixer.InputReady(take);
    }
    EXPECT_EQ(out[2 * 12], 32767);
    for (int k = 2; k < 300; ++k) {
        if (k == 12) continue;
        // Rate 1 at 44100 reads whole frames, so output frame k is source frame k - 2 after the
        // two lead-in frames.
        ASSERT_EQ(out[2 * k], samples[2 * (k - 2)]) << k;
        ASSERT_EQ(out[2 * k + 1], samples[2 * (k - 2) + 1]) << k;
    }
    // Backwards it stops at the buffer's start instead of reading before it.
    mixer.rate = -3.0;
    mixer.SetOutput(reinterpret_cast<float*>(out.data()), 300 * 8);
    while (mixer.MixInt16() == 1) mixer.InputReady(0);
    EXPECT_EQ(mixer.done, 1);

    // Backwards from a mixer with nothing buffered: the first step lands a
    // whole frame before the buffer, and the carry must not copy from there.
    ChannelMixer fresh(2, 32, 44100);
    fresh.SetSource(2, 16, 44100);
    fresh.rate = -1.0;
    fresh.buffer[0] = 0x7f;  // frame 0 holds something; it must stay or become silence
    std::vector<int16_t> backwards(2 * 8, 0);
    fresh.SetOutput(reinterpret_cast<float*>(backwards.data()), 8 * 8);
    for (int calls = 0; fresh.MixInt16() == 1 && calls < 16; ++calls) fresh.InputReady(0);
    EXPECT_EQ(fresh.done, 1);
    // The position may reach -1 but go no further back.
    EXPECT_GE(fresh.readPosition, -1.0);
}
