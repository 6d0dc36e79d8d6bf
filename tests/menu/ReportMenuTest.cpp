/*
 * Takes the report menu through its request cycle: openPeriod shows the panel and puts Periodo in
 * Edit or Insert, storeDate fills its fields, and buildReport checks both texts, stores the period
 * and calls the builder for the current code. The fixture's builders only record code and dates in
 * calls, so a test sees what a report would receive. An invalid date or a failing builder leaves
 * the panel up for another try; success and cancelPanel return to the menu.
 */
#include <QStringList>

#include "menu/ReportMenu.h"
#include "menu/MenuFixture.h"
#include "reports/Catalog.h"

using R = menu::ReportMenu::Outcome;

namespace {
// Buttons that still answer while the panel is up, so a second openPeriod can arrive before the
// first request ends.
const QStringList kStayEnabled = {"BitBtn5", "BitBtn11", "BitBtn8", "BitBtn14"};
}

TEST_F(MenuFixture, OpeningThePanelDisablesTheNineButtonsAndEditsPeriodo) {
  for (const QString& b : menu::menuButtons()) EXPECT_TRUE(rmenu->enabled(b)) << b.toStdString();
  EXPECT_EQ(rmenu->reportCode(), 0);

  writePeriod(day(1, 3, 24), day(31, 3, 24));
  ASSERT_TRUE(rmenu->openPeriod(7));
  EXPECT_TRUE(rmenu->panelVisible());
  EXPECT_EQ(rmenu->reportCode(), 7);
  for (const QString& b : menu::disabledWhileEntering()) EXPECT_FALSE(rmenu->enabled(b)) << b.toStdString();
  for (const QString& b : kStayEnabled) EXPECT_TRUE(rmenu->enabled(b)) << b.toStdString();
  EXPECT_FALSE(rmenu->enabled("BitBtn2"));  // "Sair"
  EXPECT_EQ(tables->Periodo.state(), store::DataSetState::Edit);
  EXPECT_EQ(rmenu->fieldDateText("DataInicial"), "01/03/24");
  EXPECT_EQ(rmenu->fieldDateText("DataFinal"), "31/03/24");
}

TEST_F(MenuFixture, BuildStoresThePeriodCallsTheBuilderAndReturnsToTheMenu) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  rmenu->openPeriod(1);
  EXPECT_EQ(rmenu->buildReport("01/02/24", "29/02/24"), R::Finished);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 1);
  EXPECT_EQ(calls[0].start, day(1, 2, 24));
  EXPECT_EQ(calls[0].end, day(29, 2, 24));
  EXPECT_EQ(rmenu->periodStart(), day(1, 2, 24));
  expectBackAtTheMenu();
  // periodOnDisk reads through a table of its own, so this shows the record was posted and not
  // just held in Periodo's buffer.
  EXPECT_EQ(periodOnDisk(), (std::vector<double>{day(1, 2, 24), day(29, 2, 24)}));

  // The next opening shows the dates of this request.
  rmenu->openPeriod(2);
  EXPECT_EQ(rmenu->fieldDateText("DataInicial"), "01/02/24");
  EXPECT_EQ(rmenu->fieldDateText("DataFinal"), "29/02/24");
  EXPECT_TRUE(sink.messages.isEmpty());
  EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(MenuFixture, CancelDiscardsTheDatesTyped) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  rmenu->openPeriod(8);
  // storeDate returns the error text, so no value means the date was accepted. It reaches only the
  // edited record, which cancelPanel then drops: January is still on disk.
  ASSERT_FALSE(rmenu->storeDate("DataInicial", "05/05/24").has_value());
  rmenu->cancelPanel();
  expectBackAtTheMenu();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(periodOnDisk(), (std::vector<double>{day(1, 1, 24), day(31, 1, 24)}));
}

