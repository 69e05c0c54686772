// The main of every benchmark program: the benchmarks run in one game context for the whole
// program (a HeadlessHost inside a benchmark makes its own, nested in it).
#include "platform/core/GameContext.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    qg::GameContext context;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
