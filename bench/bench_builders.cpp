// The payables-due listing (code 1) over a large instalments file: its cost
// must follow the instalments of the period, not the size of the file. Two
// suites, 1,000,000 and 100,000 instalments, the same ten-day period holding
// 10,000 of them in each; beside them, SQLite doing the same selection, join
// and insert on the same data with the same indexes.
//
//   bench_builders [--benchmark_...]   (RELCP_BENCH_DIR: where the suites go)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "calendar/Calendar.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/Clock.h"
#include "helpers/RecordingSink.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "runner/Report.h"
#include "store/Engine.h"
#include "reports/Catalog.h"

namespace {

// Generates one suite per file size, on disk and in SQLite, and times the same ten-day listing
// over both. suite() builds a suite the first time a benchmark asks for it and does one untimed
// warm-up run, so the timed loops meet neither generation nor the first index build. Each
// benchmark hands its own stopwatch total to record(), which leaves a mean in means(); main reads
// those means once the benchmarks have run and prints the comparison. The suites live in a static
// map until the process exits, when their databases are closed and their directories removed.
constexpr int kPerDay = 1000;        // instalments due on each day
constexpr int kPeriodDays = 10;      // the period holds 10,000
constexpr int kPayables = 2000;
const QDate kFirstDay(2020, 1, 1);
// Later than any date generated here: the larger file spans 1,000 days from 01/01/2020 and so ends
// in September 2022. Instalments paid the day after they fall due are therefore always paid before
// this day.
const QDate kToday(2026, 6, 15);

// Reports success without starting anything, so a timed run covers the builder and not a report
// program.
struct NullLauncher : runner::ReportLauncher {
  bool launch(const runner::RunRequest&) override { return true; }
};


// One generated suite: the files and the SQLite copy of the same data.
struct BigSuite {
  int instalments = 0;
  QString dir;
  QDate periodStart, periodEnd;
  // Owns the directory under `dir`; deleting the suite deletes the files.
  std::unique_ptr<QTemporaryDir> tmp;
  sqlite3* db = nullptr;
  double firstRunMs = 0;   // the first report on a fresh suite (index built)
  double writeMs = 0;

  // The body runs before the members are destroyed, so the database is closed before `tmp` removes
  // the directory it lives in.
  ~BigSuite() {
    if (db) sqlite3_close(db);
  }
};

// Runs one or more statements separated by semicolons and throws on the first failure. The message
// is copied into a std::string before sqlite3_free, since the throw comes after the buffer is
// gone.
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(m);
  }
}

// Puts named values into the layout's field order, which is the order the records need. A field
// missing from `v` becomes null; a name in `v` that matches no field exactly is dropped without
// notice, so a misspelt name shows up as a null column.
std::vector<px::Value> row(const data::TableLayout& l, const std::map<std::string, px::Value>& v) {
  std::vector<px::Value> r;
  for (const px::FieldDef& f : l.fields) {
    auto it = v.find(f.name);
    r.push_back(it == v.end() ? px::Value::null() : it->second);
  }
  return r;
}