TEST_F(MenuFixture, EmptyPeriodoUsesTheDatesTypedButDoesNotKeepThem) {
  ASSERT_TRUE(periodOnDisk().empty());
  rmenu->openPeriod(3);
  EXPECT_EQ(tables->Periodo.state(), store::DataSetState::Insert);
  EXPECT_EQ(rmenu->fieldDateText("DataInicial"), "");
  EXPECT_EQ(rmenu->buildReport("10/03/24", "20/03/24"), R::Finished);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].start, day(10, 3, 24));
  EXPECT_EQ(calls[0].end, day(20, 3, 24));
  // The inserted dates reach the builder but are not posted, so the next opening finds an empty
  // table and inserts again.
  EXPECT_TRUE(periodOnDisk().empty());

  rmenu->openPeriod(3);
  EXPECT_EQ(tables->Periodo.state(), store::DataSetState::Insert);
  EXPECT_EQ(rmenu->fieldDateText("DataInicial"), "");
}

TEST_F(MenuFixture, EmptyBoxesGiveZeroDates) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  rmenu->openPeriod(4);
  EXPECT_EQ(rmenu->buildReport("  /  /  ", "__/__/__"), R::Finished);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].start, 0);
  EXPECT_EQ(calls[0].end, 0);
  // Two zeros mean a record with blank dates; a table without records would give an empty list.
  EXPECT_EQ(periodOnDisk(), (std::vector<double>{0, 0}));
}

TEST_F(MenuFixture, DateTexts) {
  struct Case {
    const char* text;
    bool valid;
    double stored;  // when valid; 0 for an empty box
  };
  // Two-digit years turn at 50: 49 is 2049 and 50 is 1950. A box wholly blank is valid and stores
  // 0, but one filled in part, as "01/02/  ", is refused, and so are days the month lacks:
  // 29/02/23 fails where 29/02/24 passes.
  const Case cases[] = {
      {"29/02/24", true, day(29, 2, 2024)}, {"01/01/49", true, day(1, 1, 2049)}, {"01/01/50", true, day(1, 1, 1950)},
      {"31/12/99", true, day(31, 12, 1999)}, {"  /  /  ", true, 0},             {"29/02/23", false, 0},
      {"31/04/24", false, 0},                {"12/13/24", false, 0},            {"00/01/24", false, 0},
      {"1 /02/24", false, 0},                {"01/02/  ", false, 0},
  };
  writePeriod(0, 0);
  rmenu->openPeriod(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto err = rmenu->storeDate("DataInicial", c.text);
    EXPECT_EQ(!err.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(tables->Periodo.asDateTime("DataInicial"), c.stored);
    }
  }
  EXPECT_EQ(rmenu->checkDate("31/02/24").value_or(""), "'31/02/24' não é uma data válida");
}

TEST_F(MenuFixture, AnInvalidDateStopsTheBuildWithAMessage) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  rmenu->openPeriod(5);
  EXPECT_EQ(rmenu->buildReport("01/01/24", "31/02/24"), R::BadEndDate);
  EXPECT_EQ(sink.messages, QStringList{"'31/02/24' não é uma data válida"});
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(rmenu->panelVisible());
  EXPECT_FALSE(rmenu->enabled("BitBtn2"));
  EXPECT_EQ(rmenu->buildReport("01/01/24", "28/02/24"), R::Finished);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].end, day(28, 2, 24));
}

TEST_F(MenuFixture, AnotherButtonWhileThePanelIsOpenChangesTheCodeAndKeepsTheDates) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  rmenu->openPeriod(7);
  rmenu->storeDate("DataInicial", "02/02/24");
  ASSERT_TRUE(rmenu->openPeriod(11));  // "Consolid. p/ Desp." stays enabled
  // Opening again over an open panel does not reload Periodo: the unsaved 02/02/24 stays and just
  // the code moves from 7 to 11.
  EXPECT_EQ(rmenu->fieldDateText("DataInicial"), "02/02/24");
  // The end is still 31/01/24, earlier than the start; the build does not compare the two dates.
  EXPECT_EQ(rmenu->buildReport(rmenu->fieldDateText("DataInicial"), rmenu->fieldDateText("DataFinal")), R::Finished);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 11);
  EXPECT_EQ(calls[0].start, day(2, 2, 24));
}

TEST_F(MenuFixture, ChartButtonsSelectThePrimaryIndexOfDespCons) {
  for (int code : {31, 91}) {
    // Set again on each pass, because opening with 31 or 91 clears it to the primary index; code 6
    // below leaves it alone.
    tables->DespCons.setIndexName("ValorDesp");
    rmenu->openPeriod(code);
    EXPECT_EQ(tables->DespCons.indexName(), "") << code;
    rmenu->cancelPanel();
  }
  tables->DespCons.setIndexName("ValorDesp");
  rmenu->openPeriod(6);
  EXPECT_EQ(tables->DespCons.indexName(), "ValorDesp");
}

