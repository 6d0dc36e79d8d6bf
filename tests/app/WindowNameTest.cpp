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
#include "helpers/Xvfb.h"

namespace {

// Runs a program to its end on the given display and returns what it wrote to standard output. The
// exit code is not looked at: a program that fails to start or hangs shows up only as missing
// text.
QString runOn(const QString& program, const QStringList& args, const QString& display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("LC_ALL", "C.UTF-8");  // xprop prints the accents as they are
  p.setProcessEnvironment(env);
  p.start(program, args);
  // After ten seconds the program is killed; the second wait lets it end before its output is read
  // and p is destroyed.
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text between the quotes of xprop's answer; null when it has none.
QString xpropValue(const QString& line) {
  // From WM_NAME(STRING) = "abc" this takes abc. Searching from both ends keeps quotes inside the
  // name, and a lone quote gives a == b, hence null.
  const int a = line.indexOf('"'), b = line.lastIndexOf('"');
  return a >= 0 && b > a ? line.mid(a + 1, b - a - 1) : QString();
}

}  // namespace

TEST(WindowName, ExactlyTheCaptionForEveryWindowManager) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString xprop = QStandardPaths::findExecutable("xprop");
  const QString xdotool = QStandardPaths::findExecutable("xdotool");
  const QString relcp = QString(RELCP_BIN_DIR) + "/relcp";
  if (xvfb.isEmpty() || xprop.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "sem Xvfb, xprop ou xdotool";
  if (!QFileInfo(relcp).isExecutable()) GTEST_SKIP() << "relcp não foi compilado";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    // The block ends the engine's life before the program opens the same folder.
    store::Engine engine(dir.path());
    data::registerIndexes(engine);
    demo::DemoOptions o;
    o.instalments = 50;
    o.today = QDate(2026, 12, 16);
    o.bypass = true;
    demo::makeDemoSuite(engine, o);
  }

  QProcess server;
  const QString display = testutil::startXvfb(server, xvfb, "800x600x24");
  ASSERT_FALSE(display.isNull()) << "o Xvfb não iniciou";

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  // Overrides a platform inherited from the test's environment, so that the window really is made
  // on the X server.
  env.insert("QT_QPA_PLATFORM", "xcb");
  program.setProcessEnvironment(env);
  program.setStandardOutputFile(QProcess::nullDevice());
  program.setStandardErrorFile(QProcess::nullDevice());
  program.start(relcp, {"--suite", dir.path()});
  ASSERT_TRUE(program.waitForStarted());

  QString netWmName, wmName;
  // The deadline is checked only between rounds. The search may list several windows, so a name
  // counts only if it starts with NUV, and both properties are read from that same window.
  for (QDeadlineTimer deadline(20000); !deadline.hasExpired() && netWmName.isNull(); QThread::msleep(200)) {
    const QStringList ids = runOn(xdotool, {"search", "--onlyvisible", "--class", "relcp"}, display).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
      const QString name = xpropValue(runOn(xprop, {"-id", id.trimmed(), "_NET_WM_NAME"}, display));
      if (name.startsWith("NUV")) {
        netWmName = name;
        wmName = xpropValue(runOn(xprop, {"-id", id.trimmed(), "WM_NAME"}, display));
      }
    }
  }
  // The program is stopped before the server, so it does not lose its display while closing.
  program.terminate();
  if (!program.waitForFinished(5000)) {
    program.kill();
    program.waitForFinished();
  }
  server.terminate();
  server.waitForFinished(5000);

  // The prefix was enough to pick the window; full equality also catches text added after the
  // caption. On a timeout both names are still null and compare as empty strings.
  EXPECT_EQ(netWmName.toStdString(), app::kCaption);
  EXPECT_EQ(wmName.toStdString(), app::kCaption);
}
