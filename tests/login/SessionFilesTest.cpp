/*
 * Checks the bytes that writeLogon and writeLastActivity put in LOGON.NLF and ULTATIV.NLF, what a
 * failed write leaves behind, and how the readers cut overlong lines. Writes take their date and
 * time from the fixture's clock, which em sets, and their separators from the engine. The readers
 * take a plain path and need neither.
 */
#include <QFileInfo>

#include "helpers/FileLimit.h"
#include "login/SessionFiles.h"
#include "login/Credentials.h"
#include "login/LoginFixture.h"

using SessionFiles = LoginFixture;

TEST_F(SessionFiles, HeartbeatAndHandOverBytes) {
  em(9, 5, 7);
  login::writeLastActivity(*engine, clock);
  EXPECT_EQ(contents("ULTATIV.NLF"), QByteArray("16/12/26\r\n09:05:07\r\n"));

  login::writeLogon(*engine, clock, login::Embaralha(QString::fromUtf8("JOSÉ")), QString::fromUtf8("JOSÉ"));
  // É is stored as the single byte C9, its Windows-1252 code, not as the two bytes of UTF-8.
  EXPECT_EQ(contents("LOGON.NLF"), "EKJOHKFC" "\r\n" "JOS\xC9\r\n" "16/12/26\r\n" "09:05:07\r\n");

  // The workstation's separators; the file found whatever its letter case.
  QFile::rename(path("ULTATIV.NLF"), path("ultativ.nlf"));
  engine->dateFormat().dateSeparator = '-';
  engine->dateFormat().timeSeparator = '.';
  em(23, 59, 59, QDate(2027, 1, 2));
  login::writeLastActivity(*engine, clock);
  EXPECT_EQ(contents("ultativ.nlf"), QByteArray("02-01-27\r\n23.59.59\r\n"));
  EXPECT_FALSE(QFileInfo::exists(path("ULTATIV.NLF")));
}

TEST_F(SessionFiles, AFailedWriteLeavesTheOldFileWhole) {
  login::writeLastActivity(*engine, clock);
  const QByteArray before = contents("ULTATIV.NLF");
  em(10, 0, 0);
  {
    FileLimit limit(4);
    EXPECT_THROW(login::writeLastActivity(*engine, clock), login::SessionFileError);
  }
  EXPECT_EQ(contents("ULTATIV.NLF"), before);
  // The filter matches any name containing ULTATIV and the listing includes hidden files, so a
  // leftover under a derived name would raise the count above 1.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("ULTATIV", Qt::CaseInsensitive).size(), 1)
      << "no temporary file left behind";

  // A folder in the file's place: a message naming the file, in Portuguese.
  QDir().mkdir(path("LOGON.NLF"));
  try {
    login::writeLogon(*engine, clock, "AK", "A");
    FAIL();
  } catch (const login::SessionFileError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Não foi possível gravar o arquivo")) << e.what();
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("LOGON.NLF"));
  }
}

TEST_F(SessionFiles, ReadersCutLinesAsTheSuiteReads) {
  // Fields are capped: 60 of the 70 K, 60 of the 65 N, 20 characters of the date. The excess is
  // dropped rather than carried into the next field, and a bare line feed ends a line as CRLF
  // does.
  writeFile("LOGON.NLF", QByteArray(70, 'K') + "\r\n" + QByteArray(65, 'N') + "\n" + "16/12/26 e mais texto aqui\r\n");
  const login::Logon l = login::readLogon(path("LOGON.NLF"));
  EXPECT_EQ(l.key, QString(60, 'K'));
  EXPECT_EQ(l.name, QString(60, 'N'));
  EXPECT_EQ(l.date, "16/12/26 e mais text");
  EXPECT_EQ(l.time, "");  // a line the file lacks

  writeFile("ULTATIV.NLF", QByteArray(1 << 20, 'x'));  // junk without line ends
  const login::LastActivity u = login::readLastActivity(path("ULTATIV.NLF"));
  EXPECT_EQ(u.date, QString(20, 'x'));

  QDir().mkdir(path("PASTA.NLF"));
  EXPECT_THROW(login::readLogon(path("PASTA.NLF")), login::SessionFileError);
}
