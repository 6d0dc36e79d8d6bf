// The viewer's channel as a hostile neighbour meets it: the folder it lives
// in, a file squatting its name, a listener of another user.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QSysInfo>
#include <QThread>
#include <functional>

#include "runner/Protocol.h"
#include "helpers/TabCprFixture.h"
#include "helpers/TestChannel.h"
#include "runner/ViewerLauncher.h"
#include "helpers/ErrorOf.h"

namespace runner {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// Sets an environment variable for one scope; unset with a null value.
class Env {
 public:
  Env(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  }
  ~Env() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

QString mode(const QString& path) {
  struct stat st {};
  lstat(QFile::encodeName(path).constData(), &st);
  return QString::number(st.st_mode & 07777, 8);
}

// A temporary folder's name another user made first is not ours: the
// channel goes to a folder of the user's own home, which both ends find.
TEST(ChannelFolder, PrivateFolderOrAClearRefusal) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString mine = QDir(tmp.path()).filePath(QStringLiteral("relcp-%1").arg(geteuid()));
  const QString xdg = QDir(tmp.path()).filePath("run");
  const QString home = QDir(tmp.path()).filePath("casa");
  QDir().mkpath(home);
  const QString fallback = QDir(home).filePath(".relcp-viewer-" + QSysInfo::machineHostName());
  struct Case {
    const char* name;
    std::function<void()> prepare;
    QByteArray runtimeDir;  // XDG_RUNTIME_DIR; null: unset
    QString wantFolder;     // the channel's folder; empty: refused
    const char* wantWords;  // in the refusal
    bool rootOnly = false;
  };
  auto ofAnotherUser = [&](const QString& dir) {
    QDir().mkpath(dir);
    chmod(QFile::encodeName(dir), 0700);
    ASSERT_EQ(chown(QFile::encodeName(dir), kOtherUser, kOtherUser), 0);
  };
  const Case cases[] = {
      {"runtime folder of ours, 0700", [&] { QDir().mkpath(xdg); chmod(QFile::encodeName(xdg), 0700); },
       QFile::encodeName(xdg), xdg, nullptr},
      {"runtime folder open to others: own folder made 0700",
       [&] { QDir().mkpath(xdg); chmod(QFile::encodeName(xdg), 0755); }, QFile::encodeName(xdg), mine, nullptr},
      {"no runtime folder: own folder made 0700", [] {}, QByteArray(), mine, nullptr},
      {"own folder is a link: the home's", [&] { QDir().mkpath(xdg + "2"); QFile::link(xdg + "2", mine); }, QByteArray(),
       fallback, nullptr},
      {"own folder open to others: the home's", [&] { QDir().mkpath(mine); chmod(QFile::encodeName(mine), 0777); },
       QByteArray(), fallback, nullptr},
      {"own folder is a file: the home's", [&] { QFile f(mine); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }, QByteArray(),
       fallback, nullptr},
      {"own folder made first by another user: the home's", [&] { ofAnotherUser(mine); }, QByteArray(), fallback, nullptr,
       true},
      {"both taken", [&] { ofAnotherUser(mine); QDir().mkpath(xdg + "2"); QFile::link(xdg + "2", fallback); }, QByteArray(),
       {}, "link simbólico", true},
      {"both open to others",
       [&] {
         for (const QString& d : {mine, fallback}) {
           QDir().mkpath(d);
           chmod(QFile::encodeName(d), 0777);
         }
       },
       QByteArray(), {}, "0777"},
  };
  const Env tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
  const Env homeDir("HOME", QFile::encodeName(home));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOnly && geteuid() != 0) continue;
    for (const QString& d : {mine, fallback}) {
      QFile::remove(d);
      QDir(d).removeRecursively();
    }
    QDir(xdg).removeRecursively();
    c.prepare();
    const Env runtime("XDG_RUNTIME_DIR", c.runtimeDir);
    QString why;
    const auto name = proto::channelName("relcp-viewer-teste", &why);
    if (!c.wantFolder.isEmpty()) {
      ASSERT_TRUE(name) << why.toStdString();
      EXPECT_EQ(*name, QDir(c.wantFolder).filePath("relcp-viewer-teste"));
      EXPECT_EQ(mode(c.wantFolder), "700");
    } else {
      EXPECT_FALSE(name) << name->toStdString();
      EXPECT_TRUE(why.contains(QString::fromUtf8(c.wantWords))) << why.toStdString();
      EXPECT_TRUE(why.contains(mine)) << why.toStdString();
      EXPECT_TRUE(why.contains(fallback)) << why.toStdString();
    }
  }
  // A path is a path: nothing is put in front of it.
  QString why;
  EXPECT_EQ(proto::channelName("/algum/lugar/canal", &why).value_or(QString()), "/algum/lugar/canal");
}

