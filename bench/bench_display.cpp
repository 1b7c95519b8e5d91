// One display tick of the stereo monitor on the offscreen canvas, as the
// 60 Hz timer runs it with a track present: DrawSignalDots, DrawZodiMarks,
// RedrawGadget and Flip, for a stereo block (no frame marked) and a mono
// block (all 512 frames marked). No audio driver runs, so the capture
// request serves nothing and SampleBuffer keeps the block written here. Last
// line: "display tick us: stereo=<s> mono=<m>", mean microseconds per tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "AppGlobals.h"
#include "DisplayTick.h"
#include "Draw2D.h"
#include "GuiModule.h"
#include "NewArray.h"
#include "PlainRun.h"
#include "StandInAudioDriver.h"
#include "TraceDrawing.h"

namespace {

enum Block { kStereo, kMono };
double tickMicroseconds[2] = {0.0, 0.0};

// The main window's canvas, the display's buffers and a track channel, as
// start-up leaves them; made once.
void SetUpDisplay() {
    if (ScopeCanvas) return;
    const testsupport::ScopeGadgets scope = testsupport::OpenScopeCanvas("bench");
    mywin = scope.window;
    ScopeCanvas = scope.canvas;
    SampleBuffer = NewArray<float>(2048);
    PolyX = NewArray<int32_t>(360);
    PolyY = NewArray<int32_t>(360);
    TrackChannel = NewObject<testsupport::NullChannel>();  // the display only asks whether there is one
    PollSystem();
}

// 1,024 frames of a 440 Hz tone at 44,100 Hz: the same on both sides for
// the mono block, a different phase on the right for the stereo one.
void WriteBlock(Block block) {
    for (int k = 0; k < 1024; ++k) {
        const double phase = 2 * M_PI * 440.0 * (k + 1) / 44100.0;
        SampleBuffer[2 * k] = static_cast<float>(0.8 * std::sin(phase));
        SampleBuffer[2 * k + 1] = static_cast<float>(block == kMono ? 0.8 * std::sin(phase) : 0.8 * std::cos(phase));
    }
}

void BM_DisplayTick(benchmark::State& state) {
    const auto block = static_cast<Block>(state.range(0));
    SetUpDisplay();
    WriteBlock(block);
    PlotX = 0.0f;
    ClearScreen();
    Flip(-1);
    for (auto _ : state) {
        DisplayTick();
        // The repaint that the tick asked for happens in the event loop,
        // outside the tick.
        state.PauseTiming();
        PollSystem();
        state.ResumeTiming();
    }
    state.SetLabel(block == kMono ? "mono" : "stereo");
}
BENCHMARK(BM_DisplayTick)->Arg(kStereo)->Arg(kMono)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const bool ran = RunBenchmarksPlain(&argc, argv, [](const BenchmarkRun& run) {
        tickMicroseconds[run.run_name.args == "1" ? kMono : kStereo] = run.GetAdjustedRealTime();
    });
    if (!ran) return 1;
    std::printf("display tick us: stereo=%.1f mono=%.1f\n", tickMicroseconds[kStereo], tickMicroseconds[kMono]);
    return 0;
}
