// Aged payables on a small suite of real tables: which instalments are open,
// the bucket edges, the sums, the supplier filter, the views and the CSV.
#include <gtest/gtest.h>

#include "helpers/SuiteFixture.h"
#include "reports/Aging.h"
#include "runner/ReportModel.h"

using namespace testutil;

namespace {

// The report of the last MontaAging run, as the viewer builds it.
runner::ReportModel runAging(Window& w, QDate asOf, const QVector<int>& ranges = reports::kAgingRanges,
                             const QString& supplier = {}, bool summary = true) {
  w.ctx.periodStart = w.ctx.periodEnd = dayNumber(asOf);
  w.ctx.supplier = supplier;
  w.ctx.summary = summary;
  w.launcher.runs.clear();
  reports::MontaAging(w.ctx, ranges);
  EXPECT_EQ(w.launcher.runs.size(), 1u);
  return reports::loadAgingReport(w.launcher.runs.back());
}

// The CSV as cells, without its byte-order mark.
QVector<QStringList> csvOf(const runner::ReportModel& m) {
  QString text = QString::fromUtf8(runner::toCsv(m));
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QVector<QStringList> out;
  for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) out << line.split(';');
  return out;
}

// The CSV row whose first cell is `name`; empty when none.
QStringList rowOf(const QVector<QStringList>& csv, const QString& name) {
  for (const QStringList& r : csv)
    if (r.value(0) == name) return r;
  return {};
}

QStringList names(const QVector<QStringList>& csv) {
  QStringList out;
  for (int i = 1; i < csv.size(); ++i) out << csv[i].value(0);
  return out;
}

const QDate kAsOf(2026, 6, 15);

}  // namespace

TEST(AgingRanges, ParsedOrRefused) {
  QString why;
  EXPECT_EQ(reports::parseAgingRanges("30,60,90", &why), (QVector<int>{30, 60, 90}));
  EXPECT_EQ(reports::parseAgingRanges(" 15 , 45 ", &why), (QVector<int>{15, 45}));
  EXPECT_EQ(reports::parseAgingRanges("1,2,3,4,5,6", &why), (QVector<int>{1, 2, 3, 4, 5, 6}));
  for (const char* bad : {"", "0,30", "30,30", "60,30", "1,2,3,4,5,6,7", "30,,60", "-5", "30;60", "3.5", "trinta", "1e3"}) {
    why.clear();
    EXPECT_FALSE(reports::parseAgingRanges(bad, &why)) << bad;
    EXPECT_FALSE(why.isEmpty()) << bad;
  }
}

TEST(AgingRanges, HeadingsAndColumns) {
  EXPECT_EQ(reports::agingHeadings({30, 60, 90}, false),
            (QStringList{"A vencer", "1\u201330", "31\u201360", "61\u201390", "Acima de 90"}));
  EXPECT_EQ(reports::agingHeadings({15}, true), (QStringList{"A vencer", "1\u201315", "Acima de 15", "Sem vencimento"}));
  const QVector<int> r{30, 60, 90};
  const std::pair<int, int> cases[] = {{-400, 0}, {0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}, {90, 3}, {91, 4}, {5000, 4}};
  for (auto [days, column] : cases) EXPECT_EQ(reports::agingColumn(days, r), column) << days;
}

// Each instalment its own supplier, named by what it tests: the row shows
// in which column its amount fell.
TEST(Aging, OpenInstalmentsFallInTheirColumns) {
  Suite s;
  struct Case {
    const char* supplier;
    QDate due;
    QDate paid;
    const char* column;  // nullptr: not in the report
  };
  const Case cases[] = {
      {"Dia menos 1", kAsOf.addDays(1), {}, "A vencer"},
      {"Dia 0", kAsOf, {}, "A vencer"},
      {"Dia 1", kAsOf.addDays(-1), {}, "1\u201330"},
      {"Dia 30", kAsOf.addDays(-30), {}, "1\u201330"},
      {"Dia 31", kAsOf.addDays(-31), {}, "31\u201360"},
      {"Dia 90", kAsOf.addDays(-90), {}, "61\u201390"},
      {"Dia 91", kAsOf.addDays(-91), {}, "Acima de 90"},
      {"Pago na data", kAsOf.addDays(-10), kAsOf, nullptr},
      {"Pago antes", kAsOf.addDays(-10), kAsOf.addDays(-20), nullptr},
      {"Pago no dia seguinte", kAsOf.addDays(-10), kAsOf.addDays(1), "1\u201330"},
      {"Sem vencimento", {}, {}, "Sem vencimento"},
  };
  int code = 0;
  for (const Case& c : cases) {
    ++code;
    // No payment form: this report needs none.
    s.payables.push_back({code, "P", c.supplier, "", code % 2 ? "" : "Inexistente", ""});
    s.instalments.push_back({code, 1, 100 + code, c.due, {}, c.paid, "", "", 500 + code});
  }
  s.payables.push_back({90, "R", "Cliente a receber", "", "", ""});
  s.instalments.push_back({90, 1, 999, kAsOf.addDays(-5), {}, {}, "", "", {}});
  s.instalments.push_back({91, 1, 888, kAsOf.addDays(-5), {}, {}, "", "", {}});  // no such account
  s.write();
  Window w(s, kToday);

  const auto csv = csvOf(runAging(w, kAsOf));
  const QStringList heading = {"Fornecedor", "A vencer", "1\u201330", "31\u201360", "61\u201390", "Acima de 90",
                               "Sem vencimento", "Total"};
  ASSERT_EQ(csv.value(0), heading);
  EXPECT_TRUE(w.sink.messages.empty());
  code = 0;
  for (const Case& c : cases) {
    ++code;
    const QStringList row = rowOf(csv, c.supplier);
    if (!c.column) {
      EXPECT_TRUE(row.isEmpty()) << c.supplier;
      continue;
    }
    ASSERT_EQ(row.size(), heading.size()) << c.supplier;
    const QString amount = QString::number(100 + code) + ",00";
    for (int i = 1; i < heading.size() - 1; ++i)
      EXPECT_EQ(row[i], heading[i] == c.column ? amount : "0,00") << c.supplier << " " << heading[i].toStdString();
    EXPECT_EQ(row.last(), amount) << c.supplier;
  }
  EXPECT_TRUE(rowOf(csv, "Cliente a receber").isEmpty());
  // 101 to 111 but the two paid by the date (108, 109).
  EXPECT_EQ(rowOf(csv, "Total geral"),
            (QStringList{"Total geral", "203,00", "317,00", "105,00", "106,00", "107,00", "111,00", "949,00"}));
}

