// The window while a report is built and the viewer awaited, and where the
// focus goes afterwards. Clicks and keys are posted to the window's QWindow,
// as the window system delivers them, so that they reach whatever control
// lies under the pointer at the moment they are handled.
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "render/ExpenseChartView.h"
#include "app/WindowFixture.h"

namespace {

void postClick(QWidget* widget, QPoint p) {
  QWindow* w = widget->windowHandle();
  ASSERT_NE(w, nullptr);
  const QPointF g = widget->mapToGlobal(QPointF(p));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(p), g, Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(p), g, Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* widget, Qt::Key k) {
  QWindow* w = widget->windowHandle();
  ASSERT_NE(w, nullptr);
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier));
}

// The hand-off to the viewer, waiting as the real one may: blocked (the
// events arrive meanwhile and wait in the queue) or running a local loop.
struct WaitingLauncher : runner::ReportLauncher {
  bool blocks = true;
  std::function<void()> duringTheWait;
  int times = 0;
  bool launch(const runner::RunRequest&) override {
    ++times;
    if (duringTheWait) duringTheWait();
    if (blocks) {
      QThread::msleep(30);
    } else {
      QEventLoop loop;
      QTimer::singleShot(60, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }
};

struct WaitAndFocus : WindowFixture {
  void SetUp() override {
    WindowFixture::SetUp();
    putNoLoginMarker();
    openWindow();
    form->dispatch().set(1, [this](reports::ReportContext& c) {
      calls.push_back({c.reportCode, c.periodStart, c.periodEnd});
      launcher.launch({});
    });
  }
  QPoint inWindow(const char* name) { return button(name)->mapTo(form.get(), button(name)->rect().center()); }
  void askForPayables() {
    click("BitBtn13");
    typeInto("DBEditDataInicial", "010324");
    typeInto("DBEditDataFinal", "310324");
    click("BitBtn10");
    QTest::qWait(20);  // whatever is left in the queue is handled now
  }
  WaitingLauncher launcher;
};

}  // namespace

// A click on "Cancelar" during the wait used to be handled after it, on the
// menu button then under the pointer ("Contas a Pagar"), and an Enter on the
// button then focused: both opened another period panel.
TEST_F(WaitAndFocus, InputDuringTheWaitIsDroppedNotReplayed) {
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks ? "blocked wait" : "wait with a local loop");
    calls.clear();
    launcher.blocks = blocks;
    const QPoint cancelAt = inWindow("BitBtn4");
    ASSERT_EQ(form->childAt(cancelAt), button("BitBtn7")) << "the panel is closed: the menu lies there";
    launcher.duringTheWait = [&] {
      postClick(form.get(), cancelAt);
      postKey(form.get(), Qt::Key_Return);
      postKey(form.get(), Qt::Key_Tab);
    };
    askForPayables();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
    EXPECT_EQ(form->reportMenu().reportCode(), 1);
    EXPECT_EQ(QApplication::focusWidget(), button("BitBtn13"));
  }
  // After the wait the same click acts: "Contas a Pagar" lies under it.
  postClick(form.get(), inWindow("BitBtn4"));
  QTest::qWait(20);
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
  EXPECT_EQ(form->reportMenu().reportCode(), 7);
}

// A message box opened while the report is built still takes its clicks.
TEST_F(WaitAndFocus, AnotherWindowStillTakesInputDuringTheBuild) {
  bool okClicked = false;
  launcher.duringTheWait = [&] {
    QPushButton ok("OK");
    QObject::connect(&ok, &QPushButton::clicked, [&] { okClicked = true; });
    ok.resize(80, 30);
    ok.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ok));
    postClick(&ok, ok.rect().center());
    QTest::qWait(20);
  };
  askForPayables();
  EXPECT_TRUE(okClicked);
  EXPECT_EQ(calls.size(), 1u);
}

// After a listing or "Cancelar" the focus is back on the button that opened
// the panel, so a stray Enter repeats that request rather than another.
TEST_F(WindowFixture, FocusGoesBackToTheButtonThatOpenedThePanel) {
  putNoLoginMarker();
  openWindow();
  for (const char* name : {"BitBtn13", "BitBtn3", "BitBtn22", "BitBtn5", "BitBtn11", "BitBtn14"}) {
    for (const char* last : {"BitBtn10", "BitBtn4"}) {
      SCOPED_TRACE(std::string(name) + " then " + last);
      click(name);
      ASSERT_TRUE(widget("PainelPeriodo")->isVisible());
      click(last);
      EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
      EXPECT_EQ(QApplication::focusWidget(), button(name));
    }
  }
  // By keyboard: Enter on the button, through the boxes, Enter on "Montar Relatório".
  button("BitBtn21")->setFocus();
  const size_t before = calls.size();
  for (int i = 0; i < 4; ++i) enter();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().code, 5);
  EXPECT_EQ(QApplication::focusWidget(), button("BitBtn21"));
}

// While the chart is shown, Tab and Shift+Tab reach nothing behind it; once
// it is closed the menu takes the focus again, on the chart's button.
TEST_F(WindowFixture, TabCannotReachTheControlsBehindTheChart) {
  putNoLoginMarker();
  openWindow();
  form->dispatch().set(31, [](reports::ReportContext& c) {
    c.tables.DespCons.setIndexName("");
    c.tables.DespCons.emptyTable();
    c.tables.DespCons.setIndexName("ValorDesp");
    c.tables.DespCons.open();
    c.chart->showChart("Resumo das Despesas", c.tables.DespCons);
  });
  click("BitBtn14");
  click("BitBtn10");
  ASSERT_TRUE(form->chartView()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), button("BitBtn12"));
  for (const Qt::KeyboardModifier m : {Qt::NoModifier, Qt::ShiftModifier})
    for (int i = 0; i < 20; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
      ASSERT_EQ(QApplication::focusWidget(), button("BitBtn12")) << i;
    }
  for (const QString& n : menu::menuButtons()) EXPECT_FALSE(button(n.toLatin1().constData())->isEnabled()) << n.toStdString();

  enter();  // "Fechar Gráfico"
  EXPECT_FALSE(form->chartView()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), button("BitBtn14"));
  for (const QString& n : menu::menuButtons()) EXPECT_TRUE(button(n.toLatin1().constData())->isEnabled()) << n.toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button("BitBtn3"));
}
