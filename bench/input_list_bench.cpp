// Reading a cluster run's list of inputs: a list of a hundred thousand files is read in one go
// before a run starts, so its cost must stay linear in its lines.
#include "tools/cli/InputList.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

static void BM_ParseInputList(benchmark::State& state)
{
    QByteArray text;
    for (int i = 0; i < state.range(0); ++i) text += "videos/clip_" + QByteArray::number(i) + ".mp4\n";
    for (auto _ : state) benchmark::DoNotOptimize(qv::cli::parseInputList(text, "/data"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseInputList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
