/*
 * Drives the main window as a user would, by clicks, typed digits, Enter, Tab, Space and Esc, and
 * checks what is then visible, enabled, focused or recorded. A test prepares the folder first
 * (marker, period record, tables) and then calls openWindow, because startup decides between the
 * login panel and a ready menu. A report button opens the period panel, and building hands its
 * dates to a report code that is recorded in `calls`. Messages and errors are read from `sink`,
 * while `startups` and `restarts` count what the window does at its beginning and end.
 */
#include <QLabel>

#include "app/Controls.h"
#include "app/WindowFixture.h"
#include "menu/ReportMenu.h"
#include "reports/Aging.h"

TEST_F(WindowFixture, ControlsSitWhereTheMenuPutsThem) {
  putNoLoginMarker();
  openWindow();
  EXPECT_EQ(form->windowTitle(), "NUV SISTEMAS - Módulo Financeiro");
  EXPECT_EQ(form->size(), QSize(632, 453));  // client area of the 640 x 480 window
  EXPECT_EQ(widget("PainelRelatorios")->geometry(), QRect(0, 0, 632, 453));

  struct Place {
    const char* name;
    QRect geom;
    const char* caption;
  };
  // geometry() is relative to the parent widget, so BitBtn10, BitBtn4 and the two login buttons
  // count from the corner of their panel. The menu column runs from x 184 to 472 and split rows
  // must fill it: BitBtn7 ends at 184 + 125 = 309, BitBtn9 runs from 310 to 439 and BitBtn8 from
  // 440 to 472.
  const Place places[] = {
      {"BitBtn3", {184, 64, 255, 30}, "Despesas por F. Pagto"},
      {"BitBtn14", {440, 64, 32, 30}, ""},
      {"BitBtn13", {184, 94, 288, 30}, "Contas a Pagar por F. Pagto."},
      {"BitBtn1", {184, 124, 288, 30}, "Contas Pagas por F. Pagto."},
      {"BitBtn21", {184, 154, 288, 30}, "Contas a Pagar por Conta"},
      {"BitBtn5", {184, 184, 288, 30}, "Contas Pagas por Conta"},
      {"BitBtn7", {184, 214, 125, 30}, "Contas a Pagar"},
      {"BitBtn9", {310, 214, 129, 30}, "Consolidação"},
      {"BitBtn8", {440, 214, 32, 30}, ""},
      {"BitBtn6", {184, 244, 125, 30}, "Contas Pagas"},
      {"BitBtn11", {310, 244, 162, 30}, "Consolid. p/ Desp."},
      {"BitBtn22", {184, 274, 288, 30}, "Cheques Pré-datados"},
      {"BitBtn2", {184, 304, 288, 30}, "Sair"},
      {"BitBtn12", {452, 418, 163, 25}, "Fechar Gráfico"},
      {"BitBtn10", {134, 104, 129, 25}, "Montar Relatório"},
      {"BitBtn4", {15, 104, 108, 25}, "Cancelar"},
      {"BotOkSenha", {401, 175, 69, 25}, "OK"},
      {"BotCancSenha", {401, 204, 69, 25}, "Cancela"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    QPushButton* b = button(p.name);
    EXPECT_EQ(b->geometry(), p.geom);
    EXPECT_EQ(b->text(), QString::fromUtf8(p.caption));
  }
  EXPECT_FALSE(button("BitBtn14")->icon().isNull());
  EXPECT_FALSE(button("BitBtn8")->icon().isNull());
  EXPECT_EQ(button("BitBtn2")->font().pixelSize(), 16);
  // The Active group is named because a palette keeps separate colours for active, inactive and
  // disabled widgets, and the result must not hang on the window's focus.
  EXPECT_EQ(button("BitBtn2")->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
  EXPECT_EQ(button("BitBtn7")->palette().color(QPalette::Active, QPalette::ButtonText), QColor(128, 0, 0));
  EXPECT_EQ(button("BitBtn13")->font().pixelSize(), 13);
  EXPECT_TRUE(button("BitBtn13")->font().bold());

  auto* title = form->findChild<QLabel*>("Label24");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Relatórios de Contas a Pagar");
  EXPECT_EQ(title->pos(), QPoint(24, 16));

  EXPECT_EQ(lineEdit("DBEditDataInicial")->geometry(), QRect(116, 39, 100, 24));
  EXPECT_EQ(lineEdit("DBEditDataFinal")->geometry(), QRect(116, 66, 100, 24));
  EXPECT_EQ(lineEdit("EditSenhaU")->echoMode(), QLineEdit::Password);
  // The login panel is set in bold Times; its two buttons at 13 pixels.
  for (const char* name : {"EditNome", "Label429", "BotOkSenha", "BotCancSenha"}) {
    SCOPED_TRACE(name);
    const QFont f = widget(name)->font();
    EXPECT_EQ(f.family(), "Times New Roman");
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(f.pixelSize(), QByteArray(name).startsWith("Bot") ? 13 : 16);
  }

  // Hidden at start: the period panel, the chart and its button, the login panel.
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_FALSE(widget("DBChart1")->isVisible());
  EXPECT_FALSE(widget("DBChart1")->isEnabled());
  EXPECT_FALSE(button("BitBtn12")->isVisible());
  EXPECT_FALSE(widget("PainelLogin")->isVisible());
}

// The period panel's place depends on the startup path: (180, 104) with the marker, (51, 88)
// behind the login panel.
TEST_F(WindowFixture, WithTheMarkerTheMenuIsReadyAtOnce) {
  putNoLoginMarker();
  openWindow();
  EXPECT_EQ(startups, 1);
  EXPECT_FALSE(widget("PainelLogin")->isVisible());
  EXPECT_TRUE(widget("PainelRelatorios")->isEnabled());
  EXPECT_EQ(widget("PainelPeriodo")->geometry(), QRect(180, 104, 277, 138));
  EXPECT_TRUE(button("BitBtn3")->isEnabled());

  // A message box and its return, or another program, activate the window again: no second run.
  QWidget other;
  other.show();
  other.activateWindow();
  // Activation arrives as an event from the window system. Without this wait `form` might never
  // have lost it, and the count below would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(startups, 1);
}

// The panel leaves only a rim of the 632 x 453 client area: it ends at 4 + 625 = 629 and 4 + 425 =
// 429. Covering the menu would not keep Tab out, so its buttons must be disabled as well.
TEST_F(WindowFixture, WithoutTheMarkerTheLoginPanelCoversTheMenu) {
  openWindow();
  QWidget* login = widget("PainelLogin");
  EXPECT_TRUE(login->isVisible());
  EXPECT_EQ(login->geometry(), QRect(4, 4, 625, 425));
  EXPECT_EQ(QApplication::focusWidget(), lineEdit("EditNome"));
  EXPECT_FALSE(button("BitBtn3")->isEnabled());  // neither mouse nor keyboard reach the menu
  EXPECT_EQ(widget("PainelPeriodo")->pos(), QPoint(51, 88));
  EXPECT_EQ(form->cancelButton(), button("BotCancSenha"));
}

TEST_F(WindowFixture, CancelaOfTheLoginPanelEndsTheProgramAndRestartsTheCompanion) {
  openWindow(/*companion=*/true);
  // The key goes to the name box, not to the form, so it has to travel on from a focused editor to
  // end the program.
  QTest::keyClick(lineEdit("EditNome"), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(restarts, 1);
}

// Once the panel is open, the keyboard does the rest: Enter moves from the first box to the
// second, then to the build button, and a third Enter presses it.
TEST_F(WindowFixture, TypeDatesWithEnterAndBuild) {
  putNoLoginMarker();
  emptyPeriod();
  openWindow();
  click("BitBtn13");
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), lineEdit("DBEditDataInicial"));
  for (const char* b : {"BitBtn13", "BitBtn21", "BitBtn22", "BitBtn2", "BitBtn3", "BitBtn1", "BitBtn6", "BitBtn7", "BitBtn9"})
    EXPECT_FALSE(button(b)->isEnabled()) << b;
  // These four stay usable while the panel is open. Later tests depend on it: BitBtn11 and BitBtn5
  // change the report under dates already typed.
  for (const char* b : {"BitBtn5", "BitBtn11", "BitBtn8", "BitBtn14"}) EXPECT_TRUE(button(b)->isEnabled()) << b;

  typeInto("DBEditDataInicial", "010224");
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "01/02/24");
  enter();
  EXPECT_EQ(QApplication::focusWidget(), lineEdit("DBEditDataFinal"));
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "01/02/24");  // the box never got the Enter
  QTest::keyClicks(lineEdit("DBEditDataFinal"), "290224");
  enter();
  EXPECT_EQ(QApplication::focusWidget(), button("BitBtn10"));
  // The Enter that leaves the second box must not also press the button it moves to.
  EXPECT_TRUE(calls.empty());
  enter();  // Enter on "Montar Relatório" presses it

  ASSERT_EQ(calls.size(), 1u);
  // The code follows the menu button that opened the panel: BitBtn13 gives 1 here and BitBtn6
  // gives 8 further down.
  EXPECT_EQ(calls[0].code, 1);
  EXPECT_EQ(calls[0].start, day(1, 2, 24));
  EXPECT_EQ(calls[0].end, day(29, 2, 24));
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_TRUE(button("BitBtn2")->isEnabled());
  EXPECT_TRUE(button("BitBtn13")->isEnabled());

  // Reopened, the panel shows the last dates; "Cancelar" keeps them.
  click("BitBtn7");
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "01/02/24");
  EXPECT_EQ(lineEdit("DBEditDataFinal")->text(), "29/02/24");
  // This date is typed and then abandoned with BitBtn4. BitBtn6 must show 01/02/24 again, so a
  // cancelled edit leaves the stored period as it was.
  typeInto("DBEditDataInicial", "150324");
  click("BitBtn4");
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  click("BitBtn6");
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "01/02/24");
  click("BitBtn10");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].code, 8);
  EXPECT_TRUE(sink.messages.isEmpty());
}

