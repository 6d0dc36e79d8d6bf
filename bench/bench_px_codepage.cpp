// Text fields decoded from their code page, as the row loop of a report does
// it: a field of a single-byte code page (1252) and of a double-byte one
// (936), plain ASCII, mixed, and holding bytes that make no character.
// Compared with copying the bytes (the floor).
//   bench_px_codepage [benchmark flags]
#include <benchmark/benchmark.h>

#include <string>

#include "paradox/Codepage.h"

namespace {

struct Field {
  unsigned cp;
  const char* bytes;
};

// By benchmark argument.
const Field kFields[] = {
    {1252, "Distribuidora Farmaceutica Sul"},
    {1252, "Distribuidora Farmac\xEAutica S\xE3o Jo\xE3o"},
    {936, "Distribuidora Farmaceutica Sul"},
    {936, "NF 12345 \xD6\xD0\xCE\xC4\xD2\xA9\xB7\xBF \xB1\xB1\xBE\xA9"},
    {936, "Farm\xE1" "cia S\xE3o Jo\xE3o \xFF\xA1\x40"},
};

void BM_CopyBytes(benchmark::State& state) {
  const std::string in = kFields[state.range(0)].bytes;
  std::string out;
  for (auto _ : state) {
    out.assign(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Decode(benchmark::State& state) {
  const Field& f = kFields[state.range(0)];
  const auto cp = px::Codepage::get(f.cp);
  const std::string in = f.bytes;
  std::string out;
  for (auto _ : state) {
    cp->decodeInto(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::to_string(f.cp));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

}  // namespace

BENCHMARK(BM_CopyBytes)->DenseRange(0, 4);
BENCHMARK(BM_Decode)->DenseRange(0, 4);
BENCHMARK_MAIN();