TEST_F(MenuFixture, ABuilderErrorIsShownAndLeavesThePanelUp) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  int attempts = 0;
  dispatch.set(9, [&](reports::ReportContext& c) {
    if (++attempts == 1) throw px::EngineError(px::ErrorKind::NotFound, "Tabela não encontrada: ContasPR.db");
    calls.push_back({c.reportCode, c.periodStart, c.periodEnd});
  });
  rmenu->openPeriod(9);
  EXPECT_EQ(rmenu->buildReport("01/06/24", "30/06/24"), R::BuilderFailed);
  EXPECT_EQ(sink.errors, QStringList{"Tabela não encontrada: ContasPR.db"});
  EXPECT_TRUE(rmenu->panelVisible());
  for (const QString& b : menu::disabledWhileEntering()) EXPECT_FALSE(rmenu->enabled(b));
  EXPECT_FALSE(tables->Periodo.active());
  // The period was stored before the builder ran, so June is on disk although the report failed.
  EXPECT_EQ(periodOnDisk(), (std::vector<double>{day(1, 6, 24), day(30, 6, 24)}));

  // Pressed again, it takes the dates the boxes show.
  EXPECT_EQ(rmenu->buildReport("02/06/24", "30/06/24"), R::Finished);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].start, day(2, 6, 24));
  EXPECT_FALSE(rmenu->panelVisible());

  // Or "Cancelar" brings the menu back.
  dispatch.set(9, [](reports::ReportContext&) { throw std::runtime_error("falhou"); });
  rmenu->openPeriod(9);
  rmenu->buildReport("02/06/24", "30/06/24");
  rmenu->cancelPanel();
  EXPECT_FALSE(rmenu->panelVisible());
  for (const QString& b : menu::menuButtons()) EXPECT_TRUE(rmenu->enabled(b));
}

TEST_F(MenuFixture, NoSecondRequestWhileABuilderRuns) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  // Both start with the opposite of what is expected, so the checks fail if the builder does not
  // run.
  bool reopened = true;
  R nested = R::Finished;
  dispatch.set(6, [&](reports::ReportContext& c) {
    // Called from inside the builder, the three requests below are turned away: the fixture's
    // builder for 31 would otherwise add a second call, and the code would not stay 6.
    EXPECT_TRUE(rmenu->busy());
    // What the buttons left enabled would do while the viewer hand-off lets events through.
    reopened = rmenu->openPeriod(31);
    nested = rmenu->buildReport("01/01/24", "31/01/24");
    rmenu->cancelPanel();
    calls.push_back({c.reportCode, c.periodStart, c.periodEnd});
  });
  rmenu->openPeriod(6);
  EXPECT_EQ(rmenu->buildReport("01/01/24", "31/01/24"), R::Finished);
  EXPECT_FALSE(reopened);
  EXPECT_EQ(nested, R::Ignored);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(rmenu->reportCode(), 6);
  EXPECT_FALSE(rmenu->busy());
}

TEST_F(MenuFixture, ACodeWithoutBuilderStillReturnsToTheMenu) {
  writePeriod(day(1, 1, 24), day(31, 1, 24));
  // An empty function takes the builder away, and has then answers false; the build still counts
  // as finished.
  dispatch.set(3, {});
  EXPECT_FALSE(dispatch.has(3));
  rmenu->openPeriod(3);
  EXPECT_EQ(rmenu->buildReport("01/01/24", "31/01/24"), R::Finished);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(rmenu->panelVisible());
}

TEST(Dispatch, HoldsOnlyTheMenuCodesWithABuilder) {
  menu::Dispatch d;
  EXPECT_FALSE(d.has(0));
  EXPECT_FALSE(d.has(10));
  // A fresh Dispatch takes its builders from the catalogue, so a menu code whose builderFor is
  // null has none.
  for (int code : menu::kReportCodes) EXPECT_EQ(d.has(code), reports::builderFor(code) != nullptr) << code;
}
