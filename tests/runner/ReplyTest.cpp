// The launcher's side of an answer as a viewer may give it: in pieces, cut
// short by a closed connection, longer than a line may be, or never.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#include "helpers/TestChannel.h"
#include "helpers/ErrorOf.h"
#include "runner/Protocol.h"
#include "runner/ViewerLauncher.h"

namespace runner {
namespace {

using testutil::sendAll;
using testutil::readLineWithin;

// What a connection gets: the script is handed the connected socket.
using Script = std::function<void(int fd)>;

// Listens on `path` on a thread of its own; the n-th connection is played by
// scripts[n], those past the last are closed at once.
class ScriptedViewer {
 public:
  ScriptedViewer(const QString& path, std::vector<Script> scripts) : scripts_(std::move(scripts)) {
    listener_ = testutil::listenAt(QFile::encodeName(path));
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = testutil::acceptOne(listener_, 50);
        if (fd < 0) continue;
        const size_t n = connections_++;
        if (n < scripts_.size()) scripts_[n](fd);
        ::close(fd);
      }
    });
  }
  ~ScriptedViewer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  bool listening() const { return listener_ >= 0; }
  int connections() const { return connections_; }

 private:
  std::vector<Script> scripts_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

const QByteArray kOk = proto::encode({proto::Type::Ok, {}, {}});
const QByteArray kBusy = proto::encode({proto::Type::Busy, {}, {}});

// Takes the request in, then writes `pieces` a moment apart.
Script answers(std::vector<QByteArray> pieces) {
  return [pieces](int fd) {
    if (!readLineWithin(fd, 5000).endsWith('\n')) return;
    for (const QByteArray& p : pieces) {
      QThread::msleep(60);
      if (!sendAll(fd, p)) return;
    }
    // Stays until the launcher is done with the connection.
    readLineWithin(fd, 5000);
  };
}

class Reply : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());  // made for this user alone
    channel_ = dir_.filePath("canal");
  }
  RunRequest request() const {
    RunRequest r;
    r.layoutPath = dir_.filePath("RelCP.rpt");
    r.tablePath = dir_.filePath("TABCPR.db");
    r.reportCode = 1;
    return r;
  }
  // A launcher that can only talk: it has no viewer program to start.
  std::unique_ptr<ViewerLauncher> launcher() {
    auto l = std::make_unique<ViewerLauncher>(channel_, dir_.filePath("sem-visualizador"));
    l->setTimeouts(2000, 2000);
    return l;
  }

  QTemporaryDir dir_;
  QString channel_;
};

TEST_F(Reply, AnswerInPiecesIsPutTogether) {
  struct Case {
    const char* name;
    std::vector<QByteArray> pieces;
    bool want;
  } cases[] = {
      {"ok in three writes", {kOk.left(5), kOk.mid(5, 7), kOk.mid(12)}, true},
      {"busy a byte at a time at its end", {kBusy.chopped(2), kBusy.right(2).left(1), kBusy.right(1)}, false},
      {"the line's end alone", {kOk.chopped(1), "\n"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(channel_);
    ScriptedViewer viewer(channel_, {answers(c.pieces)});
    ASSERT_TRUE(viewer.listening());
    auto l = launcher();
    EXPECT_EQ(l->launch(request()), c.want);
    EXPECT_EQ(viewer.connections(), 1);
  }
}

TEST_F(Reply, ConnectionClosedMidLineIsTriedAgainOnce) {
  const Script cut = [](int fd) {
    readLineWithin(fd, 5000);
    sendAll(fd, kOk.left(8));  // and closes
  };
  {
    // The viewer went away mid-answer; the one now listening answers.
    ScriptedViewer viewer(channel_, {cut, answers({kOk})});
    auto l = launcher();
    EXPECT_TRUE(l->launch(request()));
    EXPECT_EQ(viewer.connections(), 2);
  }
  QFile::remove(channel_);
  {
    // Twice: lost, and said so; a piece of a line is never taken for the answer.
    ScriptedViewer viewer(channel_, {cut, cut, answers({kOk})});
    auto l = launcher();
    const std::string msg = errorOf([&] { l->launch(request()); });
    EXPECT_EQ(msg, QStringLiteral("A conexão com o visualizador de relatórios %1 foi perdida.")
                       .arg(dir_.filePath("sem-visualizador"))
                       .toStdString());
    EXPECT_EQ(viewer.connections(), 2);
  }
}

TEST_F(Reply, AnswerLongerThanALineIsRefusedAndItsRestNeverRead) {
  const QByteArray tooLong = "{\"v\":1,\"type\":\"error\",\"message\":\"" + QByteArray(proto::kMaxLine, 'x') + "\"}\n";
  struct Case {
    const char* name;
    Script first;
  } cases[] = {
      // Whole, then the next request would find its tail.
      {"ends in time", [&](int fd) {
         readLineWithin(fd, 5000);
         sendAll(fd, tooLong);
         readLineWithin(fd, 5000);
       }},
      // No end at all: refused once the limit is passed, not at the timeout.
      {"never ends", [&](int fd) {
         readLineWithin(fd, 5000);
         const QByteArray chunk(4096, 'y');
         for (int i = 0; i < 64; ++i)
           if (::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) break;
         readLineWithin(fd, 5000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(channel_);
    ScriptedViewer viewer(channel_, {c.first, answers({kOk})});
    auto l = launcher();
    l->setTimeouts(2000, 20000);
    QElapsedTimer t;
    t.start();
    const std::string msg = errorOf([&] { l->launch(request()); });
    EXPECT_EQ(msg, "Resposta inválida do visualizador de relatórios: mensagem longa demais");
    EXPECT_LT(t.elapsed(), 10000);
    // The next request goes over a fresh connection and gets its own answer.
    EXPECT_TRUE(l->launch(request()));
    EXPECT_EQ(viewer.connections(), 2);
  }
}

TEST_F(Reply, SilenceIsReportedAfterTheWait) {
  ScriptedViewer viewer(channel_, {[](int fd) {
                                      readLineWithin(fd, 5000);
                                      readLineWithin(fd, 5000);
                                    },
                                    answers({kOk})});
  auto l = launcher();
  l->setTimeouts(2000, 300);
  const std::string msg = errorOf([&] { l->launch(request()); });
  EXPECT_EQ(msg, QStringLiteral("O visualizador de relatórios %1 não respondeu.")
                     .arg(dir_.filePath("sem-visualizador"))
                     .toStdString());
  // A late answer on that connection would belong to the old request: a new one is made.
  EXPECT_TRUE(l->launch(request()));
  EXPECT_EQ(viewer.connections(), 2);
}

}  // namespace
}  // namespace runner
