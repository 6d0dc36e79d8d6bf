// What the stock layouts print over the builders' work tables, on one small
// suite whose means of payment, accounts and descriptions differ only in
// letter case ("BOLETO" and "Boleto", "CX" and "cx", "Aluguel" and "ALUGUEL").
#include <gtest/gtest.h>

#include <map>

#include "helpers/SuiteFixture.h"
#include "runner/ReportModel.h"

using namespace testutil;

namespace {

void mixedCaseSuite(Suite& s) {
  s.payables = {{1, "P", "Imobiliária", "Aluguel", "Boleto", "Obs 1"},
                {2, "P", "Imobiliária Filial", "ALUGUEL", "Boleto", "Obs 2"},
                {3, "P", "Cia. de Luz", "Luz", "Boleto", "Obs 3"}};
  s.forms = {{"Boleto", 1}};
  s.instalments = {
      // Paid by today.
      {1, 1, 100, jun(1), 100, jun(10), "BOLETO", "CX", 1},
      {2, 1, 200, jun(2), 200, jun(3), "Boleto", "cx", 2},
      {3, 1, 40, jun(3), 40, jun(8), "BOLETO", "CX", 3},
      {1, 1, 10, jun(4), 10, jun(1), "Boleto", "CX", 4},
      {3, 1, 25, jun(5), 25, jun(12), "Cheque", "cx", 5},
      {2, 1, 7, jun(6), 7, jun(5), "CHEQUE", "CX", 6},
      // Not paid.
      {1, 1, 300, jun(20), {}, {}, "Cheque", "CX", 850001},
      {2, 1, 150, jun(21), {}, {}, "CHEQUE PRÉ", "cx", 850002},
      {3, 1, 80, jun(22), {}, {}, "Boleto", "CX", 7},
      {1, 1, 60, jun(23), {}, {}, "chq", "CX", 850003},
      {3, 1, 35, jun(24), {}, {}, "Cartão", "cx", 8},
  };
  s.transfers = {{jun(2), 50, "Depósito", "CX", "cx", "TED", 90},
                 {jun(9), 30, "Troco", "cx", "CX", "PIX", 91},
                 {jun(11), 5, "Tarifa", "CX", "BB", "TED", 92}};
  s.write();
}

struct PrintedGroup {
  QString heading;
  QStringList docs;
  std::vector<double> saldos;
  std::vector<QDate> dates;
  double total = 0;
};

// The groups of a printed report: each with its detail lines' documents,
// Saldo and DataPagto values in printed order and the footer's `sumField`.
std::vector<PrintedGroup> printedGroups(const runner::ReportModel& m, const QString& sumField) {
  const runner::Layout& l = m.layout;
  const int saldo = l.columnIndex("Saldo"), sum = l.columnIndex(sumField), doc = l.columnIndex("NumDocumento"),
            date = l.columnIndex("DataPagto");
  std::vector<PrintedGroup> out;
  for (const runner::ReportLine& line : m.lines) {
    switch (line.kind) {
      case runner::ReportLine::Kind::GroupHeader: out.push_back({line.label, {}, {}, {}, 0}); break;
      case runner::ReportLine::Kind::Detail:
        if (out.empty()) break;
        out.back().docs << line.cells.value(doc);
        if (saldo >= 0) out.back().saldos.push_back(line.values.value(saldo).number);
        if (date >= 0) out.back().dates.push_back(line.values.value(date).date);
        break;
      case runner::ReportLine::Kind::GroupFooter:
        if (!out.empty()) out.back().total = line.values.value(sum).number;
        break;
      case runner::ReportLine::Kind::Total: break;
    }
  }
  return out;
}

runner::ReportModel printed(const RecordingLauncher& launcher, const QString& layoutPath = {}) {
  EXPECT_EQ(launcher.runs.size(), 1u);
  runner::RunRequest req = launcher.runs.at(0);
  if (!layoutPath.isEmpty()) req.layoutPath = layoutPath;
  return runner::loadReport(req, QDateTime(kToday, QTime(10, 0)));
}

}  // namespace