// Writes the Paradox files and the SQLite tables from the same loop variables, so that both sides
// hold equal data. `instalments` must be at least kPerDay, or the range of days to draw from would
// be empty.
std::unique_ptr<BigSuite> makeSuite(int instalments) {
  auto s = std::make_unique<BigSuite>();
  s->instalments = instalments;
  const QString base = qEnvironmentVariable("RELCP_BENCH_DIR");
  s->tmp = std::make_unique<QTemporaryDir>(base.isEmpty() ? QDir::tempPath() + "/relcp-bench-XXXXXX"
                                                          : base + "/relcp-bench-XXXXXX");
  s->dir = s->tmp->path();
  QDir(s->dir).mkpath("DADOS");
  QDir(s->dir).mkpath("rpt");
  const QString dataDir = s->dir + "/DADOS/";
  // 100,000 instalments give 100 days and 1,000,000 give 1,000, so the density per day, and with
  // it the work in the period, stays equal between suites.
  const int days = instalments / kPerDay;
  // The period sits in the middle of the file's dates.
  s->periodStart = kFirstDay.addDays(days / 2);
  // Both ends belong to the period, hence the minus one: with 100 days it starts on day 50,
  // 20/02/2020, and ends on 29/02/2020.
  s->periodEnd = s->periodStart.addDays(kPeriodDays - 1);

  const auto t0 = std::chrono::steady_clock::now();
  // A fixed seed repeats the same data from run to run. The distributions used below are not fixed
  // by the C++ standard, so another standard library may draw other rows.
  std::mt19937 rng(42);
  const QStringList forms = {"À vista", "30/60", "30/60/90", "Boleto", "Cheque pré", "Cartão", "Carnê 10x", "Pix"};

  sqlite3_open((s->dir + "/same.sqlite").toUtf8().constData(), &s->db);
  // With WAL and synchronous=NORMAL, SQLite does not sync the disk at every commit, which keeps
  // that wait out of most of runSqlite's commits.
  exec(s->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // Dates are kept as integer day numbers, the same ones written to the Paradox files. The indexes
  // exist before the rows, so they are maintained during the inserts.
  exec(s->db,
       "CREATE TABLE contaspr(codigocpr INTEGER PRIMARY KEY, natureza TEXT, nomeclifor TEXT, descricao TEXT,"
       " condpagto TEXT, observacao TEXT);"
       "CREATE TABLE formaspg(codigofp INTEGER PRIMARY KEY, descricao TEXT, qdeparcelas INTEGER);"
       "CREATE INDEX formaspg_descricao ON formaspg(descricao);"
       "CREATE TABLE parcelas(codigoparc INTEGER PRIMARY KEY, codigocpr INTEGER, numparcela INTEGER,"
       " valorparcela REAL, datavencim INTEGER, valorpago REAL, datapagto INTEGER, codigocta TEXT,"
       " numdocumento INTEGER, meio TEXT, qaut TEXT);"
       "CREATE INDEX parcelas_datavenc ON parcelas(datavencim);"
       "CREATE INDEX parcelas_datapagto ON parcelas(datapagto);"
       "CREATE TABLE tabcpr(datavenc INTEGER, valor REAL, descricao TEXT, clifor TEXT, parcela TEXT,"
       " valorpago REAL, datapagto TEXT, saldo REAL, meio TEXT, numcta TEXT, numdocumento TEXT);");
  // One transaction around all the inserts; without it each row would be a commit of its own. It
  // ends only after the last instalment.
  exec(s->db, "BEGIN");

  // FormasPg
  {
    const data::TableLayout* l = data::layoutOf("FormasPg.db");
    std::vector<std::vector<px::Value>> recs;
    sqlite3_stmt* st;
    sqlite3_prepare_v2(s->db, "INSERT INTO formaspg VALUES(?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < forms.size(); ++i) {
      // The count cycles 1, 2, 3, 4 and is not read from the name: "30/60/90" is at index 2 and
      // gets 3, "Boleto" at index 3 gets 4.
      recs.push_back(row(*l, {{"CodigoFP", px::Value::integer(i + 1)},
                              {"Descricao", px::Value::text(forms[i].toStdString())},
                              {"QdeParcelas", px::Value::integer(i % 4 + 1)}}));
      sqlite3_bind_int(st, 1, i + 1);
      // SQLITE_TRANSIENT makes SQLite copy the text at once. The bytes come from a temporary that
      // is gone when this statement ends, before the step reads them.
      sqlite3_bind_text(st, 2, forms[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 3, i % 4 + 1);
      sqlite3_step(st);
      // A stepped statement must be reset before it can take new bindings for the next row.
      sqlite3_reset(st);
    }
    // Every statement has to be finalized: sqlite3_close refuses to close a connection that still
    // has one.
    sqlite3_finalize(st);
    px::CreateOptions opt;
    opt.keyFieldCount = l->keyFields;
    px::PxTable::create(os::fsPath((dataDir + "FormasPg.db")), l->fields, opt, recs);
  }
  // ContasPR: one in ten is a receivable.
  {
    const data::TableLayout* l = data::layoutOf("ContasPR.db");
    std::vector<std::vector<px::Value>> recs;
    sqlite3_stmt* st;
    sqlite3_prepare_v2(s->db, "INSERT INTO contaspr VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 1; i <= kPayables; ++i) {
      const std::string nat = i % 10 == 0 ? "R" : "P";
      const std::string supplierName = "Fornecedor " + std::to_string(i);
      const std::string desc = "Despesa " + std::to_string(i % 40);
      // Taken from the same list that filled FormasPg, so the join on the description finds a
      // match for every account and loses no row.
      const std::string cond = forms[i % forms.size()].toStdString();
      const std::string obs = "Observação da conta " + std::to_string(i);
      recs.push_back(row(*l, {{"CodigoCPR", px::Value::integer(i)}, {"Natureza", px::Value::text(nat)},
                              {"NomeCliFor", px::Value::text(supplierName)}, {"Descricao", px::Value::text(desc)},
                              {"CondPagto", px::Value::text(cond)}, {"Observacao", px::Value::text(obs)}}));
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, nat.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, supplierName.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, desc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 5, cond.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 6, obs.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    px::CreateOptions opt;
    opt.keyFieldCount = l->keyFields;
    px::PxTable::create(os::fsPath((dataDir + "ContasPR.db")), l->fields, opt, recs);
  }
  // Parcelas: kPerDay due each day, in no date order in the file; most unpaid.
  {
    const data::TableLayout* l = data::layoutOf("Parcelas.DB");
    std::vector<std::vector<px::Value>> recs;
    recs.reserve(size_t(instalments));
    sqlite3_stmt* st;
    sqlite3_prepare_v2(s->db, "INSERT INTO parcelas VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    // Amounts are drawn in whole cents, 1.00 to 5,000.00. Days are drawn independently for each
    // row, so kPerDay is the average for a day and not an exact count.
    std::uniform_int_distribution<int> day(0, days - 1), cpr(1, kPayables), cents(100, 500000);
    const std::string metas[] = {"Dinheiro", "Cheque", "Boleto", "Pix"};
    for (int i = 1; i <= instalments; ++i) {
      // Codes rise through the file while due dates jump about, so the rows of one period lie
      // scattered and reading them through the date index has to move around the file.
      const int64_t due = calendar::paradoxDay(kFirstDay) + day(rng);
      const int c = cpr(rng);
      const double valor = cents(rng) / 100.0;
      // One in four is paid, in full and one day after it was due. The same remainder picks the
      // means and the instalment number, so every paid row is a "Dinheiro" row with number 1.
      const bool paid = i % 4 == 0;
      const int64_t pagto = paid ? due + 1 : 0;
      const std::string cta = "CTA" + std::to_string(i % 7);
      const std::string& meio = metas[i % 4];
      recs.push_back(row(*l, {{"CodigoParc", px::Value::integer(i)}, {"CodigoCPR", px::Value::integer(c)},
                              {"NumParcela", px::Value::integer(i % 4 + 1)}, {"ValorParcela", px::Value::number(valor)},
                              {"DataVencim", px::Value::date(due)},
                              {"ValorPago", paid ? px::Value::number(valor) : px::Value::null()},
                              {"DataPagto", paid ? px::Value::date(pagto) : px::Value::null()},
                              {"CodigoCta", px::Value::text(cta)}, {"NumDocumento", px::Value::integer(i)},
                              {"Meio", px::Value::text(meio)}}));
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_int(st, 2, c);
      sqlite3_bind_int(st, 3, i % 4 + 1);
      sqlite3_bind_double(st, 4, valor);
      sqlite3_bind_int64(st, 5, due);
      if (paid) sqlite3_bind_double(st, 6, valor); else sqlite3_bind_null(st, 6);
      // Unpaid must be NULL and not 0: runSqlite keeps rows whose payment date is NULL or later
      // than today, and a 0 would fail both tests and drop the row.
      if (paid) sqlite3_bind_int64(st, 7, pagto); else sqlite3_bind_null(st, 7);
      sqlite3_bind_text(st, 8, cta.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 9, i);
      sqlite3_bind_text(st, 10, meio.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_null(st, 11);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    px::CreateOptions opt;
    opt.keyFieldCount = l->keyFields;
    px::PxTable::create(os::fsPath((dataDir + "Parcelas.DB")), l->fields, opt, recs);
  }
  exec(s->db, "COMMIT");
  // Created with fields and no records. TABCPR is the table whose records runCode1 counts as the
  // result of a run.
  px::PxTable::create(os::fsPath((dataDir + "TABCPR.db")), data::tabCprFields());
  px::PxTable::create(os::fsPath((dataDir + "DespCons.db")), data::despConsFields());
  px::PxTable::create(os::fsPath((dataDir + "Periodo.DB")), data::periodoFields());
  QFile layout(s->dir + "/rpt/RelCP.rpt");
  layout.open(QIODevice::WriteOnly);
  layout.write("stub\n");
  s->writeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return s;
}

// A function-local static, created on first use. It owns the suites, and references handed out by
// suite() stay valid as other sizes are added.
std::map<int, std::unique_ptr<BigSuite>>& suites() {
  static std::map<int, std::unique_ptr<BigSuite>> m;
  return m;
}

// Code 1 as the window runs it: a fresh engine and components each time, as
// a new program would have (the engine's index cache on disk stays).
size_t runCode1(BigSuite& s, int periodDays = kPeriodDays) {
  // The engine is declared before the tables that refer to it, so it is destroyed after them.
  store::Engine engine(s.dir);
  data::registerIndexes(engine);
  data::Form1Tables tables(engine);
  // The clock stands still at noon of kToday, so date tests made through it do not change with the
  // day the benchmark is run.
  os::FixedClock clock(QDateTime(kToday, QTime(12, 0)));
  testutil::RecordingSink sink;
  NullLauncher launcher;
  runner::TReport report(&launcher);
  report.ReportDir = s.dir + "/rpt";
  reports::ReportContext ctx{engine, tables, clock, sink, report, nullptr};
  ctx.reportCode = 1;
  // The context takes calendar::dayNumber, while the stored dates and runSqlite use
  // calendar::paradoxDay; do not swap one for the other without checking that they agree.
  ctx.periodStart = calendar::dayNumber(s.periodStart);
  ctx.periodEnd = calendar::dayNumber(s.periodStart.addDays(periodDays - 1));
  reports::MontaContasAPagar(ctx);
  // Reopens the work table to count what the builder wrote. This happens inside the interval the
  // callers time.
  return size_t(px::PxTable::open(os::fsPath((s.dir + "/DADOS/TABCPR.db")), px::OpenMode::ReadOnly)->recordCount());
}

// The same selection, join and insert in SQLite, in one transaction.
size_t runSqlite(BigSuite& s) {
  // INSERT has no column list, so the SELECT must follow tabcpr's column order; observacao lands
  // in descricao. INDEXED BY makes the prepare fail if the date index cannot be used, rather than
  // scan quietly. The window adds up amounts in output order: 10, 20, 5 give 10, 30, 35. Of some
  // 10,000 instalments in the period, a quarter are paid and a tenth of the rest are receivables,
  // leaving about 6,750 rows.
  static const char* sql =
      "INSERT INTO tabcpr SELECT p.datavencim, p.valorparcela, c.observacao, c.nomeclifor,"
      " p.numparcela || '/' || ifnull(f.qdeparcelas, ''), ifnull(p.valorpago, 0), p.datapagto,"
      " sum(p.valorparcela) OVER (ORDER BY p.datavencim, p.rowid ROWS UNBOUNDED PRECEDING),"
      " p.meio, p.codigocta, p.numdocumento"
      " FROM parcelas p INDEXED BY parcelas_datavenc"
      " JOIN contaspr c ON c.codigocpr = p.codigocpr AND c.natureza = 'P'"
      " JOIN formaspg f ON f.descricao = c.condpagto"
      " WHERE p.datavencim BETWEEN ?1 AND ?2 AND (p.datapagto IS NULL OR p.datapagto > ?3)"
      " ORDER BY p.datavencim, p.rowid";
  // The previous run's rows are deleted in the same transaction, so the table never accumulates
  // and the deletion is part of the measured cost.
  exec(s.db, "BEGIN; DELETE FROM tabcpr;");
  sqlite3_stmt* st;
  if (sqlite3_prepare_v2(s.db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(s.db));
  sqlite3_bind_int64(st, 1, calendar::paradoxDay(s.periodStart));
  sqlite3_bind_int64(st, 2, calendar::paradoxDay(s.periodEnd));
  sqlite3_bind_int64(st, 3, calendar::paradoxDay(kToday));
  // The INSERT returns no rows, so a single step carries out the whole selection, join and insert.
  sqlite3_step(st);
  sqlite3_finalize(st);
  exec(s.db, "COMMIT");
  sqlite3_stmt* cnt;
  sqlite3_prepare_v2(s.db, "SELECT count(*) FROM tabcpr", -1, &cnt, nullptr);
  sqlite3_step(cnt);
  const size_t n = size_t(sqlite3_column_int64(cnt, 0));
  sqlite3_finalize(cnt);
  return n;
}

// Benchmarks must call this before their timed loop, because the first call for a size generates
// all its data. That call also times one run of code 1 as firstRunMs, whichever benchmark happens
// to come first.
BigSuite& suite(int n) {
  auto& m = suites();
  auto it = m.find(n);
  if (it == m.end()) {
    it = m.emplace(n, makeSuite(n)).first;
    const auto t0 = std::chrono::steady_clock::now();
    runCode1(*it->second);
    it->second->firstRunMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  return *it->second;
}

// Keyed by kind and size, such as "relcp/100000". main looks the entries up by the same strings,
// so a key changed in a benchmark has to change there too.
std::map<std::string, double>& means() {
  static std::map<std::string, double> m;
  return m;
}

// Call it after the loop, when iterations() is the number of runs done: 120 ms over 4 iterations
// is 30 ms. The library may call a benchmark several times with growing counts; each call
// overwrites the mean, so the last one stays.
void record(benchmark::State& state, const std::string& name, double totalMs, size_t rows) {
  const double ms = totalMs / double(state.iterations());
  means()[name] = ms;
  state.counters["rows"] = double(rows);
  state.counters["ms_per_run"] = ms;
}

void BM_Code1(benchmark::State& state) {
  BigSuite& s = suite(int(state.range(0)));
  size_t rows = 0;
  double total = 0;
  for (auto _ : state) {
    // Timed by hand as well as by the library, because main needs the mean after the benchmarks
    // have finished.
    const auto t0 = std::chrono::steady_clock::now();
    rows = runCode1(s);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  record(state, "relcp/" + std::to_string(state.range(0)), total, rows);
  state.counters["first_run_ms"] = s.firstRunMs;
}

// Longer periods on the same file: the cost should grow with the rows.
void BM_Code1Rows(benchmark::State& state) {
  BigSuite& s = suite(int(state.range(0)));
  const int days = int(state.range(1));
  size_t rows = 0;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rows = runCode1(s, days);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  // The key holds the days and not the file size, which is enough while every registered case uses
  // the 100,000 suite; a second size would overwrite these entries.
  record(state, "rows/" + std::to_string(days), total, rows);
  means()["rowcount/" + std::to_string(days)] = double(rows);
}

void BM_Sqlite(benchmark::State& state) {
  BigSuite& s = suite(int(state.range(0)));
  size_t rows = 0;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rows = runSqlite(s);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  record(state, "sqlite/" + std::to_string(state.range(0)), total, rows);
}

// The part of a run that does not depend on the period: a fresh engine opening
// the instalments on their date index and positioning on the period start.
void BM_OpenParc(benchmark::State& state) {
  BigSuite& s = suite(int(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    store::Engine engine(s.dir);
    data::registerIndexes(engine);
    data::Form1Tables tables(engine);
    // The index is chosen before the table is opened, so the opening itself includes getting at
    // the date index.
    tables.Parc.setIndexName("DataVenc");
    tables.Parc.open();
    tables.Parc.findNearest({calendar::dayNumber(s.periodStart)});
    benchmark::DoNotOptimize(tables.Parc.eof());
    tables.Parc.close();
    // Stops before the tables and the engine are destroyed, so this mean leaves their teardown
    // out; the library's own time and runCode1's both include it.
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  record(state, "open/" + std::to_string(state.range(0)), total, 0);
}

BENCHMARK(BM_OpenParc)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Code1)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The 100,000 file has 100 days and the period starts on day 50, so 40 days end on day 89, still
// inside the data. Beyond 50 days the extra ones would be empty.
BENCHMARK(BM_Code1Rows)->Args({100000, 20})->Args({100000, 40})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& m = means();
  std::printf("\nSummary (ms per run of code 1, period of %d instalments):\n", kPerDay * kPeriodDays);
  for (int n : {100000, 1000000}) {
    auto it = suites().find(n);
    // A filter on the command line can leave a size without a suite; it is then left out of the
    // summary.
    if (it == suites().end()) continue;
    const std::string k = std::to_string(n);
    std::printf("  %8d instalments: relcp %8.2f ms (first run %8.2f ms; of a run, opening Parc on its index %8.2f ms)"
                "\n            sqlite %8.2f ms in one transaction\n",
                n, m["relcp/" + k], it->second->firstRunMs, m["open/" + k], m["sqlite/" + k]);
  }
  // The loop above may have created zero entries through operator[], so count() alone does not
  // show that a benchmark ran; the test for a positive mean keeps zero out of the divisor.
  if (m.count("relcp/100000") && m.count("relcp/1000000") && m["relcp/100000"] > 0)
    std::printf("  ratio 1,000,000 / 100,000: relcp %.2f   sqlite %.2f\n", m["relcp/1000000"] / m["relcp/100000"],
                m["sqlite/100000"] > 0 ? m["sqlite/1000000"] / m["sqlite/100000"] : 0.0);
  for (int days : {20, 40})
    if (m.count("rows/" + std::to_string(days)))
      std::printf("  100000 instalments, %d days (%.0f rows): relcp %8.2f ms\n", days,
                  m["rowcount/" + std::to_string(days)], m["rows/" + std::to_string(days)]);
  benchmark::Shutdown();
  return 0;
}
