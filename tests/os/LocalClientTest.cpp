// The calling end of the local channel against a listener played byte by
// byte: connecting, lines as they arrive, the limit of a line, an end that
// goes away.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <thread>

#include "helpers/TestChannel.h"
#include "os/LocalClient.h"
#include "os/UserId.h"

namespace os {
namespace {

using testutil::sendAll;

// Runs the event loop until `ready` holds or `ms` pass.
// `ready` is asked once per arrival (it may take a line).
bool waitUntil(LocalClient& c, const std::function<bool()>& ready, int ms = 5000) {
  bool ok = ready();
  if (ok) return true;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&c, &LocalClient::dataArrived, &loop, [&] {
    ok = ready();
    if (ok) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(ms);
  loop.exec();
  return ok;
}

// Lets the event loop run for `ms`.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class ClientEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());  // made for this user alone
    channel_ = dir_.filePath("canal");
  }
  void TearDown() override {
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
  }
  // Connects `c` and takes the connection in on the listener's side.
  void connectClient(LocalClient& c) {
    listener_ = testutil::listenAt(QFile::encodeName(channel_));
    ASSERT_GE(listener_, 0);
    ASSERT_TRUE(c.connectTo(channel_, 1000));
    peer_ = testutil::acceptOne(listener_, 1000);
    ASSERT_GE(peer_, 0);
  }

  QTemporaryDir dir_;
  QString channel_;
  int listener_ = -1, peer_ = -1;
};

TEST_F(ClientEnd, NobodyListeningIsToldAtOnce) {
  LocalClient c(64);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(c.connectTo(channel_, 3000));  // no such file
  // A socket file nobody listens on any more.
  const int dead = testutil::listenAt(QFile::encodeName(channel_));
  ASSERT_GE(dead, 0);
  ::close(dead);
  EXPECT_FALSE(c.connectTo(channel_, 3000));
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_FALSE(c.isConnected());
  EXPECT_EQ(c.nativeHandle(), -1);
}

TEST_F(ClientEnd, FullQueueIsWaitedForWithinTheTime) {
  // A listener with room for one waiting connection, already taken.
  listener_ = testutil::listenAt(QFile::encodeName(channel_), 0);
  ASSERT_GE(listener_, 0);
  LocalClient first(64);
  ASSERT_TRUE(first.connectTo(channel_, 1000));
  LocalClient second(64);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(second.connectTo(channel_, 300));
  EXPECT_GE(t.elapsed(), 250);
  EXPECT_LT(t.elapsed(), 2000);

  // Taken in while it waits: it gets through.
  std::thread acceptOne([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    peer_ = testutil::acceptOne(listener_, 1000);
  });
  const bool connected = second.connectTo(channel_, 3000);
  acceptOne.join();
  EXPECT_TRUE(connected);
  EXPECT_TRUE(second.isConnected());
}

TEST_F(ClientEnd, TheSystemSaysWhoListens) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(connectClient(c));
  std::string who;
  EXPECT_TRUE(peerIsThisUser(c.nativeHandle(), false, &who)) << who;
}

TEST_F(ClientEnd, LinesAreTakenWholeAsTheyArrive) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(connectClient(c));
  ASSERT_TRUE(sendAll(peer_, "um\ndois\ntr"));
  ASSERT_TRUE(waitUntil(c, [&] { return c.nextLine() == QByteArray("um\n"); }));
  EXPECT_EQ(c.nextLine(), QByteArray("dois\n"));
  EXPECT_EQ(c.nextLine(), std::nullopt);
  ASSERT_TRUE(sendAll(peer_, "ês\n"));
  std::optional<QByteArray> l;
  EXPECT_TRUE(waitUntil(c, [&] { return (l = c.nextLine()).has_value(); }));
  EXPECT_EQ(l, QByteArray("três\n"));
  EXPECT_TRUE(c.isConnected());
}

TEST_F(ClientEnd, ClosedMidLineLeavesThePieceUnread) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(connectClient(c));
  ASSERT_TRUE(sendAll(peer_, "inteira\nmeia lin"));
  ::close(peer_);
  peer_ = -1;
  ASSERT_TRUE(waitUntil(c, [&] { return !c.isConnected(); }));
  EXPECT_EQ(c.nextLine(), QByteArray("inteira\n"));  // what arrived before the end stays
  EXPECT_EQ(c.nextLine(), std::nullopt);
}

TEST_F(ClientEnd, LineLongerThanTheLimitComesOutCutAndEndsTheReading) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QByteArray firstLine;
    std::optional<QByteArray> nextLine;  // nullopt: nothing more is read
  } cases[] = {
      {"at the limit", QByteArray(15, 'a') + "\nseguinte\n", QByteArray(15, 'a') + "\n", "seguinte\n"},
      // Whole, so it shows too long; what follows is a line of its own.
      {"one byte over, its end included", QByteArray(16, 'a') + "\nseguinte\n", QByteArray(16, 'a') + "\n", "seguinte\n"},
      {"far over", QByteArray(100000, 'b') + "\nseguinte\n", QByteArray(17, 'b'), std::nullopt},
      {"no end", QByteArray(100000, 'c'), QByteArray(17, 'c'), std::nullopt},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LocalClient c(16);
    ASSERT_NO_FATAL_FAILURE(connectClient(c));
    std::thread writer([&] { sendAll(peer_, tc.bytes); });
    // Whatever ends the case, the writer (blocked in send) is let out first.
    const auto release = qScopeGuard([&] {
      c.shutDown();
      if (writer.joinable()) writer.join();
    });
    std::optional<QByteArray> l;
    ASSERT_TRUE(waitUntil(c, [&] { return (l = c.nextLine()).has_value(); }));
    EXPECT_EQ(l, tc.firstLine);
    if (tc.nextLine) {
      EXPECT_TRUE(waitUntil(c, [&] { return (l = c.nextLine()).has_value(); }));
      EXPECT_EQ(l, tc.nextLine);
    } else {
      // Its rest is no line of its own: it is not even read.
      runFor(200);
      EXPECT_EQ(c.nextLine(), std::nullopt);
    }
    c.shutDown();  // lets the writer out
    writer.join();
    ::close(peer_);
    ::close(listener_);
    peer_ = listener_ = -1;
    QFile::remove(channel_);
  }
}

TEST_F(ClientEnd, WritingToAnEndThatWentAwayFailsWithoutASignal) {
  // The default action of SIGPIPE ends the process: this test would die.
  const auto before = ::signal(SIGPIPE, SIG_DFL);
  const auto restore = qScopeGuard([&] { ::signal(SIGPIPE, before); });
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(connectClient(c));
  ::close(peer_);
  peer_ = -1;
  bool wrote = true;
  for (int i = 0; i < 3 && wrote; ++i) wrote = c.sendBytes("{\"v\":1,\"type\":\"ping\"}\n", 1000);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(c.isConnected());
}

TEST_F(ClientEnd, WriteThatCannotGoOutEndsAtTheTime) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(connectClient(c));
  // The listener reads nothing: the system's buffer fills, then the time runs out.
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(c.sendBytes(QByteArray(8 * 1024 * 1024, 'x'), 300));
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_TRUE(c.isConnected());
}

}  // namespace
}  // namespace os
