// A small suite of real tables in a temporary folder, written with our own
// table engine, and a report context over it with a fixed clock, a recording
// message sink, a recording viewer hand-off and a recording chart.
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "calendar/Calendar.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/Clock.h"
#include "helpers/RecordingSink.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "runner/Report.h"
#include "reports/StockLayouts.h"
#include "store/DateFormat.h"
#include "store/Engine.h"
#include "reports/Catalog.h"
#include "reports/ReportContext.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testutil {

// The month the report tests run in: today is mid-June, the period is June.
inline const QDate kToday(2026, 6, 15);
inline const QDate kStart(2026, 6, 1);
inline const QDate kEnd(2026, 6, 30);
inline QDate jun(int d) { return QDate(2026, 6, d); }

// An invalid date becomes 0 here, the "no date" of a report period, while date() below turns it
// into a null field.
inline double dayNumber(QDate d) { return d.isValid() ? calendar::dayNumber(d) : 0; }
inline px::Value date(const QDate& d) { return d.isValid() ? px::Value::date(calendar::paradoxDay(d)) : px::Value::null(); }
// An empty text is stored as null, so a test cannot tell the two apart in the tables.
inline px::Value text(const QString& s) { return s.isEmpty() ? px::Value::null() : px::Value::text(s.toStdString()); }
inline px::Value num(std::optional<double> v) { return v ? px::Value::number(*v) : px::Value::null(); }
inline px::Value integer(std::optional<int> v) { return v ? px::Value::integer(*v) : px::Value::null(); }

// A row of ContasPR.db; an instalment refers to it by codigo.
struct Payable {
  int codigo{};
  QString natureza = "P";
  QString nome{};
  QString descricao{};
  QString condPagto{};
  QString observacao{};
};

// A row of Parcelas.DB, whose own code write() assigns. An unset optional or an invalid date
// leaves its field null, which differs from a value of 0.
struct Instalment {
  int cpr{};
  int num = 1;
  std::optional<double> valor{};
  QDate vencim{};
  std::optional<double> pago{};
  QDate pagto{};
  QString meio{};
  QString cta{};
  std::optional<int> doc{};
  QString qaut{};
};

// A row of FormasPg.db; its code too comes from its place in the vector.
struct Form {
  QString descricao{};
  std::optional<int> qde{};
};

struct Transfer {
  QDate data{};
  // Not optional, unlike an instalment's amounts: an untouched transfer is written with the number
  // 0, not null.
  double valor{};
  QString motivo{};
  QString origem{};
  QString destino{};
  QString meio{};
  std::optional<int> doc{};
};

// The recording hand-off to the viewer.
struct RecordingLauncher : runner::ReportLauncher {
  // launch() only notes the request and answers true, so a run counts as handed over without a
  // viewer being started.
  std::vector<runner::RunRequest> runs;
  bool launch(const runner::RunRequest& req) override {
    runs.push_back(req);
    return true;
  }
};

// The recording chart: what phase 3 showed, and how many messages had been
// shown by then.
struct RecordingChart : reports::ExpenseChart {
  struct Shown {
    QString title;
    std::vector<std::pair<QString, double>> slices;  // in the order the table delivers them
    int messagesBefore;
    bool open;
    QString index;
  };
  // Set by Window to its own sink; while it is null, messagesBefore is 0.
  const testutil::RecordingSink* sink = nullptr;
  std::vector<Shown> shown;
  void showChart(const QString& title, store::Table& t) override {
    // Taken before the walk below, which moves the table's cursor to the end. If two messages came
    // before the chart, messagesBefore is 2.
    Shown s{title, {}, int(sink ? sink->messages.size() : 0), t.active(), t.indexName()};
    for (t.first(); !t.eof(); t.next()) s.slices.push_back({t.asString("Despesa"), t.asFloat("Valor")});
    shown.push_back(s);
  }
};

// One row of TabCPR as the file holds it (physical order = append order).
struct WorkRow {
  // readRows fills this struct by position, so a field added or moved here must be added or moved
  // in its brace list too.
  QString dataVenc{};  // dd/MM/yyyy or ""
  double valor{};
  QString descricao{};
  QString cliFor{};
  QString parcela{};
  double valorPago{};
  QString dataPagto{};  // dd/MM/yyyy or ""
  double saldo{};
  QString meio{};
  QString numCta{};
  QString numDocumento{};
  QString observacao{};
  QString natureza{};
};

