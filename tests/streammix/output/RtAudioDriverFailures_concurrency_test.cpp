// The output driver when the sound server is missing or dies. Each scenario
// runs in a child process of its own: it points the process's sound clients
// at servers it starts and kills itself, so the shared test server is never
// touched, and a hang or crash shows as a failed child, not a stuck run.

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlayingChannel.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"
#include "TestSupport.h"

namespace {

using soundserver::PrivateServer;
using soundserver::SinkInputs;
using soundserver::UseServer;

// Collects a scenario's failed checks; the child's exit code is their number.
class Checks {
public:
    void operator()(bool ok, const char* what) {
        if (ok) return;
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures_;
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

using testsupport::CountOf;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

using testsupport::Sleep;

// Runs `scenario` in a fresh child process; the child's standard error is
// shown when it fails. The alarm turns a hang into a failure.
template <typename Scenario>
void RunInChild(Scenario scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(120);
            std::exit(scenario());
        },
        testing::ExitedWithCode(0), "");
}

// With no server, construction and Startup fail cleanly, repeatedly, and say
// why on standard error; once a server runs, the same driver starts.
int NoServerThenServer() {
    Checks check;
    testsupport::TempDir nowhere;  // no server listens here
    UseServer none("unix:" + nowhere.file("native"), nowhere.path());

    testsupport::LogCapture log;
    testing::internal::CaptureStderr();
    std::unique_ptr<RtAudioDriver> driver(StreamMix_CreateRtAudioDriver());
    driver->SetStartBuffers(RtAudioOutput::kMaxBuffers);  // never reopens while streams are counted
    const std::vector<std::string> constructionLog = {"StreamMix: RtAudioDriver::RtAudioDriver",
                                                      "StreamMix: No audio output device found!"};
    check(log.Lines() == constructionLog, "construction logs that it found no device");
    check(driver->Startup() == 0, "Startup without a server returns 0");
    check(driver->Startup() == 0, "a second Startup without a server returns 0");
    const std::string errors = testing::internal::GetCapturedStderr();
    check(CountOf(errors, "StreamMix: cannot open the audio output: ") == 2,
          "each failed Startup says why on standard error");

    PrivateServer server;
    UseServer use(server.Address(), server.Dir());
    check(driver->Startup() == 1, "Startup succeeds once a server runs");
    check(SinkInputs().size() == 1, "the started driver has one stream on the server");
    check(driver->Shutdown() == 1, "Shutdown returns 1");
    check(SinkInputs().empty(), "Shutdown closes the stream");
    driver.reset();
    if (check.failures() != 0) std::fprintf(stderr, "standard error was:\n%s\n", errors.c_str());
    return check.failures();
}

// A server that dies while the driver plays: the driver stops its stream
// (no busy loop), reports the loss once, and stays usable. With
// `duringGrowth` the driver starts small, the audio thread is held inside
// the mix for longer than the stream's queue, and the server dies once the
// held callback has asked for a growth: the growth can no longer reopen.
int ServerKilled(bool duringGrowth) {
    Checks check;
    auto server = std::make_unique<PrivateServer>();
    auto use = std::make_unique<UseServer>(server->Address(), server->Dir());
    PlayingChannel sine(Sine(440.0, 0.5f, 44100));
    testsupport::ScriptedMusic* const music = sine.music;
    RtAudioDriver driver;
    if (!duringGrowth) driver.SetStartBuffers(RtAudioOutput::kMaxBuffers);  // never grows: the plain loss
    check(driver.Startup() == 1, "Startup on the private server");
    Sleep(300);

    testing::internal::CaptureStderr();
    if (duringGrowth) {
        const std::shared_ptr<const RtAudioOutput> output = driver.Output().lock();
        music->holdNextFillMs = 300;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!output->GrowthUnderWay() && std::chrono::steady_clock::now() < until) Sleep(1);
        check(output->GrowthUnderWay(), "a growth is under way when the server dies");
        server->Kill();
    } else {
        server->Kill();
    }
    Sleep(1000);  // the driver notices within a few buffers; a growth has ended
    const double cpuBefore = ProcessCpuSeconds();
    Sleep(1000);
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    check(driver.Startup() == 0, "Startup while the server is gone returns 0");
    const std::string errors = testing::internal::GetCapturedStderr();

    std::fprintf(stderr, "CPU used in the second after the loss: %.3f s\n", cpuUsed);
    check(cpuUsed < 0.3, "no busy loop once the device is lost");
    check(CountOf(errors, "StreamMix: audio output lost, stream stopped: ") == 1, "the loss is reported once");
    check(CountOf(errors, "StreamMix: cannot open the audio output: ") == 1, "the failed restart is reported");

    use.reset();
    server = std::make_unique<PrivateServer>();
    use = std::make_unique<UseServer>(server->Address(), server->Dir());
    driver.SetStartBuffers(RtAudioOutput::kMaxBuffers);  // never reopens while streams are counted
    check(driver.Startup() == 1, "Startup on a new server after the loss");
    check(SinkInputs().size() == 1, "the restarted driver has one stream");
    check(driver.Shutdown() == 1, "Shutdown after the restart");
    check(SinkInputs().empty(), "Shutdown closes the restarted stream");
    if (check.failures() != 0) std::fprintf(stderr, "standard error was:\n%s\n", errors.c_str());
    return check.failures();
}

}  // namespace

TEST(RtAudioDriverFailures, NoServerStartupFailsCleanlyAndALaterStartupSucceeds) { RunInChild(NoServerThenServer); }

TEST(RtAudioDriverFailures, ServerKilledWhilePlayingStopsTheStreamOnceAndStaysUsable) {
    RunInChild([] { return ServerKilled(false); });
}

TEST(RtAudioDriverFailures, ServerKilledDuringAGrowthIsReportedOnceAndTheDriverStaysUsable) {
    RunInChild([] { return ServerKilled(true); });
}

TEST(RtAudioDriverFailures, DeletingANullDriverDoesNothing) { StreamMix_DeleteRtAudioDriver(nullptr); }
