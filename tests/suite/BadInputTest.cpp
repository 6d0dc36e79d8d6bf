// Bad input of every kind the programs read: each is answered at once, in
// Portuguese, naming what was wrong; none hangs or grows without bound. A
// watchdog ends the test program when a case does not answer, so that a hang
// fails instead of holding the test run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <poll.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "runner/Protocol.h"
#include "helpers/TabCprFixture.h"
#include "helpers/TestChannel.h"
#include "runner/ViewerLauncher.h"
#include "store/Engine.h"

namespace {

// The answer every case must give within: it tells a hang from an answer (a
// loaded machine starts the viewer slowly); the times are printed.
constexpr int kTimeoutMs = 30000;
// Past this, the case is taken as hung and the test program ends.
constexpr int kWatchdogMs = 60000;

// Ends the process when not disarmed (destroyed) in time.
class Watchdog {
 public:
  Watchdog(std::string what, int ms)
      : thread_([this, what = std::move(what), ms] {
          std::unique_lock<std::mutex> lock(m_);
          if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
            std::fprintf(stderr, "BadInput: \"%s\" sem resposta em %d ms: travado\n", what.c_str(), ms);
            std::fflush(stderr);
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// A scratch suite: rpt/ with the stock layouts, DADOS/TABCPR.db, a private
// runtime folder for the viewer's channel.
struct Scratch {
  QTemporaryDir dir;
  QString rpt, table;
  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  QString fifo(const char* name) const {
    const QString p = path(name);
    EXPECT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0);
    return p;
  }
  runner::RunRequest request() const {
    runner::RunRequest r;
    r.layoutPath = QDir(rpt).filePath("RelCP.rpt");
    r.tablePath = table;
    r.reportCode = 1;
    return r;
  }
};

struct Answer {
  bool ok = false;   // the input was taken (a valid one that must simply be fast)
  QString message;   // what the user reads
};

const QString kBin = QStringLiteral(RELCP_BIN_DIR);

Answer program(const QString& name, const QStringList& args, const std::function<void(QProcess&)>& setup = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  if (setup) setup(p);
  p.start(kBin + "/" + name, args);
  if (!p.waitForFinished(kWatchdogMs)) {
    p.kill();
    p.waitForFinished();
    return {false, QStringLiteral("(sem resposta)")};
  }
  return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, QString::fromUtf8(p.readAllStandardError())};
}

// The resident memory of a process, in KiB; 0 when it cannot be read.
qint64 residentKb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// A viewer program listening on a channel of the scratch folder.
struct Viewer {
  QProcess p;
  QString channel;
  Viewer(const Scratch& s, const std::function<void(QProcess&)>& setup = {}) {
    channel = s.path("canal");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    if (setup) setup(p);
    p.start(kBin + "/relcp-viewer", {"--server", channel});
    QElapsedTimer t;
    t.start();
    while (!answers() && t.elapsed() < kWatchdogMs) QThread::msleep(50);
  }
  ~Viewer() {
    p.kill();
    p.waitForFinished();
  }
  // Sends raw bytes; the lines that come back within a moment.
  QStringList send(const QByteArray& bytes, int wantLines) {
    QLocalSocket s;
    s.connectToServer(channel);
    if (!s.waitForConnected(1000)) return {};
    s.write(bytes);
    s.waitForBytesWritten(5000);
    QStringList lines;
    QElapsedTimer t;
    t.start();
    while (lines.size() < wantLines && t.elapsed() < kTimeoutMs) {
      while (s.canReadLine()) lines << QString::fromUtf8(s.readLine()).trimmed();
      if (lines.size() >= wantLines) break;
      // Taken in and closed at once (a viewer out of descriptors does so):
      // no answer is coming on this connection.
      if (s.state() != QLocalSocket::ConnectedState && !s.canReadLine()) break;
      s.waitForReadyRead(50);
    }
    return lines;
  }
  bool answers() { return send(runner::proto::encode({runner::proto::Type::Ping, {}, {}}), 1).value(0).contains("\"ok\""); }
};

QByteArray configWithAliases(int n) {
  QByteArray cfg = "; muitos aliases\n";
  for (int i = 0; i < n; ++i) cfg += "[ALIAS ALIAS" + QByteArray::number(i) + "]\nTYPE=STANDARD\nPATH=C:\\ZEDUZIRI\\A" + QByteArray::number(i) + "\n";
  return cfg;
}

struct BadInput {
  const char* name;
  std::function<Answer(Scratch&)> run;
  const char* words;  // in the message; nullptr: the input is taken
};

void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }

const BadInput kCases[] = {
    {"dump de um FIFO", [](Scratch& s) { return program("relcp-suite", {"dump", s.fifo("Fila.db")}); },
     "não é um arquivo comum"},
    {"dump de /dev/zero", [](Scratch&) { return program("relcp-suite", {"dump", "/dev/zero"}); }, "não é um arquivo comum"},
    {"layout que é um FIFO",
     [](Scratch& s) { return program("relcp-viewer", {"--pdf", s.path("a.pdf"), s.fifo("Fila.rpt"), "--table", s.table}); },
     "não é um arquivo comum"},
    {"layout que é /dev/zero",
     [](Scratch& s) { return program("relcp-viewer", {"--pdf", s.path("a.pdf"), "/dev/zero", "--table", s.table}); },
     "não é um arquivo comum"},
    {"layout aninhado fundo demais",
     [](Scratch& s) {
       QFile f(s.path("Fundo.rpt"));
       f.open(QIODevice::WriteOnly);
       f.write(QByteArray(100000, '[') + QByteArray(100000, ']'));
       f.close();
       return program("relcp-viewer", {"--pdf", s.path("a.pdf"), f.fileName(), "--table", s.table});
     },
     "aninhamento profundo demais"},
    {"64 KiB de lixo e depois uma mensagem válida no canal",
     [](Scratch& s) {
       Viewer v(s);
       const QByteArray ping = runner::proto::encode({runner::proto::Type::Ping, {}, {}});
       // The valid message glued to the junk belongs to the junk's line: dropped
       // with it, never answered "ok". The next line is read as usual.
       const QStringList lines = v.send(QByteArray(70000, 'x') + ping + R"~({"v":1,"type":"outro"})~" + "\n", 2);
       if (lines.size() != 2 || !lines[1].contains("desconhecido")) return Answer{false, lines.join(" | ")};
       return Answer{false, lines[0]};
     },
     "longa demais"},
    {"milhões de linhas ruins sem ler as respostas",
     [](Scratch& s) {
       Viewer v(s);
       if (!v.answers()) return Answer{false, QStringLiteral("o visualizador não começou")};
       const qint64 before = residentKb(v.p.processId());
       // A client of the same user that sends and never reads: the viewer
       // drops it once its unread answers pass the bound.
       const int fd = testutil::connectTo(QFile::encodeName(v.channel));
       if (fd < 0) return Answer{false, QStringLiteral("sem conexão")};
       const QByteArray junk = QByteArray("x\n").repeated(32 * 1024);
       qint64 sent = 0, peak = before;
       bool dropped = false;
       QElapsedTimer t;
       t.start();
       while (!dropped && sent < (256 << 20) && t.elapsed() < 10000) {
         pollfd p{fd, POLLOUT, 0};
         if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP))) dropped = true;
         else if (p.revents & POLLOUT) {
           const ssize_t n = ::send(fd, junk.constData(), size_t(junk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
           if (n < 0 && errno != EAGAIN) dropped = true;
           if (n > 0) sent += n;
         }
         peak = std::max(peak, residentKb(v.p.processId()));
       }
       ::close(fd);
       if (!dropped) return Answer{false, QStringLiteral("conexão mantida depois de %1 MiB").arg(sent >> 20)};
       if (peak - before > 64 * 1024) return Answer{false, QStringLiteral("o visualizador cresceu %1 KiB").arg(peak - before)};
       if (!v.answers()) return Answer{false, QStringLiteral("o visualizador parou de responder")};
       return Answer{true, {}};
     },
     nullptr},
    {"descritores esgotados no visualizador",
     [](Scratch& s) {
       Viewer v(s, [](QProcess& p) {
         p.setChildProcessModifier([] {
           const rlimit few{48, 48};
           setrlimit(RLIMIT_NOFILE, &few);
         });
       });
       if (!v.answers()) return Answer{false, QStringLiteral("o visualizador não começou")};
       std::vector<std::unique_ptr<QLocalSocket>> flood;
       for (int i = 0; i < 80; ++i) {
         auto c = std::make_unique<QLocalSocket>();
         c->connectToServer(v.channel);
         if (c->waitForConnected(200)) flood.push_back(std::move(c));
       }
       QThread::msleep(300);
       // While it cannot take a connection in, a request hears so at once.
       runner::ViewerLauncher launcher(v.channel, kBin + "/relcp-viewer");
       launcher.setTimeouts(kTimeoutMs, kTimeoutMs);
       QString message;
       try {
         launcher.launch(s.request());
         message = QStringLiteral("(aceito com os descritores esgotados)");
       } catch (const std::exception& e) {
         message = QString::fromUtf8(e.what());
       }
       flood.clear();
       // Its socket is still there and it still listens.
       QElapsedTimer t;
       t.start();
       bool back = false;
       while (!back && t.elapsed() < kTimeoutMs) back = v.answers();
       if (!QFileInfo::exists(v.channel) || !back) return Answer{false, QStringLiteral("o visualizador parou de ouvir")};
       return Answer{false, message};
     },
     "visualizador de relatórios"},
    {"configuração com 50.000 aliases",
     [](Scratch& s) {
       QFile f(s.path("relcp-engine.cfg"));
       f.open(QIODevice::WriteOnly);
       f.write(configWithAliases(50000));
       f.close();
       store::Engine engine(s.dir.path());
       if (!engine.resolveDatabase("alias49999").endsWith("/A49999")) return Answer{false, engine.resolveDatabase("alias49999")};
       return Answer{true, {}};
     },
     nullptr},
    {"configuração que é um FIFO",
     [](Scratch& s) {
       s.fifo("relcp-engine.cfg");
       try {
         store::Engine engine(s.dir.path());
       } catch (const std::exception& e) {
         return Answer{false, QString::fromUtf8(e.what())};
       }
       return Answer{true, {}};
     },
     "não é um arquivo comum"},
    {"relcp --captura com a configuração ilegível",
     [](Scratch& s) {
       QDir().mkpath(s.path("relcp-engine.cfg"));
       return program("relcp", {"--suite", s.dir.path(), "--captura", s.path("j.png")});
     },
     "é uma pasta"},
};