// BitBtn3 clears both boxes each time it opens the panel, where BitBtn7 and BitBtn6 above show the
// dates used last. An empty box reads as its bare separators.
TEST_F(WindowFixture, EmptyPeriodoStartsEmptyBoxesEveryTime) {
  putNoLoginMarker();
  openWindow();
  click("BitBtn3");
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "//");
  typeInto("DBEditDataInicial", "010324");
  typeInto("DBEditDataFinal", "310324");
  click("BitBtn10");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].start, day(1, 3, 24));
  click("BitBtn3");
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "//");
  click("BitBtn10");  // empty boxes: the builder gets 0 and 0
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].start, 0);
  EXPECT_EQ(calls[1].end, 0);
}

// February has no 31st day, so the date is refused although its digits fill the box. Enter must
// not move on, and the build button must check again: the message count goes from 1 to 2 with no
// report built.
TEST_F(WindowFixture, AnInvalidDateIsRefusedAndKeepsTheFocus) {
  putNoLoginMarker();
  openWindow();
  click("BitBtn1");
  typeInto("DBEditDataInicial", "310224");
  enter();
  EXPECT_EQ(sink.messages, QStringList{"'31/02/24' não é uma data válida"});
  EXPECT_EQ(QApplication::focusWidget(), lineEdit("DBEditDataInicial"));
  click("BitBtn10");
  EXPECT_EQ(sink.messages.size(), 2);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
}

