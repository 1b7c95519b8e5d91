// One display tick's drawing on the offscreen canvas: 1,024 SetColor + Plot
// pairs (the left and right dots of 512 frames), 50 marker triangles of three
// lines each, RedrawGadget and Flip. Last line: "canvas tick us: <t>", the
// mean time of one tick in microseconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Draw2D.h"
#include "GuiModule.h"
#include "TGadget.h"
#include "TGraphicsDriver.h"

namespace {

double tickMicroseconds = 0.0;

void DrawOneTick(float startX) {
    float x = startX;
    for (int frame = 0; frame < 512; ++frame) {
        const float left = static_cast<float>((frame * 37) % 200 - 100) / 100.0f;
        const float right = static_cast<float>((frame * 53) % 200 - 100) / 100.0f;
        SetColor(32, 104, 32);
        Plot(x, left * 100.0f + 120.0f);
        SetColor(32, 32, 104);
        Plot(x, right * 100.0f + 355.0f);
        x += 0.001f;
    }
    SetColor(230, 88, 99);
    for (int mark = 0; mark < 50; ++mark) {
        const float cx = static_cast<float>(20 * mark + 3), cy = static_cast<float>(120 + (mark * 7) % 100);
        const float ax = cx + 6, ay = cy, bx = cx - 5, by = cy + 4, qx = cx - 3, qy = cy - 6;
        DrawLine(ax, ay, qx, qy, 1);
        DrawLine(bx, by, ax, ay, 1);
        DrawLine(qx, qy, bx, by, 1);
    }
}

void BM_CanvasTick(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGuiDriverModule();
    SetGraphicsDriver(Direct3D7Driver2D(), kGraphicsBackBuffer);
    const Ref<TGadget> window = CreateWindow("bench", 48, 100, 1049, 585, nullptr, kWindowTitled);
    const Ref<TGadget> canvas = CreateCanvas(9, 6, 1024, 480, window, kCanvasPlain);
    SetGraphics(CanvasGraphics(canvas));
    ClearScreen();
    Flip(-1);
    PollSystem();

    float x = 0.0f;
    for (auto _ : state) {
        DrawOneTick(x);
        RedrawGadget(canvas);
        Flip(0);
        x = x >= 1023.0f ? 0.0f : x + 0.512f;
        // The repaint that the tick asked for happens in the event loop,
        // outside the tick.
        state.PauseTiming();
        PollSystem();
        state.ResumeTiming();
    }
    FreeGadget(window);
    PollSystem();
}
BENCHMARK(BM_CanvasTick)->Unit(benchmark::kMicrosecond);

// Without colours: a colour reset after the table would otherwise begin the
// summary line.
class TickReporter : public benchmark::ConsoleReporter {
public:
    TickReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) tickMicroseconds = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TickReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("canvas tick us: %.1f\n", tickMicroseconds);
    return 0;
}
