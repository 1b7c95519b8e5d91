// The application's start-up brings the engine up: its four loaders in the
// order every load tries them, its one driver, and the output stream running
// on the sound server. Without a sound server the window still comes up and
// tracks still load and cue, with nothing mixed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../streammix/output/SoundServer.h"
#include "../streammix/players/WavBytes.h"
#include "AppGlobals.h"
#include "AppMain.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "RtAudioDriver.h"
#include "StreamMixLoader.h"
#include "StreamMixModule.h"
#include "StreamMixOperations.h"
#include "TAudioDriver.h"
#include "TMap.h"
#include "TMusicFormats.h"
#include "TStreamMixRtAudioDriver.h"
#include "TString.h"
#include "TestSupport.h"

namespace {

TEST(AppEngineStartupTest, BringsUpTheLoadersTheDriverAndTheOutputStream) {
    ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
    ASSERT_TRUE(soundserver::SinkInputs().empty());
    // A stream that never reopens for a growth while its streams are counted.
    InitRtAudioModule();
    static_cast<RtAudioDriver*>(RtAudioDriverInstance->_driver)->SetStartBuffers(RtAudioOutput::kMaxBuffers);
    AppStartup();

    std::vector<StreamMixLoaderFunction> loaders;
    for (TListEnum e = LoaderList->ObjectEnumerator(); e.HasNext();)
        loaders.push_back(DowncastObject<StreamMixLoader>(e.NextObject())->Func);
    EXPECT_EQ(loaders, (std::vector<StreamMixLoaderFunction>{TMusicFlac::Loader, TMusicWav::Loader, TMusicOgg::Loader,
                                                            TMusicDumb::Loader}));
    EXPECT_EQ(DriverMap->Count(), 1);
    ASSERT_NE(RtAudioDriverInstance, nullptr);
    EXPECT_EQ(MapValueForKey(DriverMap, "streammix rtaudio"), RtAudioDriverInstance);
    EXPECT_EQ(CurrentAudioDriver(), RtAudioDriverInstance);
    EXPECT_EQ(CurrentAudioDriver()->Name(), "StreamMix RtAudio");
    EXPECT_EQ(soundserver::SinkInputs().size(), 1u) << "the application's output stream";
}

// In a child process pointed at no sound server; its exit code counts the
// failed checks, each named on standard error.
int WithoutASoundServer() {
    int failures = 0;
    const auto check = [&failures](bool ok, const char* what) {
        if (!ok) std::fprintf(stderr, "FAILED: %s\n", what), ++failures;
    };
    const testsupport::TempDir dir;
    soundserver::UseServer none("unix:" + dir.file("native"), dir.path());
    AppStartup();
    check(CurrentAudioDriver() == nullptr, "the driver did not start");
    check(mywin != nullptr && ScopeCanvas != nullptr && FrameTimer != nullptr, "the window came up");

    const std::string path = dir.file("track.wav");
    testsupport::WriteFileBytes(path, wavbytes::Riff({wavbytes::Fmt(1, 2, 44100, 16), wavbytes::Data(wavbytes::Ramp(4000))}));
    Ref<TStreamMixChannel> channel = CueMusic(NewString(path), 0);
    check(channel != nullptr, "the track is cued");
    ResumeChannel(channel);
    check(channel != nullptr && channel->Playing() == 1, "and resumed");
    std::vector<float> block(2048, 0.0f);
    RequestMixCapture(block.data(), 1024);
    for (int i = 0; i < 5; ++i) {
        PollSystem();
        usleep(20000);
    }
    RequestMixCapture(block.data(), 1024);
    check(block == std::vector<float>(2048, 0.0f), "no block is mixed, none captured");
    StopChannel(channel);
    channel = nullptr;
    std::fflush(stderr);
    return failures;
}

TEST(AppEngineStartupDeathTest, WithoutASoundServerTheWindowComesUpAndTracksStillCue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(WithoutASoundServer()), testing::ExitedWithCode(0), "");
}

}  // namespace