TEST_F(WindowFixture, SairIsNotUsableWhileThePanelIsOpen) {
  putNoLoginMarker();
  openWindow(/*companion=*/true);
  click("BitBtn21");
  // Qt drops a click on a disabled button, so this one leaves the window open. After BitBtn4 the
  // same click ends the program.
  click("BitBtn2");
  EXPECT_TRUE(form->isVisible());
  // Esc does nothing when the menu was made ready without a login.
  QTest::keyClick(lineEdit("DBEditDataInicial"), Qt::Key_Escape);
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
  click("BitBtn4");
  // The two tables are created and opened so that closing the window has something to close.
  emptySuiteTable("ContasPR.db");
  emptySuiteTable("FormasPg.db");
  form->tables().ContasPR.open();
  form->tables().FormasPg.open();
  click("BitBtn2");
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->tables().ContasPR.active());
  EXPECT_FALSE(form->tables().FormasPg.active());
  EXPECT_EQ(restarts, 1);
}

TEST_F(WindowFixture, ABuilderErrorLeavesThePanelUp) {
  putNoLoginMarker();
  openWindow();
  // Replaces the builder behind BitBtn1, whose code is 2, so it has to come after openWindow has
  // made the form. The window must catch the exception itself, since Qt does not support
  // exceptions leaving an event handler.
  form->dispatch().set(2, [](reports::ReportContext&) {
    throw px::EngineError(px::ErrorKind::NotFound, "Tabela não encontrada: Parcelas.DB");
  });
  click("BitBtn1");
  typeInto("DBEditDataInicial", "010124");
  typeInto("DBEditDataFinal", "310124");
  click("BitBtn10");
  EXPECT_EQ(sink.errors, QStringList{"Tabela não encontrada: Parcelas.DB"});
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
  EXPECT_FALSE(button("BitBtn2")->isEnabled());
  click("BitBtn4");
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_TRUE(button("BitBtn2")->isEnabled());
}

