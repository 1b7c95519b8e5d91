// The whole display tick on the offscreen canvas, as the monitor's event loop
// runs it: what the tick draws, RedrawGadget, Flip, and the handling of the
// platform's messages that follows, where the canvas is repainted.
//   drawn  a playing track's tick: the left and right dots of 512 frames and
//          the markers of its mono frames, wrapping at the right edge
//   idle   a tick with nothing drawn (no track loaded)
// Last line: "canvas tick us: drawn=<d> idle=<i>", the mean time of one tick
// of each kind in microseconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Draw2D.h"
#include "GuiModule.h"
#include "PlainRun.h"
#include "TGadget.h"
#include "TraceDrawing.h"

namespace {

// The main window's canvas, made current, cleared and shown.
class ScopeWindow {
public:
    ScopeWindow() : scope_(testsupport::OpenScopeCanvas("bench")) {
        ClearScreen();
        Flip(-1);
        PollSystem();
    }
    ~ScopeWindow() {
        SetGraphics(nullptr);
        FreeGadget(scope_.window);
        PollSystem();
    }
    const Ref<TGadget>& Canvas() const { return scope_.canvas; }

private:
    testsupport::ScopeGadgets scope_;
};

void BM_CanvasTickDrawn(benchmark::State& state) {
    const ScopeWindow scope;
    float x = 0.0f;
    int32_t tick = 0;
    for (auto _ : state) x = testsupport::ShowTraceTick(scope.Canvas(), x, tick++);
}
BENCHMARK(BM_CanvasTickDrawn)->Unit(benchmark::kMicrosecond);

void BM_CanvasTickIdle(benchmark::State& state) {
    const ScopeWindow scope;
    for (auto _ : state) {
        RedrawGadget(scope.Canvas());
        Flip(0);
        PollSystem();
    }
}
BENCHMARK(BM_CanvasTickIdle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> microseconds;
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        microseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    });
    if (!ran) return 1;
    std::printf("canvas tick us: drawn=%.1f idle=%.1f\n", microseconds["BM_CanvasTickDrawn"], microseconds["BM_CanvasTickIdle"]);
    return 0;
}