// Tests fill the vectors and then call write(); until that call the files keep their former rows.
// The reading methods open the files afresh, so they see what is on disk and not the vectors.
class Suite {
 public:
  std::vector<Payable> payables;
  std::vector<Instalment> instalments;
  std::vector<Form> forms;
  std::vector<Transfer> transfers;
  bool withTransferTable = true;

  // One payable, code 1, paid by "Boleto" in `instalments` instalments.
  void oneBoletoPayable(int instalments) {
    // The payable's condPagto and the form's descricao carry the same text, which ties the two.
    // Both vectors are replaced, but instalments and the files stay as they are until write().
    payables = {{1, "P", "Fornecedor", "Compras", "Boleto", "Obs"}};
    forms = {{"Boleto", instalments}};
  }

  Suite() {
    // EXPECT, because a fatal assertion returns from its function with a value expression, which a
    // constructor does not allow.
    EXPECT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("DADOS");
    QDir(dir_.path()).mkpath("rpt");
    reports::installStockLayouts(dir_.path() + "/rpt");
    writeWorkTables();
  }

  QString path() const { return dir_.path(); }
  QString dados(const QString& file) const { return dir_.path() + "/DADOS/" + file; }

  // Writes the business tables from the vectors above (replacing earlier
  // ones), in the suite's own layouts; fields not named stay empty.
  void write() {
    // Sorted in a copy, so the test's own vector keeps its order: codes 3, 1, 2 are written as 1,
    // 2, 3.
    std::vector<Payable> sortedPayables = payables;  // keyed on CodigoCPR
    std::sort(sortedPayables.begin(), sortedPayables.end(),
              [](const Payable& a, const Payable& b) { return a.codigo < b.codigo; });
    std::vector<Rec> recs;
    for (const Payable& p : sortedPayables)
      recs.push_back({{"CodigoCPR", px::Value::integer(p.codigo)}, {"Natureza", text(p.natureza)},
                      {"NomeCliFor", text(p.nome)}, {"Descricao", text(p.descricao)},
                      {"CondPagto", text(p.condPagto)}, {"Observacao", text(p.observacao)}});
    make("ContasPR.db", recs);
    recs.clear();
    // Raised before each use, so the first instalment gets code 1 and the third code 3. The codes
    // ascend in vector order, and these rows need no sorting.
    int codigo = 0;
    for (const Instalment& i : instalments)
      recs.push_back({{"CodigoParc", px::Value::integer(++codigo)}, {"CodigoCPR", px::Value::integer(i.cpr)},
                      {"NumParcela", px::Value::integer(i.num)}, {"ValorParcela", num(i.valor)},
                      {"DataVencim", date(i.vencim)}, {"ValorPago", num(i.pago)}, {"DataPagto", date(i.pagto)},
                      {"CodigoCta", text(i.cta)}, {"NumDocumento", integer(i.doc)}, {"Meio", text(i.meio)},
                      {"QAut", text(i.qaut)}});
    make("Parcelas.DB", recs);
    recs.clear();
    codigo = 0;
    for (const Form& f : forms)
      recs.push_back({{"CodigoFP", px::Value::integer(++codigo)}, {"Descricao", text(f.descricao)},
                      {"QdeParcelas", integer(f.qde)}});
    make("FormasPg.db", recs);
    recs.clear();
    if (withTransferTable) {
      codigo = 0;
      for (const Transfer& t : transfers)
        recs.push_back({{"CodigoTransf", px::Value::integer(++codigo)}, {"Data", date(t.data)},
                        {"Valor", px::Value::number(t.valor)}, {"Motivo", text(t.motivo)},
                        {"CtaOrigem", text(t.origem)}, {"CtaDestino", text(t.destino)}, {"Meio", text(t.meio)},
                        {"NumDocumento", integer(t.doc)}});
      make("Transfer.DB", recs);
    } else {
      // The constructor has already written this table, with the flag still true, so leaving it
      // out means deleting the file.
      QFile::remove(dados("Transfer.DB"));
    }
  }

  std::vector<WorkRow> tabCPR() const { return readRows("TABCPR.db"); }
  std::vector<std::pair<QString, double>> despCons() const {
    std::vector<std::pair<QString, double>> out;
    auto t = px::PxTable::open(os::fsPath(dados("DespCons.db")), px::OpenMode::ReadOnly);
    for (uint32_t r = 0; r < t->recordCount(); ++r)
      out.push_back({QString::fromStdString(t->record(r).text(t->requireField("Despesa"))),
                     t->record(r).number(t->requireField("Valor"))});
    return out;
  }

 private:
  using Rec = std::map<std::string, px::Value>;