TEST(Aging, CustomRangesAndNoColumnWithoutOneUndated) {
  Suite s;
  s.payables = {{1, "P", "Fornecedor A", "", "", ""}};
  const int days[] = {15, 16, 45, 46};
  for (int d : days) s.instalments.push_back({1, 1, double(d), kAsOf.addDays(-d), {}, {}, "", "", {}});
  s.write();
  Window w(s, kToday);
  const auto csv = csvOf(runAging(w, kAsOf, {15, 45}));
  EXPECT_EQ(csv.value(0), (QStringList{"Fornecedor", "A vencer", "1\u201315", "16\u201345", "Acima de 45", "Total"}));
  EXPECT_EQ(rowOf(csv, "Fornecedor A"), (QStringList{"Fornecedor A", "0,00", "15,00", "61,00", "46,00", "122,00"}));
}

// Sums are kept whole and rounded once, where printed: three instalments of
// 33,333 make 100,00, not three times 33,33.
TEST(Aging, SumsRoundedOnlyWhenPrinted) {
  Suite s;
  s.payables = {{1, "P", "Fornecedor A", "", "", ""}};
  for (int i = 1; i <= 3; ++i) s.instalments.push_back({1, i, 33.333, kAsOf.addDays(-40), {}, {}, "", "", {}});
  s.write();
  Window w(s, kToday);
  const auto m = runAging(w, kAsOf);
  EXPECT_EQ(rowOf(csvOf(m), "Fornecedor A").value(2 + 1), "100,00");
  EXPECT_EQ(rowOf(csvOf(m), "Total geral").last(), "100,00");
  EXPECT_EQ(m.lines.last().cells.last(), "100,00");
}

// One row per supplier as stored but for the blanks around it, in the
// Portuguese order; the filter matches whole values, case ignored, * and ?.
TEST(Aging, SuppliersInPortugueseOrderAndFiltered) {
  Suite s;
  const char* suppliers[] = {"Zeta", "  Águas Claras", "Abc Ltda", "bravo", "Águas Claras  ", "ABC LTDA"};
  int code = 0;
  for (const char* name : suppliers) {
    ++code;
    s.payables.push_back({code, "P", name, "", "", ""});
    s.instalments.push_back({code, 1, double(code), kAsOf.addDays(-5), {}, {}, "", "", {}});
  }
  s.write();
  Window w(s, kToday);
  const auto all = csvOf(runAging(w, kAsOf));
  // Letter case makes two suppliers, blanks around do not.
  EXPECT_EQ(names(all), (QStringList{"ABC LTDA", "Abc Ltda", "Águas Claras", "bravo", "Zeta", "Total geral"}));
  EXPECT_EQ(rowOf(all, "Águas Claras").last(), "7,00");

  const std::pair<const char*, QStringList> filters[] = {
      {"abc ltda", {"ABC LTDA", "Abc Ltda"}},
      {"abc", {}},
      {"a*", {"ABC LTDA", "Abc Ltda"}},  // an accent is a letter of its own
      {"á*", {"Águas Claras"}},
      {"?eta", {"Zeta"}},
      {"*R*", {"Águas Claras", "bravo"}},
      {"*", {"ABC LTDA", "Abc Ltda", "Águas Claras", "bravo", "Zeta"}},
  };
  for (const auto& [pattern, expected] : filters) {
    const auto m = runAging(w, kAsOf, reports::kAgingRanges, pattern);
    const auto csv = csvOf(m);
    EXPECT_EQ(names(csv), QStringList(expected) << "Total geral") << pattern;
    double total = 0;
    for (const QString& n : expected) total += rowOf(csv, n).last().replace(',', '.').toDouble();
    EXPECT_EQ(rowOf(csv, "Total geral").last(), runner::csvNumber(total)) << pattern;
    EXPECT_TRUE(m.periodText.contains(QString("Fornecedor: %1").arg(pattern))) << pattern;
  }
}

