/*
 * Checks when verifySession takes over a login recorded in LOGON.NLF. The user must hold the
 * module right, and the last activity, read from ULTATIV.NLF or else taken as the login time, must
 * lie within the idle limit. The fixture writes both files while moving the fixed clock, so a test
 * sets its own "now" after calling session(). An expired session is refused and its files deleted,
 * one without the right is refused with its files kept, and malformed files raise an exception.
 */
#include "login/SessionFiles.h"
#include "login/Credentials.h"
#include "login/LoginFixture.h"
#include "helpers/ErrorOf.h"

struct HandOver : LoginFixture {
  void SetUp() override {
    LoginFixture::SetUp();
    addUser("MARIA", "s");
    addUser("PAULO", "s", /*hasRight=*/false);
  }
  // LOGON.NLF of a login at `login`, ULTATIV.NLF of a heartbeat at `beat` (none when invalid).
  void session(QDateTime login, QDateTime beat = {}, const QString& name = "MARIA") {
    // Both files go first, so that a case without a heartbeat does not inherit the one of the case
    // before.
    QFile::remove(path("LOGON.NLF"));
    QFile::remove(path("ULTATIV.NLF"));
    // The writers stamp the clock's time into their files, so it must be set before each of them.
    clock.set(login);
    login::writeLogon(*engine, clock, login::Embaralha(name), name);
    if (beat.isValid()) {
      clock.set(beat);
      login::writeLastActivity(*engine, clock);
    }
  }
  static QDateTime as(int h, int m, int s, int day = 16) { return QDateTime(QDate(2026, 12, day), QTime(h, m, s)); }
  bool bothExist() const { return QFileInfo::exists(path("LOGON.NLF")) && QFileInfo::exists(path("ULTATIV.NLF")); }
  bool neitherExists() const { return !QFileInfo::exists(path("LOGON.NLF")) && !QFileInfo::exists(path("ULTATIV.NLF")); }
};

