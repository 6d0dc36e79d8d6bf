// The window's name as an X window manager reads it: the program itself under
// a private Xvfb, its _NET_WM_NAME and WM_NAME read back with xprop. Skipped
// where Xvfb, xprop or xdotool are missing.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "app/TForm1.h"
#include "demo/DemoSuite.h"
#include "data/Form1Tables.h"
#include "store/Engine.h"

namespace {

QString roda(const QString& program, const QStringList& args, const QString& display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("LC_ALL", "C.UTF-8");  // xprop prints the accents as they are
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text between the quotes of xprop's answer; null when it has none.
QString valorDoXprop(const QString& linha) {
  const int a = linha.indexOf('"'), b = linha.lastIndexOf('"');
  return a >= 0 && b > a ? linha.mid(a + 1, b - a - 1) : QString();
}

}  // namespace

TEST(NomeDaJanela, ExactlyTheCaptionForEveryWindowManager) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString xprop = QStandardPaths::findExecutable("xprop");
  const QString xdotool = QStandardPaths::findExecutable("xdotool");
  const QString relcp = QString(RELCP_BIN_DIR) + "/relcp";
  if (xvfb.isEmpty() || xprop.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "sem Xvfb, xprop ou xdotool";
  if (!QFileInfo(relcp).isExecutable()) GTEST_SKIP() << "relcp não foi compilado";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    store::Engine engine(dir.path());
    data::registerIndexes(engine);
    demo::DemoOptions o;
    o.instalments = 50;
    o.today = QDate(2026, 12, 16);
    o.bypass = true;
    demo::makeDemoSuite(engine, o);
  }

  QProcess servidor;
  servidor.setProgram(xvfb);
  servidor.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
  servidor.setStandardErrorFile(QProcess::nullDevice());
  servidor.start();
  QByteArray out;
  while (!out.contains('\n') && servidor.waitForReadyRead(15000)) out += servidor.readAllStandardOutput();
  bool ok = false;
  const int n = out.trimmed().toInt(&ok);
  ASSERT_TRUE(ok) << "o Xvfb não iniciou";
  const QString display = QString(":%1").arg(n);

  QProcess programa;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  programa.setProcessEnvironment(env);
  programa.setStandardOutputFile(QProcess::nullDevice());
  programa.setStandardErrorFile(QProcess::nullDevice());
  programa.start(relcp, {"--suite", dir.path()});
  ASSERT_TRUE(programa.waitForStarted());

  QString netWmName, wmName;
  for (QDeadlineTimer prazo(20000); !prazo.hasExpired() && netWmName.isNull(); QThread::msleep(200)) {
    const QStringList ids = roda(xdotool, {"search", "--onlyvisible", "--class", "relcp"}, display).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
      const QString nome = valorDoXprop(roda(xprop, {"-id", id.trimmed(), "_NET_WM_NAME"}, display));
      if (nome.startsWith("NUV")) {
        netWmName = nome;
        wmName = valorDoXprop(roda(xprop, {"-id", id.trimmed(), "WM_NAME"}, display));
      }
    }
  }
  programa.terminate();
  if (!programa.waitForFinished(5000)) {
    programa.kill();
    programa.waitForFinished();
  }
  servidor.terminate();
  servidor.waitForFinished(5000);

  EXPECT_EQ(netWmName.toStdString(), app::kCaption);
  EXPECT_EQ(wmName.toStdString(), app::kCaption);
}
