// A table another program holds is waited for a few seconds, said on the
// status line, then refused with a message naming it.
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "helpers/RecordingSink.h"
#include "os/File.h"
#include "os/LockWaitStatus.h"
#include "os/QtFile.h"

namespace {

// Tells another thread when the wait has been put on the status line.
class WaitShownSink : public testutil::RecordingSink {
 public:
  void status(const QString& text) override {
    RecordingSink::status(text);
    if (!text.isEmpty()) markShown();
  }
  void markShown() {
    shown = true;
    shown.notify_all();
  }
  std::atomic<bool> shown{false};
};

}  // namespace

TEST(LockWait, AHeldTableIsWaitedForAFewSecondsThenNamed) {
  QTemporaryDir dir;
  const auto table = os::fsPath(dir.filePath("TABCPR.db"));
  os::File::writeWholeFile(table, {{"x", 1}});
  os::File other = os::File::openReadWrite(table);  // another program's open file
  os::File mine = os::File::openRead(table);
  WaitShownSink sink;
  const os::LockWaitStatus shown(sink);

  struct Case {
    const char* what;
    bool exclusive;     // the other program's lock
    bool releasedSoon;  // let go after a moment
    bool wantShared;    // ours: a reader
    bool granted;
  };
  const Case cases[] = {
      {"writer holds it for good", true, false, true, false},
      {"writer lets go after a moment", true, true, true, true},
      {"reader beside a reader", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.statuses.clear();
    sink.shown = false;
    std::optional<os::File::Lock> theirs;
    theirs.emplace(other, c.exclusive);
    std::thread release;
    if (c.releasedSoon)
      release = std::thread([&] {
        // Let go once we are seen waiting.
        sink.shown.wait(false);
        theirs.reset();
      });
    const auto start = std::chrono::steady_clock::now();
    try {
      os::File::Lock ours(mine, !c.wantShared);
      EXPECT_TRUE(c.granted);
    } catch (const os::FileError& e) {
      EXPECT_FALSE(c.granted);
      EXPECT_EQ(e.kind(), os::ErrorKind::Locked);
      const std::string msg = e.what();
      EXPECT_NE(msg.find("TABCPR.db"), std::string::npos) << msg;
      EXPECT_NE(msg.find("outro programa está usando a tabela"), std::string::npos) << msg;
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(os::File::kLockWaitMs));
    }
    sink.markShown();  // a wait never shown must not hold the release forever
    if (release.joinable()) release.join();
    theirs.reset();
    if (c.exclusive) {
      ASSERT_GE(sink.statuses.size(), 2);
      EXPECT_TRUE(sink.statuses.first().contains("Aguardando outro programa liberar a tabela")) << sink.statuses.first().toStdString();
      EXPECT_TRUE(sink.statuses.first().contains("TABCPR.db"));
      EXPECT_EQ(sink.statuses.last(), QString()) << "the line is cleared when the wait ends";
    } else {
      EXPECT_TRUE(sink.statuses.isEmpty());
    }
  }
}
