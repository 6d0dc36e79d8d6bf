// Full scan of a 1,000,000-record instalment-like table: decode a date, a
// double and an alpha field of each record. Compared, in one run, with reading
// the file's bytes (the floor) and with the same scan through pxlib.
//   bench_px_scan [--records N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

extern "C" {
#include <paradox.h>
}

#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;

namespace {

// Builds a table of instalment-like records and times four ways of reading it: raw bytes, our
// records by number, our cursor, and pxlib. All four share gFile and gRecords, so main sets the
// record count first, then makes the file, then runs the benchmarks. The three decoding scans add
// up the same date, amount and text-length fields, so their work can be compared. RatioReporter
// keeps each time as it is reported, and main turns them into ratios.
uint32_t gRecords = 1000000;
fs::path gFile;

// Reuses a file left by an earlier run with the same record count, since the count is part of the
// name. After a change to the generated data or the fields, delete the old file, or the benchmarks
// go on reading the former contents.
void makeTable() {
  gFile = fs::temp_directory_path() / ("relcp-bench-parcelas-" + std::to_string(gRecords) + ".db");
  if (fs::exists(gFile)) return;
  std::vector<std::vector<Value>> rows;
  rows.reserve(gRecords);
  const char* desc[] = {"Aluguel da loja", "Distribuidora Farmacêutica Sul", "Energia elétrica", "Água e esgoto",
                        "Laboratório Medley", "Folha de pagamento"};
  // Record i = 7 is account 3, instalment 2, due 08/01/2020, worth 10.07 and paid on 12/01/2020,
  // four days after it was due. Records with i divisible by 4 have no payment date and a paid
  // amount of 0.
  for (uint32_t i = 0; i < gRecords; ++i)
    rows.push_back({Value::integer(int64_t(i / 3) + 1), Value::integer(int64_t(i % 3) + 1),
                    Value::date(px::paradoxDayFromCivil(2020, 1, 1) + int64_t(i % 2500)),
                    Value::number(10.0 + (i % 100000) / 100.0), Value::text(desc[i % 6]),
                    i % 4 ? Value::date(px::paradoxDayFromCivil(2020, 1, 5) + int64_t(i % 2500)) : Value::null(),
                    Value::number(i % 4 ? 10.0 : 0.0), Value::text(i % 2 ? "S" : "N")});
  px::CreateOptions opt;
  // The scans address fields by position: 2 is the due date, 3 the amount, 4 the description. A
  // field inserted before them shifts all three scans, and the values in each row above must keep
  // this same order.
  px::PxTable::create(gFile,
                      {{"CodigoCPR", FieldType::Long, 4},
                       {"Parcela", FieldType::Short, 2},
                       {"DataVencim", FieldType::Date, 4},
                       {"Valor", FieldType::Number, 8},
                       {"Descricao", FieldType::Alpha, 60},
                       {"DataPagto", FieldType::Date, 4},
                       {"ValorPago", FieldType::Number, 8},
                       {"QAut", FieldType::Alpha, 1}},
                      opt, rows);
}

void BM_ReadFileBytes(benchmark::State& st) {
  std::vector<char> buf(1 << 20);
  for (auto _ : st) {
    int fd = ::open(gFile.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t n;
    // read() gives 0 at the end of the file and a negative number on error; either ends the loop.
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
      total += size_t(n);
      benchmark::DoNotOptimize(buf.data());
    }
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  // Counts records even though only bytes were read, so that items per second can be set beside
  // the scans.
  st.SetItemsProcessed(int64_t(st.iterations()) * gRecords);
}

void BM_OurScan(benchmark::State& st) {
  for (auto _ : st) {
    auto t = px::PxTable::open(gFile, px::OpenMode::ReadOnly);
    int64_t days = 0;
    double sum = 0;
    size_t chars = 0;
    // Declared outside the loop so that the string's storage can be reused from record to record.
    std::string text;
    for (uint32_t r = 0, n = t->recordCount(); r < n; ++r) {
      const px::Record rec = t->record(r);
      days += rec.date(2);
      sum += rec.number(3);
      rec.text(4, text);
      chars += text.size();
    }
    // The totals are handed to the library so that the compiler cannot drop the decoding as unused
    // work.
    benchmark::DoNotOptimize(days);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * gRecords);
}

// The same through a cursor, the engine's path for full scans.
void BM_OurInPlaceScan(benchmark::State& st) {
  for (auto _ : st) {
    auto t = px::PxTable::open(gFile, px::OpenMode::ReadOnly);
    int64_t days = 0;
    double sum = 0;
    size_t chars = 0;
    std::string text;
    px::Cursor c = t->cursor();
    // On an empty table valid() is false straight after the seek, and the body does not run.
    for (c.seekToFirst(); c.valid(); c.next()) {
      const px::Record v = c.record();
      days += v.date(2);
      sum += v.number(3);
      v.text(4, text);
      chars += text.size();
    }
    benchmark::DoNotOptimize(days);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * gRecords);
}

void BM_PxlibScan(benchmark::State& st) {
  for (auto _ : st) {
    pxdoc_t* doc = PX_new();
    PX_open_file(doc, gFile.c_str());
    // Asks pxlib to recode text to UTF-8, so its time includes that conversion.
    PX_set_targetencoding(doc, "UTF-8");
    const int n = PX_get_num_records(doc);
    int64_t days = 0;
    double sum = 0;
    size_t chars = 0;
    const int nf = PX_get_num_fields(doc);
    for (int r = 0; r < n; ++r) {
      // pxlib hands back an allocated value for every field, not just the three summed here;
      // allocating and freeing them is part of what this scan costs.
      pxval_t** v = PX_retrieve_record(doc, r);
      if (!v) continue;
      days += v[2]->value.lval;
      sum += v[3]->value.dval;
      if (!v[4]->isnull) chars += size_t(v[4]->value.str.len);
      for (int i = 0; i < nf; ++i) {
        // Inner blocks go first: the string, then the value pointing to it, then, after the loop,
        // the array of values. Null fields have no string to free.
        if ((v[i]->type == pxfAlpha || v[i]->type == pxfBCD) && !v[i]->isnull) doc->free(doc, v[i]->value.str.val);
        doc->free(doc, v[i]);
      }
      doc->free(doc, v);
    }
    PX_close(doc);
    PX_delete(doc);
    benchmark::DoNotOptimize(days);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * gRecords);
}

// MinTime becomes part of the reported name, "/min_time:1.000", and main looks the times up by
// that full name. Changing the time or a function's name here means changing the keys there.
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurInPlaceScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PxlibScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time so that the ratios come out of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Times are in each benchmark's own unit, milliseconds for all four registered here.
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only iteration runs are kept; aggregates such as a mean or median over repetitions are
    // passed over. With repetitions, the last one stays.
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    // The base class still prints the usual console table.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--records") == 0) {
      gRecords = uint32_t(std::stoul(argv[i + 1]));
      // Removes the option and its value before the library parses the flags. The shift includes
      // the null after the last argument: with "prog --records 500 --x", --x moves to position 1,
      // the null to position 2, and argc becomes 2.
      for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  // Has to come after the option is read, because both the file's name and its size depend on
  // gRecords.
  makeTable();
  std::printf("tabela: %s, %u registros, %.1f MB\n", gFile.c_str(), gRecords, fs::file_size(gFile) / 1e6);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // A benchmark left out by a filter gives 0 here, and the tests below then skip the ratios that
  // need it.
  const double floor = rep.ms["BM_ReadFileBytes/min_time:1.000"], perRecord = rep.ms["BM_OurScan/min_time:1.000"],
               inPlace = rep.ms["BM_OurInPlaceScan/min_time:1.000"], pxlib = rep.ms["BM_PxlibScan/min_time:1.000"];
  if (floor > 0 && perRecord > 0 && inPlace > 0)
    std::printf("\nour scan / file bytes = %.2fx in place, %.2fx record by record   (goal <= 3x)\n", inPlace / floor,
                perRecord / floor);
  // Turned the other way round from the ratio above, so larger is better: 600 ms for pxlib against
  // 100 ms for ours prints 6.00x.
  if (pxlib > 0 && inPlace > 0 && perRecord > 0)
    std::printf("pxlib scan / our scan = %.2fx in place, %.2fx record by record   (goal >= 5x)\n", pxlib / inPlace,
                pxlib / perRecord);
  return 0;
}
