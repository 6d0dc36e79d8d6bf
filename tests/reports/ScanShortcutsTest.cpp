// The scan's shortcuts against what they stand for: the payment forms kept
// from one search to the next against the search itself, the chart sums
// gathered during the scan against the pass over the work table.
#include <gtest/gtest.h>

#include <optional>

#include "helpers/SuiteFixture.h"
#include "reports/ConsolidaDespCons.h"
#include "reports/PaymentForms.h"

using namespace testutil;

namespace {

using Slices = std::vector<std::pair<QString, double>>;

TEST(ScanShortcuts, PaymentFormsFindWhatTheSearchFinds) {
  Suite s;
  s.forms = {{"Boleto", 1},    {"boleto", 2},        {"Pix", 3},       {"Pix", 4},         {"", 5},
             {"", 6},          {"Boleto ", 7},       {"Cartão 3x", 8}, {"CARTÃO 3X", 9},   {"Sem qde", std::nullopt},
             {"Transferência", 11}, {"Transferencia", 12}};
  s.write();
  Window run(s, kToday);
  store::Table& formas = run.tables.FormasPg;
  formas.setIndexName("Descricao");
  formas.open();
  const QStringList probes = {"Boleto",    "boleto",    "BOLETO",    "Pix",           "",        "Boleto ",
                              "Boleto  ",  " Boleto",   "Cartão 3x", "CARTÃO 3X",     "cartão 3x", "Sem qde",
                              "Nada",      "Transferência", "Transferencia", "Transferênci"};
  std::vector<std::optional<QString>> searched;
  for (const QString& p : probes)
    searched.push_back(formas.findKey({p}) ? std::optional(formas.asString("QdeParcelas")) : std::nullopt);
  // Ties go to the first in key order, an empty text to a form without description.
  EXPECT_EQ(searched[3], "3");
  EXPECT_EQ(searched[4], "5");
  EXPECT_EQ(searched[11], "");
  EXPECT_EQ(searched[2], std::nullopt);

  reports::PaymentForms forms(formas);
  for (qsizetype i = 0; i < probes.size(); ++i) {
    const bool found = forms.find(probes[i]);
    EXPECT_EQ(found ? std::optional(forms.quantity(probes[i])) : std::nullopt, searched[size_t(i)])
        << probes[i].toStdString();
  }
  // Every search first, then the quantities in another order: each read
  // where the table no longer stands on its form.
  reports::PaymentForms later(formas);
  std::vector<bool> found;
  for (const QString& p : probes) found.push_back(later.find(p));
  for (qsizetype i = probes.size() - 1; i >= 0; --i)
    EXPECT_EQ(found[size_t(i)] ? std::optional(later.quantity(probes[i])) : std::nullopt, searched[size_t(i)])
        << probes[i].toStdString();
}

// Descriptions that differ only in letter case or accents, an empty one, one
// of the field's whole width, amounts whose sums round, in scattered order.
void expensesSuite(Suite& s) {
  const QString wide = QString("Despesa de largura inteira do campo: ").leftJustified(50, 'x');
  s.payables = {{1, "P", "A", "Aluguel", "Boleto", ""}, {2, "P", "B", "ALUGUEL", "Boleto", ""},
                {3, "P", "C", "aluguel", "Boleto", ""}, {4, "P", "D", "Água", "Boleto", ""},
                {5, "P", "E", "Agua", "Boleto", ""},    {6, "P", "F", "", "Boleto", ""},
                {7, "P", "G", "Zinco", "Boleto", ""},   {8, "P", "H", wide, "Boleto", ""},
                {9, "P", "I", "Ação", "Boleto", ""},    {10, "P", "J", "€ câmbio", "Boleto", ""},
                {11, "R", "K", "Aluguel", "Boleto", ""}};
  s.forms = {{"Boleto", 1}};
  const double amounts[] = {0.1, 0.2, 0.3, 1.0 / 3, -5, 1e10 + 0.3, 7.77, 1e-3, 123456.789, 0.07};
  for (int k = 0; k < 60; ++k)
    s.instalments.push_back({1 + (k * 7) % 11, k + 1, amounts[k % 10] * (1 + k % 3), jun(1 + k % 30),
                             k % 4 == 0 ? std::optional(amounts[(k + 3) % 10]) : std::nullopt,
                             k % 5 == 0 ? jun(1 + (k * 3) % 30) : QDate()});
  s.write();
}

TEST(ScanShortcuts, ChartSumsAreThoseOfThePassOverTheWorkTable) {
  Suite s;
  expensesSuite(s);
  for (int code : {31, 91}) {
    Window run(s, kToday);
    run.ctx.chart = nullptr;
    run.build(code, kStart, kEnd);
    const Slices gathered = s.despCons();
    EXPECT_EQ(run.tables.TabCPR.indexName(), "Descricao");
    // The pass over the rows the scan left.
    reports::ConsolidaDespCons(run.ctx);
    const Slices passed = s.despCons();
    EXPECT_EQ(gathered, passed) << code;
    EXPECT_EQ(gathered.size(), 10u) << code;
  }
}

TEST(ScanShortcuts, ChartSumOutOfRangeStopsAsThePassDoes) {
  Suite s;
  s.payables = {{1, "P", "F", "Aluguel", "Boleto", ""}, {2, "P", "G", "Luz", "Boleto", ""}};
  s.forms = {{"Boleto", 1}};
  s.instalments = {{2, 1, 3, jun(1)}, {1, 1, 1e38, jun(2)}, {1, 2, 1e38, jun(3)}};
  s.write();
  Window run(s, kToday);
  try {
    run.build(31, kStart, kEnd);
    FAIL() << "no error";
  } catch (const px::EngineError& e) {
    EXPECT_STREQ(e.what(), "Estouro de ponto flutuante.");
  }
  EXPECT_TRUE(run.chart.shown.empty());
  EXPECT_EQ(s.tabCPR().size(), 3u);
}

}  // namespace
