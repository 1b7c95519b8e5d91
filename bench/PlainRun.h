#pragma once

// Runs the benchmarks named on the command line with a plain table (no
// colour codes), so that the summary line a program prints afterwards stands
// plain as the last line. False when the command line holds an unknown flag.

#include <benchmark/benchmark.h>

#include <cstdio>

inline bool RunBenchmarksPlain(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    return true;
}
