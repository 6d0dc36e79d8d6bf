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
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/Form1Tables.h"
#include "platform/os/Clock.h"
#include "platform/os/MessageSink.h"
#include "platform/paradox/PxTable.h"
#include "platform/report/Report.h"
#include "platform/report/StockLayouts.h"
#include "platform/store/DateFormat.h"
#include "platform/store/Engine.h"
#include "reports/Builders.h"
#include "reports/ReportContext.h"

namespace fixture {

// An invalid date gives 0, which is how Window::build hands a missing period start or end to the
// builders.
inline double dayNumber(QDate d) { return d.isValid() ? store::dayNumberFromDate(d) : 0; }
inline int64_t pxDay(const QDate& d) { return d.isValid() ? px::paradoxDayFromCivil(d.year(), d.month(), d.day()) : 0; }
// An invalid QDate is stored as a null field, so a row written with {} for its payment date has no
// payment date in the table.
inline px::Value date(const QDate& d) { return d.isValid() ? px::Value::date(pxDay(d)) : px::Value::null(); }
// An empty string becomes null, so a test row cannot store an empty text as distinct from a
// missing one.
inline px::Value text(const QString& s) { return s.isEmpty() ? px::Value::null() : px::Value::text(s.toStdString()); }
// An empty optional is stored as null while 0 is stored as a number, so "nothing entered" and
// "zero paid" stay different in the table.
inline px::Value num(std::optional<double> v) { return v ? px::Value::number(*v) : px::Value::null(); }
inline px::Value integer(std::optional<int> v) { return v ? px::Value::integer(*v) : px::Value::null(); }

struct Payable {
  int codigo;
  QString natureza = "P";
  QString nome;
  QString descricao;
  QString condPagto;
  QString observacao;
};

// Brace lists fill the members by position, and trailing ones may be left out: {2, 1, 3, jun(1)}
// leaves pago, pagto and doc unset, which write() stores as nulls. The order here is not the
// column order of Parcelas.db, where CodigoCta and NumDocumento come before Meio, so a new member
// needs its place in both.
struct Instalment {
  int cpr;
  int num = 1;
  std::optional<double> valor;
  QDate vencim;
  std::optional<double> pago;
  QDate pagto;
  QString meio;
  QString cta;
  std::optional<int> doc;
  QString qaut;
};

struct Form {
  QString descricao;
  std::optional<int> qde;
};

struct Transfer {
  QDate data;
  double valor;
  QString motivo;
  QString origem;
  QString destino;
  QString meio;
  std::optional<int> doc;
};

// The recording hand-off to the viewer.
struct RecordingLauncher : report::ReportLauncher {
  std::vector<report::RunRequest> runs;
  // Nothing is started. The request is copied for the test to inspect, and true tells the caller
  // that the launch worked.
  bool launch(const report::RunRequest& req) override {
    runs.push_back(req);
    return true;
  }
};

// The recording chart: what phase 3 showed, and how many messages had been
// shown by then.
struct RecordingChart : reports::ExpenseChart {
  // messagesBefore, open and index are taken on entry, before showChart walks the table, so they
  // describe the state in which the caller handed it over.
  struct Shown {
    QString title;
    std::vector<std::pair<QString, double>> slices;  // in the order the table delivers them
    int messagesBefore;
    bool open;
    QString index;
  };
  // Set by Window's constructor. While it is null, messagesBefore is recorded as 0.
  const os::RecordingSink* sink = nullptr;
  std::vector<Shown> shown;
  // Walks the caller's own table from first to eof, so the slices come in the order of whatever
  // index is active, and the cursor is left at the end.
  void showChart(const QString& title, store::Table& t) override {
    Shown s{title, {}, int(sink ? sink->messages.size() : 0), t.active(), t.indexName()};
    for (t.first(); !t.eof(); t.next()) s.slices.push_back({t.asString("Despesa"), t.asFloat("Valor")});
    shown.push_back(s);
  }
};

// One row of TabCPR as the file holds it (physical order = append order).
struct Row {
  QString dataVenc;  // dd/MM/yyyy or ""
  double valor;
  QString descricao, cliFor, parcela;
  double valorPago;
  QString dataPagto;  // dd/MM/yyyy or ""
  double saldo;
  QString meio, numCta, numDocumento, observacao, natureza;
};

// Fill the vectors, call write(), then build through a Window. write() leaves the work tables
// alone, so these keep what the last builder left. The folder is deleted together with the Suite,
// which must therefore outlive each Window opened over it.
class Suite {
 public:
  std::vector<Payable> payables;
  std::vector<Instalment> instalments;
  std::vector<Form> forms;
  std::vector<Transfer> transfers;
  // Read by write(), so it has to be set before that call.
  bool withTransferTable = true;