// Codes 2 and 8 (balance per means of payment, amount paid) and 6 (per
// account, amount due): every printed group's last Saldo is its printed total.
TEST(PrintedGroups, EveryGroupEndsOnItsTotal) {
  Suite s;
  mixedCaseSuite(s);
  struct Case {
    int code;
    const char* layout;  // printed with this stock layout ("" = the builder's own)
    const char* sumField;
    QStringList headings;
  } cases[] = {
      {2, "", "ValorPago",
       {"Forma de pagamento: BOLETO", "Forma de pagamento: Boleto", "Forma de pagamento: CHEQUE",
        "Forma de pagamento: Cheque"}},
      // Code 8 prints by payment date without groups; its table is code 2's,
      // so its balances are checked through the grouped layout.
      {8, "RelCPF.rpt", "ValorPago",
       {"Forma de pagamento: BOLETO", "Forma de pagamento: Boleto", "Forma de pagamento: CHEQUE",
        "Forma de pagamento: Cheque"}},
      {6, "", "Valor", {"Conta: CX", "Conta: cx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Window run(s, kToday);
    run.build(c.code, kStart, kEnd);
    const QString layout = *c.layout ? s.path() + "/rpt/" + c.layout : QString();
    const std::vector<PrintedGroup> groups = printedGroups(printed(run.launcher, layout), c.sumField);
    QStringList headings;
    for (const PrintedGroup& g : groups) {
      headings << g.heading;
      ASSERT_FALSE(g.saldos.empty()) << g.heading.toStdString();
      EXPECT_NEAR(g.saldos.back(), g.total, 0.005) << g.heading.toStdString();
    }
    EXPECT_EQ(headings, c.headings);
  }
}

// Code 6: inside an account the rows print in date order, instalments and
// transfers interleaved, and the balance runs in that order.
TEST(PrintedGroups, PaidByAccountRunsInDateOrder) {
  Suite s;
  mixedCaseSuite(s);
  Window run(s, kToday);
  run.build(6, kStart, kEnd);
  const std::vector<PrintedGroup> groups = printedGroups(printed(run.launcher), "Valor");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].docs, (QStringList{"4", "90", "6", "3", "1", "92"}));
  EXPECT_EQ(groups[0].saldos, (std::vector<double>{10, 60, 67, 107, 207, 212}));
  EXPECT_EQ(groups[1].docs, (QStringList{"2", "91", "5"}));
  EXPECT_EQ(groups[1].saldos, (std::vector<double>{200, 230, 255}));
  for (const PrintedGroup& g : groups)
    EXPECT_TRUE(std::is_sorted(g.dates.begin(), g.dates.end())) << g.heading.toStdString();
}

// Code 4: the builder keeps every instalment without a payment date; the
// stock layout prints the cheques only and says so.
TEST(PrintedGroups, PostDatedChequesPrintOnlyCheques) {
  Suite s;
  mixedCaseSuite(s);
  Window run(s, kToday);
  run.build(4, kStart, kEnd);
  QStringList tableDocs;
  for (const WorkRow& r : s.tabCPR()) tableDocs << r.numDocumento;
  EXPECT_EQ(tableDocs, (QStringList{"850001", "850002", "7", "850003", "8"}));

  const runner::ReportModel m = printed(run.launcher);
  QStringList docs;
  for (const runner::ReportLine& l : m.lines)
    if (l.kind == runner::ReportLine::Kind::Detail) docs << l.cells.value(m.layout.columnIndex("NumDocumento"));
  docs.sort();
  EXPECT_EQ(docs, (QStringList{"850001", "850002", "850003"}));
  ASSERT_EQ(m.lines.last().kind, runner::ReportLine::Kind::Total);
  EXPECT_EQ(m.lines.last().label, "Total geral (3 parcelas)");
  EXPECT_DOUBLE_EQ(m.lines.last().values.value(m.layout.columnIndex("Valor")).number, 510);
  EXPECT_TRUE(m.layout.subtitle.contains("cheque"));
}

// The expense chart (code 91) and the printed consolidation (code 9) group
// the same unpaid instalments alike: "Aluguel" and "ALUGUEL" are two expenses.
TEST(PrintedGroups, ChartAndConsolidationAgree) {
  Suite s;
  mixedCaseSuite(s);
  Window chart(s, kToday);
  chart.build(91, kStart, kEnd);
  std::map<QString, double> slices;
  for (const auto& [despesa, valor] : s.despCons()) slices[despesa] += valor;

  Window listing(s, kToday);
  listing.build(9, kStart, kEnd);
  std::map<QString, double> groups;
  for (const PrintedGroup& g : printedGroups(printed(listing.launcher), "Valor"))
    groups[g.heading.mid(QStringLiteral("Despesa: ").size())] += g.total;
  EXPECT_EQ(slices, (std::map<QString, double>{{"ALUGUEL", 150}, {"Aluguel", 360}, {"Luz", 115}}));
  EXPECT_EQ(groups, slices);
}
