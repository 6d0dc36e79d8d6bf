// The claim on a work table: taken at once when free, waited for a bounded
// time while another run holds it, refused with a message naming the table.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "store/StoreError.h"
#include "store/WorkTableClaim.h"

using store::WorkTableClaim;

namespace {

// Exercises the claim on a work table through a scratch folder made anew for each test. A claim is
// taken with a wait limit in milliseconds, and the status callback collects what the waiter would
// be told in `statuses`. The tests hold one claim while asking for another, let the holder go
// before or during the wait, and put a link where the claim file belongs. A refusal arrives as a
// store::Error, whose text is checked.
struct Claims : ::testing::Test {
  QTemporaryDir dir;
  // Built from `dir`, so `dir` has to stay declared above it: members are initialised in
  // declaration order.
  QString table = dir.filePath("TABCPR.db");
  QStringList statuses;
  std::function<void(const QString&)> status = [this](const QString& s) { statuses << s; };
};

}  // namespace

TEST_F(Claims, SecondClaimWaitsThenIsRefusedNamingTheTable) {
  WorkTableClaim first = WorkTableClaim::take(table, 0);
  ASSERT_TRUE(first.held());
  QElapsedTimer clock;
  clock.start();
  try {
    (void)WorkTableClaim::take(table, 300, status);
    FAIL() << "a second claim was granted";
  } catch (const store::Error& e) {
    EXPECT_EQ(e.kind(), store::ErrorKind::Locked);
    const QString what = QString::fromUtf8(e.what());
    EXPECT_TRUE(what.contains("em uso por outro relatório")) << what.toStdString();
    EXPECT_TRUE(what.contains(QDir::toNativeSeparators(table))) << what.toStdString();
  }
  // The refusal may not come before the full 300 ms; the upper bound is loose so that a slow
  // machine still passes.
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 3000);
  ASSERT_EQ(statuses.size(), 2);  // waiting, then the wait is over
  EXPECT_TRUE(statuses[0].startsWith("Aguardando")) << statuses[0].toStdString();
  EXPECT_EQ(statuses[1], QString());

  first.release();
  statuses.clear();
  const WorkTableClaim again = WorkTableClaim::take(table, 0, status);
  EXPECT_TRUE(again.held());
  EXPECT_TRUE(statuses.isEmpty());  // no wait, nothing said
  EXPECT_TRUE(QFile::exists(WorkTableClaim::claimFilePath(table)));
  EXPECT_TRUE(QFile::exists(dir.filePath("TABCPR.claim")));
}

TEST_F(Claims, WaiterGetsTheClaimWhenTheHolderLetsGo) {
  // The timer's lambda holds `first` by reference, so `first` must outlive the wait below.
  WorkTableClaim first = WorkTableClaim::take(table, 0);
  // The wait runs the event loop: the holder lets go from a timer meanwhile.
  QTimer::singleShot(200, [&] { first.release(); });
  // Started after the 200 ms timer is armed, so slightly less may be measured; hence the lower
  // bound of 150.
  QElapsedTimer clock;
  clock.start();
  const WorkTableClaim second = WorkTableClaim::take(table, 10000, status);
  EXPECT_TRUE(second.held());
  EXPECT_GE(clock.elapsed(), 150);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(statuses.size(), 2);
}

TEST_F(Claims, ClaimsOfDifferentTablesDoNotMeet) {
  const WorkTableClaim tab = WorkTableClaim::take(table, 0);
  const WorkTableClaim desp = WorkTableClaim::take(dir.filePath("DespCons.db"), 0);
  EXPECT_TRUE(tab.held());
  EXPECT_TRUE(desp.held());
}

TEST_F(Claims, ClaimFileThatIsALinkIsRefusedAndItsTargetUntouched) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "links need special rights on Windows";
#endif
  const QString target = dir.filePath("Parsist.DB");
  QFile t(target);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("parametros da empresa");
  t.close();
  ASSERT_TRUE(QFile::link(target, WorkTableClaim::claimFilePath(table)));
  try {
    (void)WorkTableClaim::take(table, 0);
    FAIL() << "a claim through a link was granted";
  } catch (const store::Error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("link simbólico")) << e.what();
  }
  // Read back from disk: a claim that wrote through the link would have changed these bytes.
  ASSERT_TRUE(t.open(QIODevice::ReadOnly));
  EXPECT_EQ(t.readAll(), QByteArray("parametros da empresa"));
}
