// One report at a time per work table: a run holds TabCPR (and DespCons for
// the charts) from emptying it until its rows were read; a run that finds
// them held waits, then is refused having written nothing.
#include <gtest/gtest.h>

#include "helpers/SuiteFixture.h"
#include "store/StoreError.h"
#include "store/WorkTableClaim.h"

using namespace testutil;
using store::WorkTableClaim;

namespace {

void smallSuite(Suite& s) {
  s.payables = {{1, "P", "Imobiliária", "Aluguel", "Boleto", "loja"}, {2, "P", "Cia Luz", "Luz", "Boleto", ""}};
  s.forms = {{"Boleto", 1}};
  s.instalments = {{1, 1, 1000, jun(5)}, {2, 1, 89.9, jun(8)}, {1, 2, 1000, jun(20)}};
  s.write();
}

std::vector<QString> rowsOf(const std::vector<WorkRow>& rows) {
  std::vector<QString> out;
  for (const WorkRow& r : rows) out.push_back(r.dataVenc + "|" + r.descricao + "|" + QString::number(r.valor));
  return out;
}

bool claimable(const QString& table) {
  try {
    return WorkTableClaim::take(table, 0).held();
  } catch (const store::Error&) {
    return false;
  }
}

// A viewer that checks, while it reads, that no other run could take the work tables.
struct CheckingLauncher : runner::ReportLauncher {
  QString table;
  std::vector<bool> freeWhileReading;
  bool launch(const runner::RunRequest&) override {
    freeWhileReading.push_back(claimable(table));
    return true;
  }
};

}  // namespace

TEST(OneRunAtATime, RunFindingAWorkTableHeldWaitsThenIsRefusedWritingNothing) {
  Suite s;
  smallSuite(s);
  Window first(s, kToday);
  first.build(31, kStart, kEnd);  // leaves rows in TabCPR and DespCons
  const auto tabBefore = rowsOf(s.tabCPR());
  const auto despBefore = s.despCons();
  ASSERT_FALSE(tabBefore.empty());
  ASSERT_FALSE(despBefore.empty());

  struct Case {
    const char* held;
    int code;
  };
  for (const Case c : {Case{"TABCPR.db", 1}, Case{"TABCPR.db", 31}, Case{"DespCons.db", 91}}) {
    SCOPED_TRACE(std::string(c.held) + " held, code " + std::to_string(c.code));
    const WorkTableClaim other = WorkTableClaim::take(s.dados(c.held), 0);
    Window second(s, kToday);
    second.ctx.claimWaitMs = 200;
    try {
      second.build(c.code, QDate(2026, 6, 1), QDate(2026, 6, 10));
      ADD_FAILURE() << "the run was not refused";
    } catch (const store::Error& e) {
      EXPECT_EQ(e.kind(), store::ErrorKind::Locked);
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("em uso por outro relatório")) << e.what();
    }
    EXPECT_EQ(rowsOf(s.tabCPR()), tabBefore);
    EXPECT_EQ(s.despCons(), despBefore);
    EXPECT_TRUE(second.launcher.runs.empty());
    EXPECT_TRUE(second.chart.shown.empty());
    ASSERT_EQ(second.sink.statuses.size(), 2);
    EXPECT_TRUE(second.sink.statuses[0].startsWith("Aguardando")) << second.sink.statuses[0].toStdString();
    EXPECT_TRUE(second.sink.statuses[1].isEmpty());
    EXPECT_TRUE(second.sink.messages.isEmpty());
  }
}

TEST(OneRunAtATime, WorkTablesStayClaimedUntilTheRowsWereReadThenAreFree) {
  Suite s;
  smallSuite(s);
  Window run(s, kToday);
  CheckingLauncher viewer;
  viewer.table = s.dados("TABCPR.db");
  run.relatorio.setLauncher(&viewer);
  run.build(1, kStart, kEnd);
  EXPECT_EQ(viewer.freeWhileReading, std::vector<bool>{false});
  EXPECT_TRUE(claimable(s.dados("TABCPR.db")));

  // The chart reads DespCons in phase 3, both tables still held.
  struct Chart : reports::ExpenseChart {
    QString tab, desp;
    std::vector<bool> free;
    void showChart(const QString&, store::Table&) override { free = {claimable(tab), claimable(desp)}; }
  } chart;
  chart.tab = s.dados("TABCPR.db");
  chart.desp = s.dados("DespCons.db");
  run.ctx.chart = &chart;
  run.build(91, kStart, kEnd);
  EXPECT_EQ(chart.free, (std::vector<bool>{false, false}));
  EXPECT_TRUE(claimable(chart.tab));
  EXPECT_TRUE(claimable(chart.desp));
  EXPECT_TRUE(run.sink.statuses.isEmpty());  // nobody else was there: no wait, nothing said
}
