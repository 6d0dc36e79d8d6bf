/*
 * Checks the log of entries into the parameters module, calling prepareLog before addEntry as the
 * code expects. Dates and times come from the fixture's fixed clock, messages meant for the user
 * collect in its sink, and the log is read back as raw bytes. Beyond ordinary entries, the tests
 * cover failing writes, the choice of folder, and a pipe or link standing where the day's file
 * should be.
 */
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "helpers/FileLimit.h"
#include "login/LoginFixture.h"
#include "login/AccessLog.h"

using AccessLog = LoginFixture;

TEST_F(AccessLog, EntriesOfADayGoToOneFileEachAfterItsSpaceLine) {
  login::AccessLog log(*engine, *tables, clock, sink, dir.path() + "/prog");
  em(8, 1, 59);
  log.prepareLog();
  EXPECT_TRUE(log.isOn());
  log.addEntry("MARIA");
  em(17, 30, 0);
  log.prepareLog();
  log.addEntry(QString::fromUtf8("JOSÉ"));
  // The file name carries month then day, 1216 for 16 December. An entry at 08:01:59 reads 08:01:
  // seconds are dropped, not rounded. É is the single cp1252 byte C9.
  EXPECT_EQ(contents("LOG/LOG1216.TXT"),
            " \r\nEm 16/12/2026 as 08:01 MARIA entrou nos Parametros do Sistema.\r\n"
            " \r\nEm 16/12/2026 as 17:30 JOS\xC9 entrou nos Parametros do Sistema.\r\n");
  EXPECT_TRUE(sink.messages.isEmpty());

  // An existing folder and file are found whatever their letter case.
  QDir(dir.path()).rename("LOG", "log");
  QFile::rename(path("log/LOG1216.TXT"), path("log/log1216.txt"));
  log.prepareLog();
  log.addEntry("ANA");
  EXPECT_TRUE(contents("log/log1216.txt").endsWith("ANA entrou nos Parametros do Sistema.\r\n"));
  // A second folder in capitals would mean the renamed one was missed; this needs a file system
  // that tells letter case apart.
  EXPECT_FALSE(QFileInfo::exists(path("LOG")));
}

TEST_F(AccessLog, FailuresToCreateAreShownFailuresToAppendAreNot) {
  login::AccessLog log(*engine, *tables, clock, sink, dir.path());
  // "LOG" taken by a file: the folder cannot be made, the entry cannot be created.
  writeFile("LOG", "x");
  log.prepareLog();
  log.addEntry("MARIA");
  EXPECT_EQ(sink.messages, QStringList{"Não consegui criar o arquivo LOG."});

  // An existing file that cannot take the entry (a full disk): nothing shown.
  QFile::remove(path("LOG"));
  writeFile("LOG/LOG1216.TXT", QByteArray(100, 'x'));
  sink.messages.clear();
  log.prepareLog();
  {
    // The limit equals the file's present size, so not even one more byte fits.
    FileLimit diskFull(100);
    log.addEntry("MARIA");
  }
  EXPECT_TRUE(sink.messages.isEmpty());
  EXPECT_EQ(contents("LOG/LOG1216.TXT"), QByteArray(100, 'x'));
}

TEST(AccessLogFolder, BesideTheProgramWhenItRunsFromTheSuite) {
  QTemporaryDir suite, other;
  EXPECT_EQ(login::logFolder(suite.path(), suite.path()), suite.path() + "/LOG");
  EXPECT_EQ(login::logFolder(other.path(), suite.path()), suite.path() + "/LOG");
  // The whole path, however long: cutting it would put the log elsewhere.
  const QString deep = suite.path() + "/" + QString(80, 'p');
  QDir().mkpath(deep);
  EXPECT_EQ(login::logFolder(deep, deep), deep + "/LOG");
}

TEST_F(AccessLog, APipeOrALinkAsTheDaysLogNeitherHoldsNorGrowsAnything) {
  login::AccessLog log(*engine, *tables, clock, sink, dir.path());
  QDir().mkpath(path("LOG"));
  writeFile("alheio.txt", "intacto");
  for (const char* what : {"fifo", "link"}) {
    SCOPED_TRACE(what);
    // The pipe of the first round must go, since QFile::link does not replace an existing file.
    QFile::remove(path("LOG/LOG1216.TXT"));
    if (std::string(what) == "fifo")
      ASSERT_EQ(mkfifo(QFile::encodeName(path("LOG/LOG1216.TXT")).constData(), 0600), 0);
    else
      QFile::link(path("alheio.txt"), path("LOG/LOG1216.TXT"));
    log.prepareLog();
    // Opening a pipe for writing can block until a reader comes, so the call runs on its own
    // thread and the wait is bounded.
    auto done = std::async(std::launch::async, [&] { log.addEntry("MARIA"); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the entry waits on the pipe";
    EXPECT_EQ(contents("alheio.txt"), "intacto");
  }
}