  // The folders must exist before the layouts and tables are put into them. Afterwards the suite
  // is complete but empty, as writeWorkTables also writes the business tables from the still empty
  // vectors.
  Suite() {
    EXPECT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("DADOS");
    QDir(dir_.path()).mkpath("rpt");
    report::installStockLayouts(dir_.path() + "/rpt");
    writeWorkTables();
  }

  QString path() const { return dir_.path(); }
  QString dados(const QString& file) const { return dir_.path() + "/DADOS/" + file; }

  // Writes the business tables from the vectors above (replacing earlier ones).
  void write() {
    using px::FieldType;
    // One buffer serves all four tables in turn, so it is cleared after each make(); otherwise the
    // rows of one table would be carried into the next.
    std::vector<std::vector<px::Value>> recs;
    for (const Payable& p : payables)
      recs.push_back({px::Value::integer(p.codigo), text(p.natureza), text(p.nome), text(p.descricao),
                      text(p.condPagto), text(p.observacao)});
    make("ContasPR.db",
         {{"CodigoCPR", FieldType::Long, 4}, {"Natureza", FieldType::Alpha, 1}, {"NomeCliFor", FieldType::Alpha, 40},
          {"Descricao", FieldType::Alpha, 50}, {"CondPagto", FieldType::Alpha, 40},
          {"Observacao", FieldType::Alpha, 60}},
         recs);
    recs.clear();
    int codigoParc = 0;
    // CodigoParc is the position in the vector, counted from 1, so the order of the test's rows
    // decides the keys.
    for (const Instalment& i : instalments)
      recs.push_back({px::Value::integer(++codigoParc), px::Value::integer(i.cpr), px::Value::integer(i.num),
                      num(i.valor), date(i.vencim), num(i.pago), date(i.pagto), text(i.cta), integer(i.doc),
                      text(i.meio), text(i.qaut)});
    make("Parcelas.db",
         {{"CodigoParc", FieldType::Long, 4}, {"CodigoCPR", FieldType::Long, 4}, {"NumParcela", FieldType::Long, 4},
          {"ValorParcela", FieldType::Number, 8}, {"DataVencim", FieldType::Date, 4},
          {"ValorPago", FieldType::Number, 8}, {"DataPagto", FieldType::Date, 4}, {"CodigoCta", FieldType::Alpha, 15},
          {"NumDocumento", FieldType::Long, 4}, {"Meio", FieldType::Alpha, 15}, {"QAut", FieldType::Alpha, 2}},
         recs);
    recs.clear();
    int codigoFP = 0;
    for (const Form& f : forms) recs.push_back({px::Value::integer(++codigoFP), text(f.descricao), integer(f.qde)});
    make("FormasPg.db",
         {{"CodigoFP", FieldType::Long, 4}, {"Descricao", FieldType::Alpha, 40}, {"QdeParcelas", FieldType::Long, 4}},
         recs);
    recs.clear();
    if (withTransferTable) {
      for (const Transfer& t : transfers)
        recs.push_back({date(t.data), px::Value::number(t.valor), text(t.motivo), text(t.origem), text(t.destino),
                        text(t.meio), integer(t.doc)});
      make("Transfer.db",
           {{"Data", FieldType::Date, 4}, {"Valor", FieldType::Number, 8}, {"Motivo", FieldType::Alpha, 40},
            {"CtaOrigem", FieldType::Alpha, 15}, {"CtaDestino", FieldType::Alpha, 15}, {"Meio", FieldType::Alpha, 15},
            {"NumDocumento", FieldType::Long, 4}},
           recs);
    } else {
      // Skipping the creation would not be enough: the constructor has already written an empty
      // Transfer.db, which has to go for the table to be missing.
      QFile::remove(dados("Transfer.db"));
    }
  }

  std::vector<Row> tabCPR() const { return readRows("TABCPR.db"); }
  // Reads the file by record number, without an index, so the pairs come in stored order. The file
  // is opened afresh on each call and shows what is on disk at that moment.
  std::vector<std::pair<QString, double>> despCons() const {
    std::vector<std::pair<QString, double>> out;
    auto t = px::PxTable::open(dados("DespCons.db").toStdString(), px::OpenMode::ReadOnly);
    for (uint32_t r = 0; r < t->recordCount(); ++r)
      out.push_back({QString::fromStdString(t->text(r, t->requireField("Despesa"))),
                     t->number(r, t->requireField("Valor"))});
    return out;
  }

