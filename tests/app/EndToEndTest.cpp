// The window over a small suite of real tables with the real builders: what a
// person sees after a button, two dates and "Montar Relatório".
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>

#include "render/ExpenseChartView.h"
#include "app/TForm1.h"
#include "helpers/SuiteFixture.h"

// The fixture's records name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using testutil::jun;

// Every test gets its own suite, engine and form, and drives the form by mouse clicks and typed
// digits on widgets found by object name. Results are read from the chart view or from what the
// sink and the launcher recorded.
struct EndToEnd : ::testing::Test {
  void SetUp() override {
    suite.payables = {
        {1, "P", "Imobiliária", "Aluguel", "Boleto", ""},
        {2, "P", "Cia Luz", "Luz", "Boleto", ""},
        {3, "P", "Papelaria", "Papel", "Cheque Azul", ""},  // a payment form FormasPg lacks
    };
    suite.forms = {{"Boleto", 1}};
    // The first number ties a row to its payable above. Only the 95 of payable 2 falls outside
    // June, so a July period picks out that row alone.
    suite.instalments = {
        {1, 1, 1500.40, jun(5)}, {1, 2, 1500.40, jun(12)}, {1, 3, 1500.40, jun(19)},
        {2, 1, 89.90, jun(8)},   {3, 1, 40, jun(9)},       {2, 2, 95, QDate(2026, 7, 8)},
    };
    // The tables have to be on disk before the engine is opened on this folder.
    suite.write();
    QFile marker(suite.path() + "/SaltaRelF.db");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    engine = std::make_unique<store::Engine>(suite.path());
    data::registerIndexes(*engine);
    form = std::make_unique<app::TForm1>(*engine, clock, &sink, &launcher);
    form->show();
    form->activateWindow();
    // Keyboard focus takes effect only in an active window, and ask() relies on it when it fills
    // in the dates.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // Dates are six digits, day, month and year, without separators: "010626" is 1 June 2026. An
  // open chart must be closed first, since it disables the menu buttons and a click on them would
  // do nothing.
  void ask(const char* button, const char* start, const char* end) {
    QTest::mouseClick(form->findChild<QPushButton*>(button), Qt::LeftButton);
    for (auto [box, digits] : {std::pair{"DBEditDataInicial", start}, std::pair{"DBEditDataFinal", end}}) {
      auto* e = form->findChild<QLineEdit*>(box);
      e->setFocus();
      // What is typed then replaces any date already in the box.
      e->selectAll();
      QTest::keyClicks(e, digits);
    }
    QTest::mouseClick(form->findChild<QPushButton*>("BitBtn10"), Qt::LeftButton);
  }

  QStringList sliceLabels() const {
    QStringList out;
    for (const QPieSlice* s : form->chartView()->series()->slices()) out << s->label();
    return out;
  }

  testutil::Suite suite;
  std::unique_ptr<store::Engine> engine;
  os::FixedClock clock{QDateTime(QDate(2026, 6, 15), QTime(9, 0))};
  testutil::RecordingSink sink;
  testutil::RecordingLauncher launcher;
  // Declared last so that it is destroyed first, while the engine, clock, sink and launcher handed
  // to it still exist.
  std::unique_ptr<app::TForm1> form;
};

}  // namespace

TEST_F(EndToEnd, ExpenseChartOfThePeriodThenASecondOneAfterClosing) {
  ask("BitBtn14", "010626", "300626");
  EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("; ").toStdString();
  EXPECT_EQ(sink.messages.size(), 1);  // the payable whose payment form is missing
  ASSERT_TRUE(form->chartView()->isVisible());
  EXPECT_EQ(form->chartView()->title(), "Resumo das Despesas");
  // Aluguel is 3 × 1500.40 = 4501.20 and Luz 89.90, which is 2% of their 4591.10. Papel's 40 gets
  // no slice and is not in the total.
  EXPECT_EQ(sliceLabels(), (QStringList{"Luz 90 (2%)", "Aluguel 4.501 (98%)"}));
  EXPECT_FALSE(form->findChild<QWidget*>("PainelPeriodo")->isVisible());
  EXPECT_TRUE(launcher.runs.empty());

  QTest::mouseClick(form->findChild<QPushButton*>("BitBtn12"), Qt::LeftButton);
  EXPECT_FALSE(form->chartView()->isVisible());

  ask("BitBtn8", "010726", "310726");
  ASSERT_TRUE(form->chartView()->isVisible());
  EXPECT_EQ(form->chartView()->title(), "Resumo das Contas a Pagar");
  // 100% shows that nothing from the June chart was carried over.
  EXPECT_EQ(sliceLabels(), QStringList{"Luz 95 (100%)"});
}

TEST_F(EndToEnd, AListingGoesToTheViewerAndTheMenuComesBack) {
  ask("BitBtn13", "010626", "300626");
  EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("; ").toStdString();
  // Fatal on failure, because the lines below index the first run.
  ASSERT_EQ(launcher.runs.size(), 1u);
  EXPECT_EQ(launcher.runs[0].reportCode, 1);
  EXPECT_EQ(launcher.runs[0].periodStart, testutil::dayNumber(jun(1)));
  EXPECT_EQ(launcher.runs[0].periodEnd, testutil::dayNumber(jun(30)));
  EXPECT_FALSE(form->findChild<QWidget*>("PainelPeriodo")->isVisible());
  EXPECT_TRUE(form->findChild<QPushButton*>("BitBtn2")->isEnabled());
  EXPECT_FALSE(form->chartView()->isVisible());
}

TEST_F(EndToEnd, TheChartKeepsTheMenuBehindItOutOfReachUntilClosed) {
  ask("BitBtn14", "010626", "300626");
  ASSERT_TRUE(form->chartView()->isVisible());
  // Neither Tab nor a key reaches the buttons hidden behind the chart.
  for (const char* b : {"BitBtn8", "BitBtn14", "BitBtn5", "BitBtn11", "BitBtn13"})
    EXPECT_FALSE(form->findChild<QPushButton*>(b)->isEnabled()) << b;
  QTest::mouseClick(form->findChild<QPushButton*>("BitBtn12"), Qt::LeftButton);
  // This click works only if closing the chart enabled the menu again.
  ask("BitBtn8", "010726", "310726");
  EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("; ").toStdString();
  ASSERT_TRUE(form->chartView()->isVisible());
  EXPECT_EQ(form->chartView()->title(), "Resumo das Contas a Pagar");
  EXPECT_EQ(sliceLabels(), QStringList{"Luz 95 (100%)"});
}
