// The companion synchroniser against a real X server: a private Xvfb, a small
// window of the companion's class, and a shell script standing in for the
// companion's program that records each start.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "helpers/FileLimit.h"
#include "app/Synchronizer.h"
#include "data/Form1Tables.h"
#include "menu/Startup.h"
#include "helpers/RecordingSink.h"
#include "helpers/Wait.h"
#include "helpers/Xvfb.h"
#include "store/Engine.h"

namespace {

// An X server of our own for the whole program: a desktop the test runs on
// must not answer for it, and a machine without one still runs the tests.
class XServer {
 public:
  static XServer& get() {
    static XServer d;
    return d;
  }
  const QString& name() const { return name_; }
  const QString& whyNot() const { return whyNot_; }

 private:
  XServer() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
      whyNot_ = "Xvfb não está instalado (pacote xvfb)";
      return;
    }
    if (QString(RELCP_CLASS_WINDOW).isEmpty()) {
      whyNot_ = "janela-de-classe não foi compilada (pacote libx11-dev)";
      return;
    }
    name_ = testutil::startXvfb(server_, xvfb, "320x240x24");
    if (name_.isNull()) whyNot_ = "o Xvfb não iniciou";
  }
  ~XServer() {
    server_.terminate();
    server_.waitForFinished(5000);
  }

  QProcess server_;
  QString name_;
  QString whyNot_;
};

// DISPLAY set for one test and put back afterwards.
class DisplayVar {
 public:
  explicit DisplayVar(const QString& value) : had_(qEnvironmentVariableIsSet("DISPLAY")), old_(qgetenv("DISPLAY")) {
    if (value.isNull()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", value.toLocal8Bit());
  }
  ~DisplayVar() {
    if (had_) qputenv("DISPLAY", old_);
    else qunsetenv("DISPLAY");
  }

 private:
  bool had_;
  QByteArray old_;
};

// A window of `cls` until the object goes.
class ClassWindow {
 public:
  ClassWindow(const QString& cls, const QString& mode = {}) {
    QStringList args{cls};
    if (!mode.isEmpty()) args << mode;
    p_.start(RELCP_CLASS_WINDOW, args);
    while (!p_.readAllStandardOutput().contains("pronta") && p_.waitForReadyRead(10000)) {
    }
  }
  ~ClassWindow() {
    p_.closeWriteChannel();
    if (!p_.waitForFinished(5000)) p_.kill();
  }

 private:
  QProcess p_;
};

class SynchronizerTest : public ::testing::Test {
 protected:
  // A fresh suite folder (again for each case of a table).
  void SetUp() override {
    tables.reset();
    engine.reset();
    suiteDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(suiteDir->isValid());
    engine = std::make_unique<store::Engine>(suiteDir->path());
    tables = std::make_unique<data::Form1Tables>(*engine);
  }

  void needX() {
    if (XServer::get().name().isEmpty()) GTEST_SKIP() << "sem servidor X: " << XServer::get().whyNot().toStdString();
    display = std::make_unique<DisplayVar>(XServer::get().name());
  }

