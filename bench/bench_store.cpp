// Table components on a 1,000,000-record instalments file: opening it with
// the due-date index selected (sorting, and from the index cache), an exact
// key lookup, a nearest-key positioning, and a builder's walk of one month.
//   bench_store [--records N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "calendar/Calendar.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/DateFormat.h"
#include "store/Engine.h"
#include "store/Table.h"

namespace {

using px::Value;

uint32_t gRecords = 1000000;
QString gSuite;
// Due dates run from this day for kDays days. 2024 is a leap year, so offset 729 falls on 30
// December 2025 and the data never reaches 2026.
const QDate kFirst(2024, 1, 1);
constexpr int kDays = 730;

// The instalments file of the suite's layout, in key order; due dates spread
// over two years in no particular order, a fifth of them paid.
void makeSuite() {
  // The record count is part of the folder name, so runs with different --records values never
  // read each other's file.
  gSuite = QDir::tempPath() + "/relcp-bench-store-4k-" + QString::number(gRecords);
  const QString file = gSuite + "/DADOS/Parcelas.DB";
  // Only existence is checked, so a file left by an earlier run is used as it stands. After a
  // change to the rows or options below, delete the folder or change its name, or the old data
  // goes on being measured.
  if (QFile::exists(file)) return;
  QDir().mkpath(gSuite + "/DADOS");
  const data::TableLayout& l = *data::layoutOf("Parcelas.DB");
  // Finds a field's position by its name in the layout, and aborts if the layout has no such field
  // rather than filling another column.
  auto col = [&](const char* n) {
    for (size_t k = 0; k < l.fields.size(); ++k)
      if (l.fields[k].name == n) return k;
    std::abort();
  };
  const size_t cCodigo = col("CodigoParc"), cCpr = col("CodigoCPR"), cNum = col("NumParcela"),
               cValor = col("ValorParcela"), cVenc = col("DataVencim"), cPagto = col("DataPagto"),
               cMeio = col("Meio"), cCta = col("CodigoCta");
  // The fixed seed gives the same rows on each machine. Every draw shifts the ones after it, so
  // adding or reordering g() calls changes all the data.
  std::mt19937 g(42);
  const int64_t first = px::paradoxDayFromCivil(kFirst.year(), 1, 1);
  std::vector<std::vector<Value>> rows(gRecords);
  for (uint32_t i = 0; i < gRecords; ++i) {
    std::vector<Value>& r = rows[i];
    r.resize(l.fields.size());
    const int64_t due = first + int64_t(g() % kDays);
    // Codes run from 1 to gRecords without gaps, which BM_FindKeyExact counts on. Instalments come
    // in pairs: i = 5 gives code 6, CodigoCPR 3 and NumParcela 2.
    r[cCodigo] = Value::integer(int64_t(i) + 1);
    r[cCpr] = Value::integer(int64_t(i / 2) + 1);
    r[cNum] = Value::integer(int64_t(i % 2) + 1);
    r[cValor] = Value::number(double(g() % 1000000) / 100);
    r[cVenc] = Value::date(due);
    if (g() % 5 == 0) r[cPagto] = Value::date(due - 1);
    r[cMeio] = Value::text(i % 3 ? "Boleto" : "Cheque");
    r[cCta] = Value::text("BB-12345");
  }
  px::CreateOptions opt;
  opt.keyFieldCount = 1;
  opt.blockSize = 4096;  // the suite's usual block size
  px::PxTable::create(os::fsPath(file), l.fields, opt, rows);
}

// Engine and table for one benchmark. The table is built on a reference to the engine, so engine
// is declared first and destroyed last. The cache choice and the index registration come before
// any open.
struct Env {
  std::unique_ptr<store::Engine> engine;
  std::unique_ptr<store::Table> parc;
  explicit Env(bool cache) {
    engine = std::make_unique<store::Engine>(gSuite);
    if (!cache) engine->setIndexCacheDir(QString());
    data::registerIndexes(*engine);
    parc = std::make_unique<store::Table>(*engine, "Parc");
    parc->setDatabaseName(data::kAliasDados);
    parc->setTableName("Parcelas.DB");
    parc->setReadOnly(true);
  }
};

void BM_OpenWithIndexCold(benchmark::State& state) {
  Env env(false);
  for (auto _ : state) {
    // The index name is set while the table is closed, and each pass ends with close(), so every
    // open starts from the same state.
    env.parc->setIndexName("DataVenc");
    env.parc->open();
    benchmark::DoNotOptimize(env.parc->recordCount());
    env.parc->close();
  }
  state.counters["records"] = gRecords;
}
// Iterations(5) fixes the number of passes instead of letting the library choose it from the
// running time.
BENCHMARK(BM_OpenWithIndexCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenWithIndexCached(benchmark::State& state) {
  Env env(true);
  env.parc->setIndexName("DataVenc");
  env.parc->open();  // makes the cache entry
  env.parc->close();
  for (auto _ : state) {
    env.parc->open();
    benchmark::DoNotOptimize(env.parc->recordCount());
    env.parc->close();
  }
}
BENCHMARK(BM_OpenWithIndexCached)->Unit(benchmark::kMillisecond)->Iterations(10);

// No index name is set here, so the table opens in key order. That gives the base cost to compare
// the two DataVenc openings with.
void BM_OpenPrimary(benchmark::State& state) {
  Env env(false);
  for (auto _ : state) {
    env.parc->open();
    benchmark::DoNotOptimize(env.parc->recordCount());
    env.parc->close();
  }
}
BENCHMARK(BM_OpenPrimary)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FindKeyExact(benchmark::State& state) {
  Env env(true);
  env.parc->open();  // primary index: CodigoParc
  std::mt19937 g(7);
  int found = 0;
  for (auto _ : state) {
    // Keys are drawn from 1 to gRecords, all of them present in the file, so each pass should add
    // 1 to found.
    found += env.parc->findKey({int(g() % gRecords) + 1});
    benchmark::DoNotOptimize(env.parc->asFloat("ValorParcela"));
  }
  // One miss is enough to turn the result into an error, so the time of failed lookups is not
  // reported as a good one.
  if (found != int(state.iterations())) state.SkipWithError("key not found");
}
BENCHMARK(BM_FindKeyExact)->Unit(benchmark::kMicrosecond);

void BM_FindNearestDate(benchmark::State& state) {
  Env env(true);
  env.parc->setIndexName("DataVenc");
  env.parc->open();
  std::mt19937 g(7);
  const double first = calendar::dayNumber(kFirst);
  for (auto _ : state) {
    // Offsets go from 0 to 739 while due dates stop at 729, so about 1.4% of the searches ask for
    // a day past the last record. The eof() test below keeps those from reading a field.
    env.parc->findNearest({first + double(g() % (kDays + 10))});
    if (!env.parc->eof()) benchmark::DoNotOptimize(env.parc->asDateTime("DataVencim"));
  }
}
BENCHMARK(BM_FindNearestDate)->Unit(benchmark::kMicrosecond);

// What a listing builder does: position on the period start and walk a month.
void BM_WalkOneMonth(benchmark::State& state) {
  Env env(true);
  env.parc->setIndexName("DataVenc");
  env.parc->open();
  // Both ends belong to the period. With the default file, 31 of 730 days is about 42,500 rows a
  // walk.
  const double start = calendar::dayNumber(QDate(2025, 3, 1)), end = calendar::dayNumber(QDate(2025, 3, 31));
  size_t rows = 0;
  for (auto _ : state) {
    // Cleared on each pass, so the counter shows the rows of one walk and not their sum over all
    // passes.
    rows = 0;
    double sum = 0;
    for (env.parc->findNearest({start}); !env.parc->eof(); env.parc->next()) {
      // Stopping at the first later date is right only because DataVenc keeps the rows in due-date
      // order. In key order it would end the walk almost at once.
      if (env.parc->asDateTime("DataVencim") > end) break;
      sum += env.parc->asFloat("ValorParcela");
      benchmark::DoNotOptimize(env.parc->asString("DataPagto"));
      benchmark::DoNotOptimize(env.parc->asString("Meio"));
      benchmark::DoNotOptimize(env.parc->asInteger("CodigoCPR"));
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WalkOneMonth)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--records") == 0) {
      gRecords = uint32_t(std::stoul(argv[i + 1]));
      // Closes the gap left by the option and its value, the final null pointer included. With
      // argc 4 and the option at 1, argv[3] and argv[4] move to 1 and 2, and argc becomes 2.
      for (int k = i; k + 2 < argc + 1; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  // Needs the final gRecords, which sets both folder name and row count, and must come before the
  // benchmarks, whose Env opens gSuite.
  makeSuite();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
