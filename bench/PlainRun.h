#pragma once

// Runs the benchmarks named on the command line with a plain table (no
// colour codes), so that the summary line a program prints afterwards stands
// plain as the last line. `onRun`, when given, sees every run the table
// shows (iterations, or the aggregates of repeated benchmarks) that finished
// without an error, so the program can keep the figures its summary needs. False when the command line holds an
// unknown flag.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using BenchmarkRun = benchmark::BenchmarkReporter::Run;

inline bool RunBenchmarksPlain(int* argc, char** argv, std::function<void(const BenchmarkRun&)> onRun = {}) {
    class Reporter : public benchmark::ConsoleReporter {
    public:
        explicit Reporter(std::function<void(const BenchmarkRun&)> onRun)
            : ConsoleReporter(OO_Tabular), onRun_(std::move(onRun)) {}
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            if (!onRun_) return;
            for (const Run& run : runs) {
                if (!run.error_occurred) onRun_(run);
            }
        }

    private:
        std::function<void(const BenchmarkRun&)> onRun_;
    };

    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    Reporter reporter(std::move(onRun));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    return true;
}
