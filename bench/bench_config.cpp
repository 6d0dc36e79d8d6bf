// Reading the engine's configuration: the time grows with the number of alias
// sections, not with its square (50,000 sections used to take 25 s).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "store/Engine.h"

static void BM_LoadConfigAliases(benchmark::State& state) {
  QTemporaryDir dir;
  QByteArray cfg;
  for (int64_t i = 0; i < state.range(0); ++i)
    cfg += "[ALIAS ALIAS" + QByteArray::number(qint64(i)) + "]\nTYPE=STANDARD\nPATH=C:\\ZEDUZIRI\\A" +
           QByteArray::number(qint64(i)) + "\n";
  QFile f(dir.filePath("relcp-engine.cfg"));
  f.open(QIODevice::WriteOnly);
  f.write(cfg);
  f.close();
  for (auto _ : state) {
    store::Engine engine(dir.path());
    benchmark::DoNotOptimize(engine.resolveDatabase("ALIAS0"));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadConfigAliases)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