TEST_F(WindowFixture, ConsolidPorDespesaWhileThePanelIsOpenBuildsCode11) {
  putNoLoginMarker();
  openWindow();
  click("BitBtn7");
  typeInto("DBEditDataInicial", "050124");
  // BitBtn11 takes over the panel opened for BitBtn7: the typed start date stays, focus returns to
  // the first box, and the one build runs code 11.
  click("BitBtn11");
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "05/01/24");
  EXPECT_EQ(QApplication::focusWidget(), lineEdit("DBEditDataInicial"));
  click("BitBtn10");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 11);
  EXPECT_EQ(calls[0].start, day(5, 1, 24));
}

TEST_F(WindowFixture, DatesTypedSurviveTabbingPastThePanelButtonsToAnotherReport) {
  putNoLoginMarker();
  emptyPeriod();
  openWindow();
  click("BitBtn7");
  typeInto("DBEditDataInicial", "010424");
  enter();
  QTest::keyClicks(lineEdit("DBEditDataFinal"), "300424");
  for (const char* next : {"BitBtn10", "BitBtn4", "BitBtn5"}) {
    // Focus moves with each Tab, so the key goes to whichever widget holds it now. The first Tab
    // also leaves the end-date box, whose text must survive that.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), next);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // "Contas Pagas por Conta"
  EXPECT_EQ(lineEdit("DBEditDataInicial")->text(), "01/04/24");
  EXPECT_EQ(lineEdit("DBEditDataFinal")->text(), "30/04/24");
  click("BitBtn10");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 6);
  EXPECT_EQ(calls[0].end, day(30, 4, 24));
  EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(WindowFixture, TabWalksTheMenuInItsOwnOrder) {
  putNoLoginMarker();
  openWindow();
  button("BitBtn3")->setFocus();
  // Not the order on screen: the hidden period panel sits after "Sair", the pie buttons last.
  const char* order[] = {"BitBtn3", "BitBtn13", "BitBtn1", "BitBtn21", "BitBtn22", "BitBtn2", "BitBtn5",
                         "BitBtn6", "BitBtn7",  "BitBtn9", "BitBtn11", "BitBtn8",  "BitBtn14", "BitBtn3"};
  // AgingButton has no place in this walk. The list ends with the button it began with, which
  // proves that the chain closes.
  for (const char* name : order) {
    EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

TEST_F(WindowFixture, TabWalksThePeriodPanelInItsOrder) {
  putNoLoginMarker();
  emptyPeriod();
  openWindow();
  click("BitBtn9");
  // BitBtn5 follows BitBtn4 because the panel sits between BitBtn2 and BitBtn5 in the menu's
  // chain, and the open panel leaves BitBtn5 enabled.
  const char* order[] = {"DBEditDataInicial", "DBEditDataFinal", "BitBtn10", "BitBtn4", "BitBtn5"};
  for (const char* name : order) {
    EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

TEST_F(WindowFixture, AMissingPeriodoTableIsShownAndCancelBringsTheMenuBack) {
  putNoLoginMarker();
  QFile::remove(engine->tablePath("c:\\zeduziri\\dados", "Periodo.DB"));
  openWindow();
  click("BitBtn13");
  ASSERT_EQ(sink.errors.size(), 1);
  EXPECT_TRUE(sink.errors[0].contains("Periodo", Qt::CaseInsensitive)) << sink.errors[0].toStdString();
  click("BitBtn10");
  // Opening the panel gave the first error and building gives the second. Cancelling has to work
  // without the table, or the menu would stay locked.
  EXPECT_EQ(sink.errors.size(), 2);
  EXPECT_TRUE(calls.empty());
  click("BitBtn4");
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_TRUE(button("BitBtn2")->isEnabled());
}

// Aged payables from the menu's free space, below "Sair": a panel with the
// one date it asks for (today at first), the report handed to the viewer.
TEST_F(WindowFixture, AgedPayablesFromTheirOwnButtonAndPanel) {
  putNoLoginMarker();
  emptySuiteTable("ContasPR.db");
  emptySuiteTable("Parcelas.DB");
  openWindow();
  // Takes the viewer's place: it keeps a copy of each request and answers true, so the window goes
  // on as after a successful start.
  struct Recording : runner::ReportLauncher {
    std::vector<runner::RunRequest> runs;
    bool launch(const runner::RunRequest& r) override {
      runs.push_back(r);
      return true;
    }
  } viewer;
  form->relatorio().setLauncher(&viewer);
  EXPECT_EQ(button("AgingButton")->geometry(), QRect(184, 344, 288, 30));
  EXPECT_FALSE(widget("AgingPanel")->isVisible());

  click("AgingButton");
  EXPECT_TRUE(widget("AgingPanel")->isVisible());
  EXPECT_EQ(lineEdit("AgingDate")->text(), "15/03/24");
  EXPECT_EQ(QApplication::focusWidget(), lineEdit("AgingDate"));
  for (const QString& b : menu::menuButtons()) EXPECT_FALSE(button(b.toUtf8().constData())->isEnabled()) << b.toStdString();
  EXPECT_FALSE(button("AgingButton")->isEnabled());

  // A date that is none is refused; the panel stays for another.
  typeInto("AgingDate", "310224");
  click("AgingBuild");
  EXPECT_TRUE(viewer.runs.empty());
  ASSERT_EQ(sink.messages.size(), 1);
  EXPECT_TRUE(widget("AgingPanel")->isVisible());

  typeInto("AgingDate", "290224");
  enter();
  EXPECT_EQ(QApplication::focusWidget(), button("AgingBuild"));
  enter();
  ASSERT_EQ(viewer.runs.size(), 1u);
  EXPECT_EQ(viewer.runs[0].agingRanges, reports::kAgingRanges);
  // The one date the panel asks for travels as the end of the period.
  EXPECT_EQ(viewer.runs[0].periodEnd, day(29, 2, 24));
  EXPECT_TRUE(viewer.runs[0].summary);
  EXPECT_TRUE(viewer.runs[0].layoutPath.isEmpty());
  EXPECT_FALSE(widget("AgingPanel")->isVisible());
  for (const QString& b : menu::menuButtons()) EXPECT_TRUE(button(b.toUtf8().constData())->isEnabled()) << b.toStdString();
  EXPECT_TRUE(calls.empty());  // no report code was dispatched

  // "Cancelar" closes it with nothing run.
  click("AgingButton");
  click("AgingCancel");
  EXPECT_FALSE(widget("AgingPanel")->isVisible());
  EXPECT_EQ(viewer.runs.size(), 1u);
}
