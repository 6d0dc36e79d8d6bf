// Rendering a 10,000-row work table to PDF with a stock layout (grouped by
// means of payment, sums per group and grand total), the viewer's heaviest
// everyday job. Split into reading + grouping the table and the whole run.
//   bench_viewer [--rows N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>

#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "runner/ReportModel.h"
#include "reports/StockLayouts.h"
#include "render/Renderer.h"

namespace {

int gRows = 10000;
// Created by makeSuite and deleted at the end of main, which removes the folder with the table,
// the layouts and the PDF.
QTemporaryDir* gDir = nullptr;
// Filled once by makeSuite and then only read, so all the benchmarks work on the same table,
// layout and period.
runner::RunRequest gReq;

void makeSuite() {
  using px::FieldDef;
  using px::FieldType;
  using px::Value;
  gDir = new QTemporaryDir;
  reports::installStockLayouts(gDir->filePath("rpt"));
  // The append below gives its values by position, so a field added or moved here needs the same
  // change there.
  const std::vector<FieldDef> fields = {
      {"DataVenc", FieldType::Date, 4},     {"Valor", FieldType::Number, 8},       {"Descricao", FieldType::Alpha, 60},
      {"CliFor", FieldType::Alpha, 60},     {"Parcela", FieldType::Alpha, 12},     {"ValorPago", FieldType::Number, 8},
      {"DataPagto", FieldType::Date, 4},    {"Saldo", FieldType::Number, 8},       {"Meio", FieldType::Alpha, 15},
      {"NumCta", FieldType::Alpha, 15},     {"NumDocumento", FieldType::Alpha, 12}, {"Observacao", FieldType::Alpha, 17},
      {"Natureza", FieldType::Alpha, 1}};
  const QString table = gDir->filePath("TABCPR.db");
  auto t = px::PxTable::create(os::fsPath(table), fields);
  const char* meio[] = {"Boleto", "Cheque", "Dinheiro", "Depósito", "Cartão"};
  const char* desc[] = {"Aluguel da loja", "Distribuidora Farmacêutica Sul", "Energia elétrica", "Água e esgoto",
                        "Laboratório de genéricos", "Folha de pagamento"};
  double saldo = 0;
  for (int i = 0; i < gRows; ++i) {
    // Values climb from 10.0 to 509.9 in steps of 0.1 and start again after 5000 rows.
    const double v = 10.0 + (i % 5000) / 10.0;
    saldo += v;
    // Each column repeats with its own period, so the fields vary independently of one another.
    // Row i = 7 is due on 8 January 2026, is worth 10.7, and has Parcela "2/3", Meio "Dinheiro"
    // and NumDocumento "100007".
    t->append({Value::date(px::paradoxDayFromCivil(2026, 1, 1) + i % 365), Value::number(v), Value::text(desc[i % 6]),
               Value::text("Fornecedor " + std::to_string(i % 700)), Value::text(std::to_string(i % 3 + 1) + "/3"),
               Value::number(0), Value::null(), Value::number(saldo), Value::text(meio[i % 5]),
               Value::text("00" + std::to_string(i % 4) + "-1"), Value::text(std::to_string(100000 + i)), Value::null(),
               Value::null()});
  }
  gReq.tablePath = table;
  gReq.layoutPath = QDir(gDir->filePath("rpt")).filePath("RelCP.rpt");
  gReq.periodStart = 46023;  // 01/01/2026
  // 364 days after the start, 31 December 2026. The row dates use offsets 0 to 364, so every row
  // falls inside the period.
  gReq.periodEnd = 46387;
}

void BM_ReadAndGroup(benchmark::State& state) {
  for (auto _ : state) {
    // The model is a local of the loop body, so freeing it is part of the time measured.
    runner::ReportModel m = runner::loadReport(gReq);
    benchmark::DoNotOptimize(m.lines.size());
  }
  state.counters["rows"] = gRows;
}
BENCHMARK(BM_ReadAndGroup)->Unit(benchmark::kMillisecond);

void BM_RenderToPdf(benchmark::State& state) {
  const QString pdf = gDir->filePath("out.pdf");
  int pages = 0;
  // Each pass writes to the same path. The page count and the file size reported below are
  // therefore those of the last pass, not totals.
  for (auto _ : state) pages = render::renderToPdf(gReq, pdf);
  state.counters["rows"] = gRows;
  state.counters["pages"] = pages;
  state.counters["pdf_kB"] = QFileInfo(pdf).size() / 1024.0;
}
BENCHMARK(BM_RenderToPdf)->Unit(benchmark::kMillisecond);

// What the viewer does before its first page is on screen: read the table,
// lay every line out on pages and draw the first one.
void BM_FirstPage(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) {
    const runner::ReportModel m = runner::loadReport(gReq);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The writer is declared after the buffer it writes to, so it is destroyed first and can still
    // finish the PDF into an open device. Keeping the output in memory leaves the disk out of the
    // time.
    QPdfWriter writer(&out);
    writer.setResolution(300);
    pages = render::renderToDevice(m, writer, {}, 1);
  }
  state.counters["rows"] = gRows;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rows") == 0) {
      gRows = std::atoi(argv[i + 1]);
      // Moves the arguments after the value down over the option, so the benchmark library does
      // not see it. With argc 5 and the option at 1, two pointers move and argc becomes 3.
      std::memmove(argv + i, argv + i + 2, sizeof(char*) * (argc - i - 2));
      argc -= 2;
      break;
    }
  // Qt reads the platform name while QApplication is being built, so it has to be set before that.
  // A platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  makeSuite();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes after the last benchmark, since they all read from this folder.
  delete gDir;
  return 0;
}
