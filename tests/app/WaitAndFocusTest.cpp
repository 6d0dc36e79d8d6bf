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

void posta(QWidget* janela, QPoint p) {
  QWindow* w = janela->windowHandle();
  ASSERT_NE(w, nullptr);
  const QPointF g = janela->mapToGlobal(QPointF(p));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(p), g, Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(p), g, Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
}

void postaTecla(QWidget* janela, Qt::Key k) {
  QWindow* w = janela->windowHandle();
  ASSERT_NE(w, nullptr);
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier));
}

// The hand-off to the viewer, waiting as the real one may: blocked (the
// events arrive meanwhile and wait in the queue) or running a local loop.
struct EntregaQueEspera : runner::ReportLauncher {
  bool bloqueia = true;
  std::function<void()> duranteAEspera;
  int vezes = 0;
  bool launch(const runner::RunRequest&) override {
    ++vezes;
    if (duranteAEspera) duranteAEspera();
    if (bloqueia) {
      QThread::msleep(30);
    } else {
      QEventLoop loop;
      QTimer::singleShot(60, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }
};

struct Espera : WindowFixture {
  void SetUp() override {
    WindowFixture::SetUp();
    marcador();
    abreJanela();
    form->dispatch().set(1, [this](reports::ReportContext& c) {
      calls.push_back({c.reportCode, c.periodStart, c.periodEnd});
      entrega.launch({});
    });
  }
  QPoint naJanela(const char* nome) { return botao(nome)->mapTo(form.get(), botao(nome)->rect().center()); }
  void pedeContasAPagar() {
    clica("BitBtn13");
    digita("DBEditDataInicial", "010324");
    digita("DBEditDataFinal", "310324");
    clica("BitBtn10");
    QTest::qWait(20);  // whatever is left in the queue is handled now
  }
  EntregaQueEspera entrega;
};

}  // namespace

// A click on "Cancelar" during the wait used to be handled after it, on the
// menu button then under the pointer ("Contas a Pagar"), and an Enter on the
// button then focused: both opened another period panel.
TEST_F(Espera, InputDuringTheWaitIsDroppedNotReplayed) {
  for (const bool bloqueia : {true, false}) {
    SCOPED_TRACE(bloqueia ? "blocked wait" : "wait with a local loop");
    calls.clear();
    entrega.bloqueia = bloqueia;
    const QPoint cancelar = naJanela("BitBtn4");
    ASSERT_EQ(form->childAt(cancelar), botao("BitBtn7")) << "the panel is closed: the menu lies there";
    entrega.duranteAEspera = [&] {
      posta(form.get(), cancelar);
      postaTecla(form.get(), Qt::Key_Return);
      postaTecla(form.get(), Qt::Key_Tab);
    };
    pedeContasAPagar();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
    EXPECT_EQ(form->reportMenu().reportCode(), 1);
    EXPECT_EQ(QApplication::focusWidget(), botao("BitBtn13"));
  }
  // After the wait the same click acts: "Contas a Pagar" lies under it.
  posta(form.get(), naJanela("BitBtn4"));
  QTest::qWait(20);
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
  EXPECT_EQ(form->reportMenu().reportCode(), 7);
}

// A message box opened while the report is built still takes its clicks.
TEST_F(Espera, AnotherWindowStillTakesInputDuringTheBuild) {
  bool clicado = false;
  entrega.duranteAEspera = [&] {
    QPushButton ok("OK");
    QObject::connect(&ok, &QPushButton::clicked, [&] { clicado = true; });
    ok.resize(80, 30);
    ok.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ok));
    posta(&ok, ok.rect().center());
    QTest::qWait(20);
  };
  pedeContasAPagar();
  EXPECT_TRUE(clicado);
  EXPECT_EQ(calls.size(), 1u);
}

// After a listing or "Cancelar" the focus is back on the button that opened
// the panel, so a stray Enter repeats that request rather than another.
TEST_F(WindowFixture, FocusGoesBackToTheButtonThatOpenedThePanel) {
  marcador();
  abreJanela();
  for (const char* nome : {"BitBtn13", "BitBtn3", "BitBtn22", "BitBtn5", "BitBtn11", "BitBtn14"}) {
    for (const char* fim : {"BitBtn10", "BitBtn4"}) {
      SCOPED_TRACE(std::string(nome) + " then " + fim);
      clica(nome);
      ASSERT_TRUE(widget("PainelPeriodo")->isVisible());
      clica(fim);
      EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
      EXPECT_EQ(QApplication::focusWidget(), botao(nome));
    }
  }
  // By keyboard: Enter on the button, through the boxes, Enter on "Montar Relatório".
  botao("BitBtn21")->setFocus();
  const size_t antes = calls.size();
  for (int i = 0; i < 4; ++i) enter();
  ASSERT_EQ(calls.size(), antes + 1);
  EXPECT_EQ(calls.back().code, 5);
  EXPECT_EQ(QApplication::focusWidget(), botao("BitBtn21"));
}

// While the chart is shown, Tab and Shift+Tab reach nothing behind it; once
// it is closed the menu takes the focus again, on the chart's button.
TEST_F(WindowFixture, TabCannotReachTheControlsBehindTheChart) {
  marcador();
  abreJanela();
  form->dispatch().set(31, [](reports::ReportContext& c) {
    c.tables.DespCons.setIndexName("");
    c.tables.DespCons.emptyTable();
    c.tables.DespCons.setIndexName("ValorDesp");
    c.tables.DespCons.open();
    c.chart->showChart("Resumo das Despesas", c.tables.DespCons);
  });
  clica("BitBtn14");
  clica("BitBtn10");
  ASSERT_TRUE(form->chartView()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), botao("BitBtn12"));
  for (const Qt::KeyboardModifier m : {Qt::NoModifier, Qt::ShiftModifier})
    for (int i = 0; i < 20; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
      ASSERT_EQ(QApplication::focusWidget(), botao("BitBtn12")) << i;
    }
  for (const QString& n : menu::menuButtons()) EXPECT_FALSE(botao(n.toLatin1().constData())->isEnabled()) << n.toStdString();

  enter();  // "Fechar Gráfico"
  EXPECT_FALSE(form->chartView()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), botao("BitBtn14"));
  for (const QString& n : menu::menuButtons()) EXPECT_TRUE(botao(n.toLatin1().constData())->isEnabled()) << n.toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), botao("BitBtn3"));
}
