// The expense charts (codes 31 and 91): scan, DespCons and the chart hand-off.
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers/SuiteFixture.h"
#include "reports/Real48.h"

using namespace testutil;

namespace {

using Slices = std::vector<std::pair<QString, double>>;

// Takes its argument by value, so the caller's rows keep their order. Pairs compare by description
// first, then amount, which lets a test check the contents of DespCons whatever index they were
// read through.
Slices sorted(Slices v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(ExpenseChart, SumsPerExactDescription) {
  Suite s;
  s.payables = {
      {1, "P", "Imobiliária", "Aluguel", "Boleto", "loja"},
      {2, "P", "Imobiliária", "Aluguel", "Boleto", "depósito"},
      {3, "P", "Cia Luz", "Luz", "Boleto", ""},
      {4, "P", "Outra", "ALUGUEL", "Boleto", ""},  // another expense: letter case counts
      {5, "P", "Sem nome", "", "Boleto", ""},      // an empty description is a group too
  };
  s.forms = {{"Boleto", 1}};
  s.instalments = {
      {1, 1, 1000.10, jun(5)}, {2, 1, 250.20, jun(6)}, {1, 2, 1000.30, jun(7)},
      {3, 1, 89.90, jun(8)},   {4, 1, 12, jun(6)},     {5, 1, 3, jun(10)},
  };  // ALUGUEL falls between the Aluguel rows in scan order
  s.write();
  Window run(s, kToday);
  run.build(31, kStart, kEnd);

  // The expected sum goes through the same 6-byte arithmetic, added in due-date order (5, 6 and 7
  // June). Adding plain doubles could differ in the last bits, and the comparison below is exact.
  reports::Real48 aluguel;
  aluguel.add(1000.10).add(250.20).add(1000.30);
  // One row per description, appended in description order.
  const Slices rows = s.despCons();
  // Six instalments of five payables make four rows: payables 1 and 2 share Aluguel, while ALUGUEL
  // and the empty description each keep their own.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(sorted(rows), sorted({{"", 3}, {"ALUGUEL", 12}, {"Aluguel", aluguel.toDouble()}, {"Luz", reports::Real48().add(89.90).toDouble()}}));

  ASSERT_EQ(run.chart.shown.size(), 1u);
  const auto& shown = run.chart.shown[0];
  EXPECT_EQ(shown.title, "Resumo das Despesas");
  EXPECT_TRUE(shown.open);
  EXPECT_EQ(shown.index, "ValorDesp");
  EXPECT_EQ(sorted(shown.slices), sorted(rows));
  // No layout is run, and the work table holds the scan without balances.
  EXPECT_TRUE(run.launcher.runs.empty());
  for (const WorkRow& r : s.tabCPR()) EXPECT_EQ(r.saldo, 0);
  EXPECT_EQ(s.tabCPR().size(), 6u);
  EXPECT_FALSE(run.tables.TabCPR.active());
}

TEST(ExpenseChart, WhatEachChartCounts) {
  Suite s;
  s.payables = {{1, "P", "F", "Aluguel", "Boleto", ""}, {2, "P", "G", "Luz", "Boleto", ""}};
  s.forms = {{"Boleto", 1}};
  // The payment dates lie around kToday, 15 June. The amounts due are powers of ten, so a sum
  // tells which instalments went into it.
  s.instalments = {
      {1, 1, 1, jun(2), 1, jun(14)},    // paid yesterday
      {1, 2, 10, jun(3), 10, jun(15)},  // paid today
      {1, 3, 100, jun(4), 5, jun(16)},  // scheduled tomorrow: the amount due counts
      {2, 1, 1000, jun(5)},             // never paid
  };
  s.write();
  {
    Window run(s, kToday);
    run.build(31, kStart, kEnd);
    // 1 + 10 + 100: code 31 counts an instalment whether paid or not, and by its amount due.
    // Taking the amount paid for the third would give 16.
    EXPECT_EQ(sorted(s.despCons()), sorted({{"Aluguel", 111}, {"Luz", 1000}}));
  }
  {
    Window run(s, kToday);
    run.build(91, kStart, kEnd);
    // Code 91 drops what was paid up to today, 1 and 10, and keeps the 100 scheduled for tomorrow.
    // The first run's 111 is replaced, not added to.
    EXPECT_EQ(sorted(s.despCons()), sorted({{"Aluguel", 100}, {"Luz", 1000}}));
    EXPECT_EQ(run.chart.shown.at(0).title, "Resumo das Contas a Pagar");
  }
}

TEST(ExpenseChart, MessagesComeBeforeTheChart) {
  Suite s;
  s.payables = {{1, "P", "F", "Aluguel", "Boleto", ""}, {2, "P", "G", "Luz", "Carnê", ""}};
  s.forms = {{"Boleto", 1}};
  // The good instalment of 3 June falls between refused ones, so the scan has to go on after a
  // message.
  s.instalments = {{2, 1, 5, jun(2)}, {1, 1, 7, jun(3)}, {2, 2, 5, jun(4)}, {2, 3, 5, jun(5)}};
  s.write();
  Window run(s, kToday);
  run.build(31, kStart, kEnd);
  const QString msg = "Erro de consistência. Código FP: Carnê. Ver Contas a Pagar (Código CPR:2";
  EXPECT_EQ(run.sink.messages, QStringList({msg, msg, msg}));
  ASSERT_EQ(run.chart.shown.size(), 1u);
  // All three messages were out by the time the chart was shown.
  EXPECT_EQ(run.chart.shown[0].messagesBefore, 3);
  // Luz gets no slice, not even one of zero: an instalment whose payment form is not found adds
  // nothing.
  EXPECT_EQ(run.chart.shown[0].slices, (Slices{{"Aluguel", 7}}));
}

TEST(ExpenseChart, EmptyPeriodAndASecondChart) {
  Suite s;
  s.payables = {{1, "P", "F", "Aluguel", "Boleto", ""}, {2, "P", "G", "Luz", "Boleto", ""}};
  s.forms = {{"Boleto", 1}};
  s.instalments = {{1, 1, 700, jun(2)}, {2, 1, 90, QDate(2026, 7, 2)}};
  s.write();
  // One window: the same components serve every chart.
  Window run(s, kToday);
  // No instalment is due in September, yet the chart is still shown, with no slices.
  run.build(91, QDate(2026, 9, 1), QDate(2026, 9, 30));
  ASSERT_EQ(run.chart.shown.size(), 1u);
  EXPECT_EQ(run.chart.shown[0].title, "Resumo das Contas a Pagar");
  EXPECT_TRUE(run.chart.shown[0].slices.empty());
  EXPECT_TRUE(s.despCons().empty());

  // "Fechar Gráfico", then a chart button selects the primary index again.
  auto closeAndReopen = [&] {
    // The chart receives DespCons open and on the ValorDesp index, so both are undone before the
    // same table component serves another run.
    run.tables.DespCons.close();
    run.tables.DespCons.setIndexName("");
  };
  closeAndReopen();
  run.build(31, kStart, kEnd);
  EXPECT_EQ(run.chart.shown.at(1).slices, (Slices{{"Aluguel", 700}}));
  closeAndReopen();
  // Only the 90 due on 2 July is in this period. A 700 left from the June run would show up as a
  // second slice.
  run.build(31, QDate(2026, 7, 1), QDate(2026, 7, 31));
  EXPECT_EQ(run.chart.shown.at(2).slices, (Slices{{"Luz", 90}}));
  EXPECT_EQ(s.despCons(), (Slices{{"Luz", 90}}));
}

TEST(ExpenseChart, WithoutAWindowOnlyTheTablesAreFilled) {
  Suite s;
  s.payables = {{1, "P", "F", "Aluguel", "Boleto", ""}};
  s.forms = {{"Boleto", 1}};
  s.instalments = {{1, 1, 700, jun(2)}};
  s.write();
  Window run(s, kToday);
  // With no chart to hand DespCons to, the run still fills it, then leaves it closed.
  run.ctx.chart = nullptr;
  run.build(31, kStart, kEnd);
  EXPECT_EQ(s.despCons(), (Slices{{"Aluguel", 700}}));
  EXPECT_FALSE(run.tables.DespCons.active());
}
