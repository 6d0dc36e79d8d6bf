// A suite folder in a temporary directory with the module's work tables made
// by our own engine, and the report menu over it.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "calendar/Calendar.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "menu/Dispatch.h"
#include "menu/ReportMenu.h"
#include "os/Clock.h"
#include "helpers/RecordingSink.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "runner/Report.h"
#include "store/Engine.h"
#include "helpers/SuiteEngine.h"

class MenuFixture : public SuiteEngineTest {
 protected:
  void SetUp() override {
    SuiteEngineTest::SetUp();
    if (HasFatalFailure()) return;
    data::createWorkTables(*engine);
    tables = std::make_unique<data::Form1Tables>(*engine);
    for (int code : menu::kReportCodes)
      dispatch.set(code, [this](reports::ReportContext& c) {
        calls.push_back({c.reportCode, c.periodStart, c.periodEnd});
      });
    reports::ReportContext ctx{*engine, *tables, clock, sink, relatorio, nullptr};
    rmenu = std::make_unique<menu::ReportMenu>(ctx, dispatch);
  }

  // Writes Periodo.DB holding one record with these dates (day numbers, 0 = blank).
  void writePeriod(double start, double end) {
    auto v = [](double d) {
      return d == 0 ? px::Value::null() : px::Value::date(static_cast<int64_t>(d) + calendar::kParadoxDayOfEpoch);
    };
    const QString path = engine->tablePath("c:\\zeduziri\\dados", "Periodo.DB");
    px::PxTable::create(os::fsPath(path), data::periodoFields(), {}, {{v(start), v(end)}});
  }

  // The record as stored on disk: {DataInicial, DataFinal}, or {} for an empty table.
  std::vector<double> periodOnDisk() {
    store::Table t(*engine, "PeriodoLido");
    t.setDatabaseName("c:\\zeduziri\\dados");
    t.setTableName("Periodo.DB");
    t.open();
    std::vector<double> out;
    if (t.recordCount() > 0) out = {t.asDateTime("DataInicial"), t.asDateTime("DataFinal")};
    t.close();
    return out;
  }

  // The panel closed, Periodo with it, every menu button enabled again.
  void expectBackAtTheMenu() {
    EXPECT_FALSE(rmenu->panelVisible());
    EXPECT_FALSE(tables->Periodo.active());
    for (const QString& b : menu::menuButtons()) EXPECT_TRUE(rmenu->enabled(b)) << b.toStdString();
  }

  static double day(int d, int m, int y) { return calendar::dayNumber(QDate(y < 100 ? 2000 + y : y, m, d)); }

  std::unique_ptr<data::Form1Tables> tables;
  os::FixedClock clock{QDateTime(QDate(2024, 3, 15), QTime(10, 0))};
  testutil::RecordingSink sink;
  runner::TReport relatorio;
  menu::Dispatch dispatch;
  std::unique_ptr<menu::ReportMenu> rmenu;
  std::vector<BuilderCall> calls;
};