  // The companion's program: a script that appends its argument count to rodou.txt.
  void putCompanionProgram(const QString& name = "zezodedi.EXE") {
    QFile f(suiteDir->filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\necho $# >> '%1'\n").arg(suiteDir->filePath("rodou.txt")).toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  }
  // The programs running from the suite folder, found by their command line
  // (the stand-in runs as "/bin/sh <folder>/zezodedi.EXE").
  int runningFromSuite() const {
    const QByteArray folder = QFile::encodeName(suiteDir->path());
    int n = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (pid.toInt() <= 0) continue;
      QFile cmdline("/proc/" + pid + "/cmdline");
      if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(folder)) ++n;
    }
    return n;
  }
  // What the stand-in recorded once every start made so far has ended: a
  // detached start returns once the program runs, so a start that should
  // not have happened is in the record too.
  QByteArray runsRecorded() {
    EXPECT_TRUE(testutil::waitUntil([&] { return runningFromSuite() == 0; }, 10000, 20)) << "the companion's program never ended";
    QFile f(suiteDir->filePath("rodou.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray closeRequest() {
    QFile f(engine->suitePath(app::kCloseRequestFile));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nenhum>");
  }

  // Startup wired as the window wires it.
  std::unique_ptr<menu::Startup> startup() {
    menu::StartupHooks h;
    h.lookForCompanion = [this] { return app::findSynchronizer(*engine); };
    h.restartCompanion = [this] { app::restartSynchronizer(*engine); };
    return std::make_unique<menu::Startup>(*engine, sink, h);
  }

  std::unique_ptr<QTemporaryDir> suiteDir;
  std::unique_ptr<DisplayVar> display;
  std::unique_ptr<store::Engine> engine;
  std::unique_ptr<data::Form1Tables> tables;
  testutil::RecordingSink sink;
};

TEST_F(SynchronizerTest, RunningCompanionIsAskedToCloseOnceAndStartedAgainAtTheEnd) {
  needX();
  for (const QString mode : {"", "--moldura"}) {
    SCOPED_TRACE(mode.toStdString());
    SetUp();
    putCompanionProgram();
    {
      // An old request, in other letter case, is replaced in place.
      QFile old(suiteDir->filePath("ZEZODEDI.FEC"));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("pedido antigo, mais longo que o novo\r\n");
    }
    ClassWindow window("TFormZezodedi", mode);
    auto st = startup();
    st->runSteps();
    EXPECT_TRUE(st->companionFound());
    EXPECT_EQ(closeRequest(), QByteArray("Favor fechar o ZEZODEDI\r\n"));
    QStringList files = QDir(suiteDir->path()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList({"ZEZODEDI.FEC", "zezodedi.EXE"}));  // no temporary file left

    // Activated again (after a message box, say): no second request.
    QFile::remove(suiteDir->filePath("ZEZODEDI.FEC"));
    st->runSteps();
    EXPECT_FALSE(QFile::exists(suiteDir->filePath("ZEZODEDI.FEC")));

    // Closing starts the program by its path alone, once, even with its window still open.
    st->shutDown(*tables);
    EXPECT_EQ(runsRecorded(), "0\n");
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
  }
}

TEST_F(SynchronizerTest, NothingIsAskedOrStartedWithoutTheCompanionsTopLevelWindow) {
  needX();
  struct Case {
    const char* name;
    const char* windowClass;  // nullptr: no window at all
    const char* mode;
  };
  const Case cases[] = {{"nenhuma janela", nullptr, ""},
                        {"outra classe", "TFormZezodedi2", ""},
                        {"janela filha de outro programa", "TFormZezodedi", "--filha"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    putCompanionProgram();
    std::unique_ptr<ClassWindow> window;
    if (c.windowClass) window = std::make_unique<ClassWindow>(c.windowClass, c.mode);
    auto st = startup();
    st->runSteps();
    EXPECT_FALSE(st->companionFound());
    EXPECT_EQ(closeRequest(), "<nenhum>");
    st->shutDown(*tables);
    EXPECT_EQ(runsRecorded(), "");
  }
}

TEST_F(SynchronizerTest, MissingProgramIsNotStartedAndNotReported) {
  needX();
  ClassWindow window("TFormZezodedi");
  putCompanionProgram("ZezOdedi.exe.old");  // a look-alike that must not be taken for it
  auto st = startup();
  st->runSteps();
  ASSERT_TRUE(st->companionFound());
  st->shutDown(*tables);
  EXPECT_EQ(runsRecorded(), "");
  EXPECT_TRUE(sink.errors.isEmpty());
  EXPECT_TRUE(sink.messages.isEmpty());
}

// A request that cannot be written still leaves the companion found: it is
// started again at the end although it was never asked to close.
TEST_F(SynchronizerTest, FailedRequestStillCountsAsFound) {
  needX();
  ClassWindow window("TFormZezodedi");
  putCompanionProgram();
  ASSERT_TRUE(QDir(suiteDir->path()).mkdir("ZezOdedi.Fec"));  // a folder where the file goes

  bool found = false;
  try {
    app::findSynchronizer(*engine, &found);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Não foi possível gravar o pedido de fechamento do sincronizador"))
        << e.what();
  }
  EXPECT_TRUE(found);

  app::Synchronizer s(*engine);
  EXPECT_THROW(s.lookFor(), std::runtime_error);
  EXPECT_TRUE(s.wasFound());
  s.relaunch();
  EXPECT_EQ(runsRecorded(), "0\n");
}

// The companion may read the request at any moment: a full disk leaves the
// previous request as it was, never a cut one.
TEST_F(SynchronizerTest, RequestIsWrittenWholeOrNotAtAll) {
  const QByteArray oldRequest = "pedido antigo\r\n";
  {
    QFile f(suiteDir->filePath("ZezOdedi.Fec"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(oldRequest);
  }
  {
    FileLimit disk(8);
    EXPECT_THROW(app::PedeFechamentoSincr(*engine), std::runtime_error);
  }
  EXPECT_EQ(closeRequest(), oldRequest);
  EXPECT_EQ(QDir(suiteDir->path()).entryList(QDir::Files), QStringList({"ZezOdedi.Fec"}));
  app::PedeFechamentoSincr(*engine);
  EXPECT_EQ(closeRequest(), "Favor fechar o ZEZODEDI\r\n");
}

TEST_F(SynchronizerTest, WithoutAnXDisplayNoWindowIsFound) {
  for (const QString& value : {QString(), QString(":"), QString("/nao/existe:0")}) {
    SCOPED_TRACE(value.toStdString());
    DisplayVar unset(value);
    bool found = true;
    EXPECT_FALSE(app::findSynchronizer(*engine, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(closeRequest(), "<nenhum>");
  }
}

}  // namespace
