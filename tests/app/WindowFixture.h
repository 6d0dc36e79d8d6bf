// The main window over a suite folder in a temporary directory, with the
// work tables made by our own engine, recorded messages and recording builders.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "calendar/Calendar.h"
#include "app/TForm1.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "menu/Startup.h"
#include "os/Clock.h"
#include "helpers/RecordingSink.h"
#include "store/Engine.h"
#include "store/SuitePaths.h"
#include "helpers/SuiteEngine.h"

using Call = BuilderCall;

class WindowFixture : public SuiteEngineTest {
 protected:
  void SetUp() override {
    SuiteEngineTest::SetUp();
    if (HasFatalFailure()) return;
    data::createWorkTables(*engine);
  }

  void putNoLoginMarker() {
    QFile f(QDir(dir.path()).filePath(store::kNoLoginMarker));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  // An empty table of the suite in its place, laid out as the suite makes it.
  void emptySuiteTable(const QString& file) {
    const data::TableLayout* l = data::layoutOf(file);
    ASSERT_NE(l, nullptr);
    data::writeSuiteTable(*engine, *l, {});
  }

  // Periodo.DB with its one record, both dates blank.
  void emptyPeriod() {
    const QString path = engine->tablePath("c:\\zeduziri\\dados", "Periodo.DB");
    px::PxTable::create(os::fsPath(path), data::periodoFields(), {}, {{px::Value::null(), px::Value::null()}});
  }

  // Creates, shows and activates the window; every report code records its call.
  void openWindow(bool companion = false) {
    menu::StartupHooks h;
    h.lookForCompanion = [this, companion] { ++startups; return companion; };
    h.restartCompanion = [this] { ++restarts; };
    form = std::make_unique<app::TForm1>(*engine, clock, &sink, nullptr, h);
    for (int code : menu::kReportCodes)
      form->dispatch().set(code, [this](reports::ReportContext& c) {
        calls.push_back({c.reportCode, c.periodStart, c.periodEnd});
      });
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  QPushButton* button(const char* name) const {
    auto* b = form->findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  QLineEdit* lineEdit(const char* name) const {
    auto* e = form->findChild<QLineEdit*>(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  QWidget* widget(const char* name) const {
    auto* w = form->findChild<QWidget*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
  // Types over the box from its first position, as the mask overwrites.
  void typeInto(const char* box, const char* digits) {
    QLineEdit* e = lineEdit(box);
    e->setFocus();
    e->setCursorPosition(0);
    QTest::keyClicks(e, digits);
  }
  void enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

  static double day(int d, int m, int y) { return calendar::dayNumber(QDate(2000 + y, m, d)); }

  os::FixedClock clock{QDateTime(QDate(2024, 3, 15), QTime(10, 0))};
  testutil::RecordingSink sink;
  std::unique_ptr<app::TForm1> form;
  std::vector<Call> calls;
  int startups = 0;
  int restarts = 0;
};