// The detailed view: each supplier's instalments, oldest first, above its row.
TEST(Aging, DetailListsInstalmentsAboveTheSupplierRow) {
  Suite s;
  s.payables = {{1, "P", "Beta", "", "", ""}, {2, "P", "Alfa", "", "", ""}};
  s.instalments = {
      {1, 2, 20, kAsOf.addDays(3), {}, {}, "", "", 702},
      {1, 1, 10, kAsOf.addDays(-35), {}, {}, "", "", 701},
      {2, 1, 5, {}, {}, {}, "", "", {}},
  };
  s.write();
  Window w(s, kToday);
  const auto m = runAging(w, kAsOf, reports::kAgingRanges, {}, false);
  const auto csv = csvOf(m);
  EXPECT_EQ(csv.value(0), (QStringList{"Fornecedor", "A vencer", "1\u201330", "31\u201360", "61\u201390", "Acima de 90",
                                       "Sem vencimento", "Total", "Vencimento", "Dias", "Parcela", "Documento"}));
  const QVector<QStringList> expected = {
      // Parcela and Documento are text cells: kept as text for a spreadsheet.
      {"", "", "", "", "", "", "5,00", "5,00", "", "", "\"=\"\"1\"\"\"", ""},
      {"Alfa", "0,00", "0,00", "0,00", "0,00", "0,00", "5,00", "5,00", "", "", "", ""},
      {"", "", "", "10,00", "", "", "", "10,00", "11/05/2026", "35", "\"=\"\"1\"\"\"", "\"=\"\"701\"\"\""},
      {"", "20,00", "", "", "", "", "", "20,00", "18/06/2026", "-3", "\"=\"\"2\"\"\"", "\"=\"\"702\"\"\""},
      {"Beta", "20,00", "0,00", "10,00", "0,00", "0,00", "0,00", "30,00", "", "", "", ""},
      {"Total geral", "20,00", "0,00", "10,00", "0,00", "0,00", "5,00", "35,00", "", "", "", ""},
  };
  EXPECT_EQ(csv.mid(1), expected);
  using K = runner::ReportLine::Kind;
  QVector<K> kinds;
  for (const auto& l : m.lines) kinds << l.kind;
  EXPECT_EQ(kinds, (QVector<K>{K::GroupHeader, K::Detail, K::GroupFooter, K::GroupHeader, K::Detail, K::Detail,
                               K::GroupFooter, K::Total}));
  EXPECT_EQ(m.rowCount, 3);

  // The summary: the supplier rows and the total only.
  const auto summary = runAging(w, kAsOf);
  kinds.clear();
  for (const auto& l : summary.lines) kinds << l.kind;
  EXPECT_EQ(kinds, (QVector<K>{K::GroupFooter, K::GroupFooter, K::Total}));
  EXPECT_EQ(summary.lines[0].label, "Alfa");
}

// The listings: the supplier filter and the summary go through the request.
TEST(ListingView, SupplierFilterAndSummary) {
  Suite s;
  s.payables = {{1, "P", "Alfa", "", "À vista", "a"}, {2, "P", "Beta", "", "À vista", "b"}};
  s.forms = {{"À vista", 1}};
  s.instalments = {
      {1, 1, 10, jun(16), {}, {}, "Boleto", "", {}},
      {2, 1, 20, jun(17), {}, {}, "Boleto", "", {}},
      {1, 1, 30, jun(18), {}, {}, "Pix", "", {}},
  };
  s.write();
  Window w(s, kToday);
  w.ctx.supplier = "alf*";
  w.build(1, kStart, kEnd);  // RelCP: grouped by Meio, summed
  ASSERT_EQ(w.launcher.runs.size(), 1u);
  runner::RunRequest req = w.launcher.runs.back();
  EXPECT_EQ(req.supplier, "alf*");
  auto m = runner::loadReport(req);
  EXPECT_EQ(m.rowCount, 2);
  EXPECT_EQ(m.lines.last().cells.last(), "40,00");

  req.summary = true;
  m = runner::loadReport(req);
  using K = runner::ReportLine::Kind;
  for (const auto& l : m.lines) EXPECT_NE(l.kind, K::Detail);
  EXPECT_EQ(m.lines.size(), 5);  // two groups (heading, footer), the total
  const auto csv = csvOf(m);
  ASSERT_EQ(csv.size(), 4);  // headings, two footers, the total
  EXPECT_EQ(csv[1].first(), "Boleto");
  EXPECT_EQ(csv[1].last(), "10,00");
  EXPECT_EQ(csv[3].last(), "40,00");
}