  void make(const QString& file, const std::vector<Rec>& recs) {
    // A file name without a known layout fails the test and ends only make(); write() goes on with
    // its next table.
    const data::TableLayout* l = data::layoutOf(file);
    ASSERT_NE(l, nullptr) << file.toStdString();
    std::vector<std::vector<px::Value>> rows;
    for (const Rec& r : recs) {
      std::vector<px::Value> row;
      // The layout sets the order of the values, so a Rec may name its fields in any order. A name
      // the layout lacks is never looked up: a misspelt one leaves the real field null without an
      // error.
      for (const px::FieldDef& f : l->fields) {
        auto it = r.find(f.name);
        row.push_back(it == r.end() ? px::Value::null() : it->second);
      }
      rows.push_back(std::move(row));
    }
    px::CreateOptions opt;
    opt.keyFieldCount = l->keyFields;
    px::PxTable::create(os::fsPath(dados(file)), l->fields, opt, rows);
  }

  void writeWorkTables() {
    px::PxTable::create(os::fsPath(dados("TABCPR.db")), data::tabCprFields());
    px::PxTable::create(os::fsPath(dados("DespCons.db")), data::despConsFields());
    px::PxTable::create(os::fsPath(dados("Periodo.DB")), data::periodoFields());
    // The vectors are still empty at this point, so the business tables start out existing but
    // without rows.
    write();
  }

  std::vector<WorkRow> readRows(const QString& file) const {
    auto t = px::PxTable::open(os::fsPath(dados(file)), px::OpenMode::ReadOnly);
    auto s = [&](uint32_t r, const char* f) { return QString::fromStdString(t->record(r).text(t->requireField(f))); };
    auto n = [&](uint32_t r, const char* f) { return t->record(r).number(t->requireField(f)); };
    // Day 0 stands for no date and gives "", so tests compare dates as plain texts.
    auto d = [&](uint32_t r, const char* f) {
      const int64_t day = t->record(r).date(t->requireField(f));
      return day ? calendar::date(calendar::fromParadoxDay(day)).toString("dd/MM/yyyy") : QString();
    };
    std::vector<WorkRow> rows;
    for (uint32_t r = 0; r < t->recordCount(); ++r)
      rows.push_back({d(r, "DataVenc"), n(r, "Valor"), s(r, "Descricao"), s(r, "CliFor"), s(r, "Parcela"),
                      n(r, "ValorPago"), d(r, "DataPagto"), n(r, "Saldo"), s(r, "Meio"), s(r, "NumCta"),
                      s(r, "NumDocumento"), s(r, "Observacao"), s(r, "Natureza")});
    return rows;
  }

  // Removes the folder when the Suite goes, so declare a Suite before the Window that works on it
  // and let it outlive that Window.
  QTemporaryDir dir_;
};

// The window's side of a report run: engine, tables, clock, sink, report
// component and chart over a suite.
struct Window {
  // The clock stands at 10:30 on the given day. Nothing is written here: rows put in the suite's
  // vectors reach the engine's folder only through Suite::write().
  explicit Window(const Suite& suite, QDate today)
      : engine(suite.path()), tables(engine), clock(QDateTime(today, QTime(10, 30))), relatorio(&launcher),
        ctx{engine, tables, clock, sink, relatorio, &chart} {
    data::registerIndexes(engine);
    // The folder the Suite constructor filled with the stock layouts.
    relatorio.ReportDir = suite.path() + "/rpt";
    chart.sink = &sink;
  }

  // Runs the builder of `code` over the period (dates may be invalid for "no date").
  void build(int code, QDate start, QDate end) {
    // The builder receives nothing but ctx, so the code and period must be in it before the call.
    // An invalid start or end arrives as 0.
    ctx.reportCode = code;
    ctx.periodStart = dayNumber(start);
    ctx.periodEnd = dayNumber(end);
    reports::Builder b = reports::builderFor(code);
    // An unknown code fails the test and returns here, before the null builder could be called.
    ASSERT_NE(b, nullptr) << code;
    b(ctx);
  }

  // Members are initialised in this order, whatever the constructor's list says: tables needs
  // engine, relatorio takes the launcher's address and ctx is built from the others. Keep ctx
  // last.
  store::Engine engine;
  data::Form1Tables tables;
  os::FixedClock clock;
  testutil::RecordingSink sink;
  RecordingLauncher launcher;
  runner::TReport relatorio;
  RecordingChart chart;
  reports::ReportContext ctx;
};

}  // namespace testutil