// The real viewer program on a channel of this test's own private folder.
class Impostor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid() && run_.isValid());
    chmod(QFile::encodeName(run_.path()), 0700);
    runtime_ = std::make_unique<Env>("XDG_RUNTIME_DIR", QFile::encodeName(run_.path()));
    const auto suite = testutil::makeSuiteFolder(dir_.path());
    rpt_ = suite.rpt;
    table_ = suite.table;
    program_ = QStringLiteral(RELCP_BIN_DIR "/relcp-viewer");
    if (!QFileInfo(program_).isExecutable()) GTEST_SKIP() << "relcp-viewer not built";
    static int n = 0;
    server_ = QStringLiteral("relcp-canal-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
    channel_ = proto::channelName(server_, nullptr).value_or(QString());
    ASSERT_TRUE(channel_.startsWith(run_.path())) << channel_.toStdString();
  }
  void TearDown() override {
    if (other_ > 0) {
      kill(other_, SIGKILL);
      waitpid(other_, nullptr, 0);
    }
  }
  RunRequest request() const {
    RunRequest r;
    r.layoutPath = QDir(rpt_).filePath("RelCP.rpt");
    r.tablePath = table_;
    r.reportCode = 1;
    r.periodStart = testutil::dayNumber(2026, 3, 1);
    r.periodEnd = testutil::dayNumber(2026, 3, 31);
    return r;
  }

  QTemporaryDir dir_, run_;
  std::unique_ptr<Env> runtime_;
  QString rpt_, table_, program_, server_, channel_;
  pid_t other_ = -1;
};

TEST_F(Impostor, PlainFileOnTheNameIsRefusedAndLeftAlone) {
  {
    QFile squat(channel_);
    ASSERT_TRUE(squat.open(QIODevice::WriteOnly));
    squat.write("não é um canal");
  }
  ViewerLauncher launcher(server_, program_);
  const std::string msg = errorOf([&] { launcher.launch(request()); });
  EXPECT_NE(msg.find("ocupado"), std::string::npos) << msg;
  EXPECT_NE(msg.find(channel_.toStdString()), std::string::npos) << msg;
  EXPECT_FALSE(launcher.startedViewer());
  // The viewer itself, told to use that name, refuses it as well.
  QProcess viewer;
  viewer.start(program_, {"--server", channel_});
  ASSERT_TRUE(viewer.waitForFinished(20000));
  EXPECT_EQ(viewer.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(viewer.readAllStandardError()).contains("ocupado"));
  QFile left(channel_);
  ASSERT_TRUE(left.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(left.readAll()), QString::fromUtf8("não é um canal"));
  left.close();

  // Once the user removes it, the user's own viewer starts.
  ASSERT_TRUE(QFile::remove(channel_));
  EXPECT_TRUE(launcher.launch(request()));
  EXPECT_TRUE(launcher.startedViewer());
}

TEST_F(Impostor, StaleSocketOfOursIsReplaced) {
  // A socket of this user that nobody listens on: left by a viewer that died.
  const int fd = testutil::listenAt(QFile::encodeName(channel_));
  ASSERT_GE(fd, 0);
  close(fd);
  ViewerLauncher launcher(server_, program_);
  EXPECT_TRUE(launcher.launch(request()));
}

TEST_F(Impostor, ListenerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as a second user (uid 65534)";
  // A folder both users may write in, as /tmp is.
  QTemporaryDir shared;
  ASSERT_TRUE(shared.isValid());
  chmod(QFile::encodeName(shared.path()), 0777);
  const QString theirs = QDir(shared.path()).filePath("canal");
  const QByteArray prog = QFile::encodeName(program_), name = QFile::encodeName(theirs);
  other_ = fork();
  ASSERT_GE(other_, 0);
  if (other_ == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(126);
    execl(prog.constData(), "relcp-viewer", "--server", name.constData(), static_cast<char*>(nullptr));
    _exit(127);
  }
  QElapsedTimer t;
  t.start();
  int status = 0;
  while (!QFileInfo::exists(theirs) && t.elapsed() < 20000) {
    if (waitpid(other_, &status, WNOHANG) == other_) {
      other_ = -1;
      GTEST_SKIP() << "the viewer could not run as uid 65534 (exit " << WEXITSTATUS(status) << ")";
    }
    QThread::msleep(50);
  }
  ASSERT_TRUE(QFileInfo::exists(theirs)) << "the other user's viewer never listened";

  // The module refuses it: nothing sent, its answer never shown as ours.
  ViewerLauncher launcher(theirs, program_);
  const std::string msg = errorOf([&] { launcher.launch(request()); });
  EXPECT_NE(msg.find("outro usuário"), std::string::npos) << msg;
  EXPECT_NE(msg.find("uid 65534"), std::string::npos) << msg;
  EXPECT_FALSE(launcher.startedViewer());

  // Its end drops us too: no answer, the connection closed.
  QLocalSocket s;
  s.connectToServer(theirs);
  ASSERT_TRUE(s.waitForConnected(2000));
  s.write(proto::encode({proto::Type::Ping, {}, {}}));
  s.waitForBytesWritten(1000);
  t.restart();
  while (s.state() == QLocalSocket::ConnectedState && t.elapsed() < 5000) s.waitForReadyRead(100);
  EXPECT_FALSE(s.canReadLine());
  EXPECT_NE(s.state(), QLocalSocket::ConnectedState);

  // The user's own viewer, on the user's private channel, starts regardless.
  ViewerLauncher own(server_, program_);
  EXPECT_TRUE(own.launch(request()));
  EXPECT_TRUE(own.startedViewer());
}

}  // namespace
}  // namespace runner