// The limit is inclusive: with activity at 10:00:00 and five minutes, 10:05:00 passes and 10:05:01
// does not. A session of the day before is refused even when, as from 23:59:30 to 00:00:10, only
// forty seconds went by.
TEST_F(HandOver, IdleLimitDecides) {
  enum Outcome { Accepted, Deleted };
  const struct {
    const char* what;
    QDateTime login, beat, now;
    int limit;
    Outcome expected;
  } cases[] = {
      {"10:04:59 within five minutes", as(9, 0, 0), as(10, 0, 0), as(10, 4, 59), 5, Accepted},
      {"10:05:00 exactly at the limit", as(9, 0, 0), as(10, 0, 0), as(10, 5, 0), 5, Accepted},
      {"10:05:01 past the limit", as(9, 0, 0), as(10, 0, 0), as(10, 5, 1), 5, Deleted},
      {"00:03 after a login at 00:01", as(0, 1, 0), {}, as(0, 3, 0), 5, Accepted},
      {"last activity later than now", as(9, 0, 0), as(11, 0, 0), as(10, 0, 0), 5, Accepted},
      {"limit 0, the same second", as(9, 0, 0), as(10, 0, 0), as(10, 0, 0), 0, Accepted},
      {"limit 0, a second later", as(9, 0, 0), as(10, 0, 0), as(10, 0, 1), 0, Deleted},
      {"limit 90 is ninety minutes", as(8, 0, 0), as(8, 30, 0), as(10, 0, 0), 90, Accepted},
      {"limit 90, a second too late", as(8, 0, 0), as(8, 29, 59), as(10, 0, 0), 90, Deleted},
      {"without heartbeat the login time counts", as(9, 0, 0), {}, as(9, 6, 0), 5, Deleted},
      {"a login of yesterday", as(23, 59, 0, 15), as(23, 59, 30, 15), as(0, 0, 10), 5, Deleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session(c.login, c.beat);
    clock.set(c.now);
    const bool heartbeat = c.beat.isValid();
    EXPECT_EQ(login::verifySession(*ctx, c.limit), c.expected == Accepted);
    // Accepting a session neither creates a heartbeat nor removes one, so the file must be there
    // exactly when the case wrote it.
    if (c.expected == Accepted)
      EXPECT_EQ(QFileInfo::exists(path("ULTATIV.NLF")), heartbeat);
    else
      EXPECT_TRUE(neitherExists());
    EXPECT_TRUE(sink.messages.isEmpty() && sink.errors.isEmpty());
  }
}

TEST_F(HandOver, NoFileNoHandOverAndNothingDeleted) {
  clock.set(as(10, 0, 0));
  login::writeLastActivity(*engine, clock);
  EXPECT_FALSE(login::verifySession(*ctx, 5));
  EXPECT_TRUE(QFileInfo::exists(path("ULTATIV.NLF")));
}

TEST_F(HandOver, RightsWithdrawnKeepBothFiles) {
  // The heartbeat is one minute old, well within the limit, so only PAULO's missing right can
  // cause the refusal.
  session(as(9, 0, 0), as(9, 59, 0), "PAULO");
  clock.set(as(10, 0, 0));
  EXPECT_FALSE(login::verifySession(*ctx, 5));
  EXPECT_TRUE(bothExist());
}

TEST_F(HandOver, AcceptedHandOverWritesTheLogEntry) {
  session(as(9, 0, 0), as(9, 59, 0));
  clock.set(as(10, 0, 0));
  ASSERT_TRUE(login::verifySession(*ctx, 5));
  EXPECT_EQ(contents("LOG/LOG1216.TXT"), " \r\nEm 16/12/2026 as 10:00 MARIA entrou nos Parametros do Sistema.\r\n");
  EXPECT_TRUE(bothExist());
}

TEST_F(HandOver, BadFilesAndLimitsMakeTheStepFail) {
  clock.set(as(10, 0, 0));
  session(as(9, 59, 0));
  EXPECT_THROW(login::verifySession(*ctx, -1), std::exception);
  // The limit ends up in a time text, so a negative one fails as an invalid hour instead of
  // counting as already expired.
  EXPECT_EQ(errorOf([&] { login::verifySession(*ctx, -5); }), "'00:-5:00' não é uma hora válida");

  // Four lines: scrambled name, name, date, time. The date is well formed, but February has no day
  // 31.
  writeFile("LOGON.NLF", "AK\r\nA\r\n31/02/26\r\n09:00:00\r\n");
  EXPECT_THROW(login::verifySession(*ctx, 5), std::exception);
  writeFile("LOGON.NLF", "AK\r\nA\r\n16/12/26\r\n");  // the time line missing
  EXPECT_THROW(login::verifySession(*ctx, 5), std::exception);
  // A good LOGON.NLF is written again, so the failure can only come from the heartbeat file.
  session(as(9, 59, 0));
  writeFile("ULTATIV.NLF", "ontem\r\n09:59:00\r\n");
  EXPECT_THROW(login::verifySession(*ctx, 5), std::exception);

  QFile::remove(path("LOGON.NLF"));
  // A folder under that name exists but cannot be read as a file; this must raise an error, not
  // pass for "no login".
  QDir().mkdir(path("LOGON.NLF"));  // there, but cannot be read
  EXPECT_THROW(login::verifySession(*ctx, 5), login::SessionFileError);
}

TEST_F(HandOver, IdleLimitFromParsist2) {
  const struct {
    const char* op109;
    // Text that is no number gives 5, and so does an empty field, which setParameters stores as
    // null. A negative number comes back unchanged, and it is verifySession that rejects it.
    int limit;
  } cases[] = {{"", 5}, {"abc", 5}, {"90", 90}, {"0", 0}, {"-3", -3}, {" 7", 7}};
  for (const auto& c : cases) {
    setParameters(1, c.op109);
    EXPECT_EQ(login::idleLimitMinutes(*ctx), c.limit) << c.op109;
    EXPECT_FALSE(tables->Parsist2.active());
  }
}

TEST_F(HandOver, ADamagedSessionFileIsNamedAndItsTextShownWhole) {
  clock.set(as(10, 0, 0));
  const struct {
    const char* file;
    QByteArray contents;
    const char* shown;
  } cases[] = {
      {"LOGON.NLF", "AK\r\nA\r\n32/13/26\r\n09:00:00\r\n", "'32/13/26' não é uma data válida"},
      {"LOGON.NLF", "AK\r\nA\r\n16/12/26\r\n25:00:00\r\n", "'25:00:00' não é uma hora válida"},
      {"LOGON.NLF", QByteArray("A\0K\0\r\0\n\0A\0\r\0\n\0001\0006\0", 22), "'"},  // UTF-16: NULs shown, not ending the text
      {"ULTATIV.NLF", "ontem\r\n09:59:00\r\n", "'ontem' não é uma data válida"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    session(as(9, 59, 0));
    writeFile(c.file, c.contents);
    try {
      login::verifySession(*ctx, 5);
      // Only SessionFileError is caught below; an exception of another type leaves the test body
      // and fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const login::SessionFileError& e) {
      const QString msg = QString::fromUtf8(e.what());
      EXPECT_TRUE(msg.contains(c.file)) << e.what();
      EXPECT_TRUE(msg.contains(QString::fromUtf8(c.shown))) << e.what();
      EXPECT_FALSE(msg.endsWith("'")) << "cut at a NUL: " << e.what();
    }
  }
}
