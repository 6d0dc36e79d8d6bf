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

// Runs the event loop until `pronto` holds or `ms` pass.
// `pronto` is asked once per arrival (it may take a line).
bool esperaAte(LocalClient& c, const std::function<bool()>& pronto, int ms = 5000) {
  bool ok = pronto();
  if (ok) return true;
  QEventLoop loop;
  QTimer prazo;
  prazo.setSingleShot(true);
  QObject::connect(&c, &LocalClient::dataArrived, &loop, [&] {
    ok = pronto();
    if (ok) loop.quit();
  });
  QObject::connect(&prazo, &QTimer::timeout, &loop, &QEventLoop::quit);
  prazo.start(ms);
  loop.exec();
  return ok;
}

// Lets the event loop run for `ms`.
void roda(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class Cliente : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());  // made for this user alone
    canal_ = dir_.filePath("canal");
  }
  void TearDown() override {
    if (par_ >= 0) ::close(par_);
    if (ouvinte_ >= 0) ::close(ouvinte_);
  }
  // Connects `c` and takes the connection in on the listener's side.
  void liga(LocalClient& c) {
    ouvinte_ = testutil::listenAt(QFile::encodeName(canal_));
    ASSERT_GE(ouvinte_, 0);
    ASSERT_TRUE(c.connectTo(canal_, 1000));
    par_ = testutil::acceptOne(ouvinte_, 1000);
    ASSERT_GE(par_, 0);
  }

  QTemporaryDir dir_;
  QString canal_;
  int ouvinte_ = -1, par_ = -1;
};

TEST_F(Cliente, NobodyListeningIsToldAtOnce) {
  LocalClient c(64);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(c.connectTo(canal_, 3000));  // no such file
  // A socket file nobody listens on any more.
  const int morto = testutil::listenAt(QFile::encodeName(canal_));
  ASSERT_GE(morto, 0);
  ::close(morto);
  EXPECT_FALSE(c.connectTo(canal_, 3000));
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_FALSE(c.isConnected());
  EXPECT_EQ(c.nativeHandle(), -1);
}

TEST_F(Cliente, FullQueueIsWaitedForWithinTheTime) {
  // A listener with room for one waiting connection, already taken.
  ouvinte_ = testutil::listenAt(QFile::encodeName(canal_), 0);
  ASSERT_GE(ouvinte_, 0);
  LocalClient primeiro(64);
  ASSERT_TRUE(primeiro.connectTo(canal_, 1000));
  LocalClient segundo(64);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(segundo.connectTo(canal_, 300));
  EXPECT_GE(t.elapsed(), 250);
  EXPECT_LT(t.elapsed(), 2000);

  // Taken in while it waits: it gets through.
  std::thread acceptOne([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    par_ = testutil::acceptOne(ouvinte_, 1000);
  });
  const bool ligou = segundo.connectTo(canal_, 3000);
  acceptOne.join();
  EXPECT_TRUE(ligou);
  EXPECT_TRUE(segundo.isConnected());
}

TEST_F(Cliente, TheSystemSaysWhoListens) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(liga(c));
  std::string quem;
  EXPECT_TRUE(peerIsThisUser(c.nativeHandle(), false, &quem)) << quem;
}

TEST_F(Cliente, LinesAreTakenWholeAsTheyArrive) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(liga(c));
  ASSERT_TRUE(sendAll(par_, "um\ndois\ntr"));
  ASSERT_TRUE(esperaAte(c, [&] { return c.linha() == QByteArray("um\n"); }));
  EXPECT_EQ(c.linha(), QByteArray("dois\n"));
  EXPECT_EQ(c.linha(), std::nullopt);
  ASSERT_TRUE(sendAll(par_, "ês\n"));
  std::optional<QByteArray> l;
  EXPECT_TRUE(esperaAte(c, [&] { return (l = c.linha()).has_value(); }));
  EXPECT_EQ(l, QByteArray("três\n"));
  EXPECT_TRUE(c.isConnected());
}

TEST_F(Cliente, ClosedMidLineLeavesThePieceUnread) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(liga(c));
  ASSERT_TRUE(sendAll(par_, "inteira\nmeia lin"));
  ::close(par_);
  par_ = -1;
  ASSERT_TRUE(esperaAte(c, [&] { return !c.isConnected(); }));
  EXPECT_EQ(c.linha(), QByteArray("inteira\n"));  // what arrived before the end stays
  EXPECT_EQ(c.linha(), std::nullopt);
}

TEST_F(Cliente, LineLongerThanTheLimitComesOutCutAndEndsTheReading) {
  struct Caso {
    const char* nome;
    QByteArray bytes;
    QByteArray primeira;
    std::optional<QByteArray> seguinte;  // nullopt: nothing more is read
  } casos[] = {
      {"at the limit", QByteArray(15, 'a') + "\nseguinte\n", QByteArray(15, 'a') + "\n", "seguinte\n"},
      // Whole, so it shows too long; what follows is a line of its own.
      {"one byte over, its end included", QByteArray(16, 'a') + "\nseguinte\n", QByteArray(16, 'a') + "\n", "seguinte\n"},
      {"far over", QByteArray(100000, 'b') + "\nseguinte\n", QByteArray(17, 'b'), std::nullopt},
      {"no end", QByteArray(100000, 'c'), QByteArray(17, 'c'), std::nullopt},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    LocalClient c(16);
    ASSERT_NO_FATAL_FAILURE(liga(c));
    std::thread escritor([&] { sendAll(par_, caso.bytes); });
    // Whatever ends the case, the writer (blocked in send) is let out first.
    const auto solta = qScopeGuard([&] {
      c.shutDown();
      if (escritor.joinable()) escritor.join();
    });
    std::optional<QByteArray> l;
    ASSERT_TRUE(esperaAte(c, [&] { return (l = c.linha()).has_value(); }));
    EXPECT_EQ(l, caso.primeira);
    if (caso.seguinte) {
      EXPECT_TRUE(esperaAte(c, [&] { return (l = c.linha()).has_value(); }));
      EXPECT_EQ(l, caso.seguinte);
    } else {
      // Its rest is no line of its own: it is not even read.
      roda(200);
      EXPECT_EQ(c.linha(), std::nullopt);
    }
    c.shutDown();  // lets the writer out
    escritor.join();
    ::close(par_);
    ::close(ouvinte_);
    par_ = ouvinte_ = -1;
    QFile::remove(canal_);
  }
}

TEST_F(Cliente, WritingToAnEndThatWentAwayFailsWithoutASignal) {
  // The default action of SIGPIPE ends the process: this test would die.
  const auto antes = ::signal(SIGPIPE, SIG_DFL);
  const auto restaura = qScopeGuard([&] { ::signal(SIGPIPE, antes); });
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(liga(c));
  ::close(par_);
  par_ = -1;
  bool escreveu = true;
  for (int i = 0; i < 3 && escreveu; ++i) escreveu = c.sendBytes("{\"v\":1,\"type\":\"ping\"}\n", 1000);
  EXPECT_FALSE(escreveu);
  EXPECT_FALSE(c.isConnected());
}

TEST_F(Cliente, WriteThatCannotGoOutEndsAtTheTime) {
  LocalClient c(64);
  ASSERT_NO_FATAL_FAILURE(liga(c));
  // The listener reads nothing: the system's buffer fills, then the time runs out.
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(c.sendBytes(QByteArray(8 * 1024 * 1024, 'x'), 300));
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_TRUE(c.isConnected());
}

}  // namespace
}  // namespace os