class BadInputTable : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTable, AnsweredAtOnceInPortuguese) {
  const BadInput& c = GetParam();
  Scratch s;
  ASSERT_TRUE(s.dir.isValid());
  const auto suite = testutil::makeSuiteFolder(s.dir.path());
  s.rpt = suite.rpt;
  s.table = suite.table;
  QElapsedTimer t;
  Answer a;
  {
    const Watchdog watchdog(c.name, kWatchdogMs);
    t.start();
    a = c.run(s);
  }
  const qint64 ms = t.elapsed();
  RecordProperty("ms", int(ms));
  std::printf("[ bad input ] %s: %lld ms\n", c.name, static_cast<long long>(ms));
  EXPECT_LT(ms, kTimeoutMs) << c.name;
  if (!c.words) {
    EXPECT_TRUE(a.ok) << a.message.toStdString();
    return;
  }
  EXPECT_FALSE(a.ok) << c.name;
  EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.words))) << a.message.toStdString();
  // None of the libraries' English reaches the user.
  for (const char* english : {"illegal value", "too deeply", "No such file", "Unknown error", "bad_alloc", "is a directory",
                              "Permission denied", "Too many open files"})
    EXPECT_FALSE(a.message.contains(QLatin1String(english), Qt::CaseInsensitive)) << a.message.toStdString();
}

std::string caseName(const ::testing::TestParamInfo<BadInput>& info) { return "caso" + std::to_string(info.index); }

INSTANTIATE_TEST_SUITE_P(All, BadInputTable, ::testing::ValuesIn(kCases), caseName);

}  // namespace