 private:
  // Values are matched to fields by position alone, so each record must list its values in the
  // order of `fields`.
  void make(const QString& file, const std::vector<px::FieldDef>& fields,
            const std::vector<std::vector<px::Value>>& recs) {
    px::PxTable::create(dados(file).toStdString(), fields, {}, recs);
  }

  void writeWorkTables() {
    using px::FieldType;
    // NumDocumento is text here, though a Long in Parcelas.db and Transfer.db, so Row holds it as
    // a string. Observacao is 17 wide, exactly the length of the status "Pagto. Programado".
    make("TABCPR.db",
         {{"DataVenc", FieldType::Date, 4}, {"Valor", FieldType::Number, 8}, {"Descricao", FieldType::Alpha, 60},
          {"CliFor", FieldType::Alpha, 60}, {"Parcela", FieldType::Alpha, 12}, {"ValorPago", FieldType::Number, 8},
          {"DataPagto", FieldType::Date, 4}, {"Saldo", FieldType::Number, 8}, {"Meio", FieldType::Alpha, 15},
          {"NumCta", FieldType::Alpha, 15}, {"NumDocumento", FieldType::Alpha, 12},
          {"Observacao", FieldType::Alpha, 17}, {"Natureza", FieldType::Alpha, 1}},
         {});
    make("DespCons.db", {{"Despesa", FieldType::Alpha, 60}, {"Valor", FieldType::Number, 8}}, {});
    make("Periodo.db", {{"DataInicial", FieldType::Date, 4}, {"DataFinal", FieldType::Date, 4}}, {});
    // The vectors are still empty at this point, so this creates business tables without rows, and
    // a Window can be opened even before the test calls write().
    write();
  }

  std::vector<Row> readRows(const QString& file) const {
    auto t = px::PxTable::open(dados(file).toStdString(), px::OpenMode::ReadOnly);
    auto s = [&](uint32_t r, const char* f) { return QString::fromStdString(t->text(r, t->requireField(f))); };
    auto n = [&](uint32_t r, const char* f) { return t->number(r, t->requireField(f)); };
    // Day 0 stands for no date and becomes "". Other days go from the Paradox day count to the
    // store's day number before they are formatted.
    auto d = [&](uint32_t r, const char* f) {
      const int64_t day = t->date(r, t->requireField(f));
      return day ? store::dateFromDayNumber(store::dayNumberFromParadoxDay(day)).toString("dd/MM/yyyy") : QString();
    };
    std::vector<Row> rows;
    for (uint32_t r = 0; r < t->recordCount(); ++r)
      rows.push_back({d(r, "DataVenc"), n(r, "Valor"), s(r, "Descricao"), s(r, "CliFor"), s(r, "Parcela"),
                      n(r, "ValorPago"), d(r, "DataPagto"), n(r, "Saldo"), s(r, "Meio"), s(r, "NumCta"),
                      s(r, "NumDocumento"), s(r, "Observacao"), s(r, "Natureza")});
    return rows;
  }

  QTemporaryDir dir_;
};

// The window's side of a report run: engine, tables, clock, sink, report
// component and chart over a suite.
struct Window {
  // The clock stands at 10:30 on `today` for the whole run, so results that depend on the current
  // date can be repeated.
  explicit Window(const Suite& suite, QDate today)
      : engine(suite.path()), tables(engine), clock(QDateTime(today, QTime(10, 30))), relatorio(&launcher),
        ctx{engine, tables, clock, sink, relatorio, &chart} {
    data::registerIndexes(engine);
    relatorio.ReportDir = suite.path() + "/rpt";
    // Without this link the chart could not count the messages shown before it.
    chart.sink = &sink;
  }

  // Runs the builder of `code` over the period (dates may be invalid for "no date").
  void build(int code, QDate start, QDate end) {
    // The context is filled before the builder runs, as it is the builder's sole argument. One
    // Window can build several times, but launcher.runs, sink.messages and chart.shown keep
    // growing across the calls.
    ctx.reportCode = code;
    ctx.periodStart = dayNumber(start);
    ctx.periodEnd = dayNumber(end);
    reports::Builder b = reports::builderFor(code);
    // A failed ASSERT returns from build() only; the calling test goes on with nothing built.
    ASSERT_NE(b, nullptr) << code;
    b(ctx);
  }

  // Members are constructed in the order declared here, and it matters: tables needs engine,
  // relatorio takes the launcher's address, and ctx, which is made from nearly all the others,
  // comes last. Since these objects point at one another, a copied Window would still refer to the
  // original's launcher and sink.
  store::Engine engine;
  data::Form1Tables tables;
  os::FixedClock clock;
  os::RecordingSink sink;
  RecordingLauncher launcher;
  report::TReport relatorio;
  RecordingChart chart;
  reports::ReportContext ctx;
};

}  // namespace fixture
