// The login as a person meets it: the window without the marker, the panel,
// the files written at login, the next start taking the session over.
#include <QTimer>

#include "app/Hooks.h"
#include "app/WindowFixture.h"
#include "helpers/Wait.h"
#include "login/Credentials.h"
#include "login/Usuarios.h"

namespace {

struct LoginWindow : WindowFixture {
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* t : {"Usuarios.DB", "Parsist2.DB", "PathCent.DB"}) emptySuiteTable(t);
    data::writeSuiteTable(*engine, *data::layoutOf("Parsist.DB"),
                          {{px::Value::integer(0), px::Value::integer(1), px::Value::text("Drogaria")}});
    emptyPeriod();
    login::addUser(*engine, "MARIA", "Segredo", true);
  }

  // The window with the program's own start-up steps; `activate` false leaves
  // it shown but never activated.
  void startWindow(bool activate = true) {
    form = std::make_unique<app::TForm1>(*engine, clock, &sink);
    form->startup().hooks() = app::programHooks(form->loginContext());
    form->loginContext().programFolder = dir.path();
    form->show();
    if (!activate) return;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  QWidget* focused() const { return QApplication::focusWidget(); }
  QString fileText(const QString& rel) const {
    QFile f(QDir(dir.path()).filePath(rel));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }
};

}  // namespace

TEST_F(LoginWindow, TheMenuStaysOutOfReachUntilStartUpAndLogin) {
  startWindow(/*activate=*/false);
  // Shown but not yet active: the menu looks and is disabled.
  EXPECT_FALSE(button("BitBtn13")->isEnabled());
  QTest::mouseClick(button("BitBtn13"), Qt::LeftButton);
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());

  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_TRUE(widget("PainelLogin")->isVisible());
  EXPECT_EQ(widget("PainelLogin")->geometry(), QRect(4, 4, 625, 425));
  EXPECT_EQ(focused(), widget("EditNome"));
  // Tab goes round the panel's four controls and never into the menu.
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_TRUE(widget("PainelLogin")->isAncestorOf(focused())) << focused()->objectName().toStdString();
  }
  EXPECT_FALSE(button("BitBtn13")->isEnabled());
}

TEST_F(LoginWindow, AWrongPasswordThenTheRightOneOpensTheMenu) {
  clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)));
  startWindow();
  QTest::keyClicks(lineEdit("EditNome"), "maria");
  QTest::keyClick(lineEdit("EditNome"), Qt::Key_Return);
  EXPECT_EQ(lineEdit("EditNome")->text(), "MARIA");  // upper-cased on leaving
  EXPECT_EQ(focused(), widget("EditSenhaU"));
  QTest::keyClicks(lineEdit("EditSenhaU"), "errada");
  QTest::keyClick(lineEdit("EditSenhaU"), Qt::Key_Return);
  EXPECT_EQ(focused(), widget("BotOkSenha"));
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_EQ(sink.messages, QStringList{"Senha incorreta. Tente novamente."});
  EXPECT_EQ(focused(), widget("EditSenhaU"));
  EXPECT_TRUE(widget("PainelLogin")->isVisible());

  lineEdit("EditSenhaU")->clear();
  QTest::keyClicks(lineEdit("EditSenhaU"), "SEGREDO");
  click("BotOkSenha");
  EXPECT_EQ(sink.messages.size(), 1);
  EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
  EXPECT_FALSE(widget("PainelLogin")->isVisible());
  EXPECT_TRUE(button("BitBtn13")->isEnabled());
  EXPECT_TRUE(lineEdit("EditNome")->text().isEmpty() && lineEdit("EditSenhaU")->text().isEmpty());
  EXPECT_EQ(focused(), widget("BitBtn1"));
  EXPECT_EQ(widget("PainelPeriodo")->pos(), QPoint(180, 104));
  EXPECT_EQ(fileText("LOGON.NLF"), login::Embaralha("MARIA") + "\r\nMARIA\r\n15/03/24\r\n10:00:00\r\n");
  EXPECT_EQ(fileText("ULTATIV.NLF"), "15/03/24\r\n10:00:00\r\n");
  EXPECT_EQ(fileText("LOG/LOG0315.TXT"), " \r\nEm 15/03/2024 as 10:00 MARIA entrou nos Parametros do Sistema.\r\n");

  // Esc now presses "Contas Pagas por F. Pagto.": the period panel of code 2.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_TRUE(widget("PainelPeriodo")->isVisible());
  EXPECT_EQ(form->reportMenu().reportCode(), 2);
  click("BitBtn4");
  form->close();

  // Started again three minutes later: the session is taken over, no panel.
  clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 3, 0)));
  sink.messages.clear();
  startWindow();
  EXPECT_FALSE(widget("PainelLogin")->isVisible());
  EXPECT_TRUE(button("BitBtn13")->isEnabled());
  EXPECT_EQ(fileText("ULTATIV.NLF"), "15/03/24\r\n10:03:00\r\n");
  EXPECT_TRUE(fileText("LOG/LOG0315.TXT").endsWith("as 10:03 MARIA entrou nos Parametros do Sistema.\r\n"));
  // Esc does nothing when the menu opened without a login.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(LoginWindow, HeartbeatEveryTickAndOffForGoodAfterAnError) {
  putNoLoginMarker();
  startWindow();
  EXPECT_EQ(fileText("ULTATIV.NLF"), "15/03/24\r\n10:00:00\r\n");
  form->timer1()->setInterval(10);
  form->timer1()->start();
  clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 1, 0)));
  ASSERT_TRUE(testutil::waitUntil([&] { return fileText("ULTATIV.NLF") == "15/03/24\r\n10:01:00\r\n"; }))
      << fileText("ULTATIV.NLF").toStdString();

  QFile::remove(QDir(dir.path()).filePath("ULTATIV.NLF"));
  QDir(dir.path()).mkdir("ULTATIV.NLF");
  ASSERT_TRUE(testutil::waitUntil([&] { return !sink.errors.isEmpty(); }));
  EXPECT_FALSE(form->timer1()->isActive());
  // Ten more ticks' time: the timer stays off, no second error box.
  testutil::handleEventsFor(100);
  EXPECT_FALSE(form->timer1()->isActive());
  EXPECT_EQ(sink.errors.size(), 1) << sink.errors.join('\n').toStdString();
  EXPECT_TRUE(button("BitBtn13")->isEnabled());  // the module goes on
}
