/*
 * Decides whether a user may enter, either by typed name and password or by a session handed over
 * in files. ValidaLogin looks the scrambled name up in Usuarios, compares the password, checks the
 * module right and then writes the two session files. At start-up verifySession reads those files
 * back, tests their age against a limit such as the one idleLimitMinutes returns, and lets
 * RevalidaSessao look the user up again. ValidaLogin reports standard exceptions as messages,
 * while the other checks let them reach the caller.
 */
#include "login/Login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>

#include "login/SessionFiles.h"
#include "login/Credentials.h"
#include "login/AccessLog.h"
#include "login/Usuarios.h"
#include "calendar/Calendar.h"
#include "os/MessageText.h"

namespace login {

namespace {

// Closes a table when the scope ends, whatever happened.
struct CloseAtEnd {
  store::Table& t;
  // An exception leaving a destructor would end the program, so a failed close is dropped. This
  // also runs after an explicit close, and for a table that was never opened.
  ~CloseAtEnd() {
    try {
      t.close();
    } catch (const std::exception&) {
    }
  }
};

bool findUser(store::Table& users, const QString& key) { return users.findKey({key.left(60)}); }

// Rounds because a fraction times 86400 can land just under the whole second. The modulo keeps the
// result in 0 to 86399: 0.999999 gives 86399.91, rounds to 86400 and becomes 0.
int secondsOfDay(double dayOrTime) {
  const double frac = dayOrTime - std::floor(dayOrTime);
  return int(std::llround(frac * 86400.0)) % 86400;
}

}  // namespace

QString notAuthorizedMessage(const QString& name) { return "Usuário " + name + " não autorizado"; }

LoginResult ValidaLogin(LoginContext& ctx, const QString& name, const QString& password,
                           const std::function<void()>& onEntry) {
  // Declared outside the try so that the state reached survives an exception: a session file that
  // cannot be written returns loggedIn true with complete false.
  LoginResult r;
  store::Table& users = ctx.tables.Usuarios;
  try {
    CloseAtEnd shutDown{users};
    AccessLog log(ctx.engine, ctx.tables, ctx.clock, ctx.messages, ctx.programFolder);
    log.prepareLog();

    if (name.isEmpty()) {
      ctx.messages.message(QString::fromUtf8(kNoNameMessage));
      r.focus = Focus::Name;
      return r;
    }
    users.open();
    const QString userName = upperCase(name).left(60);
    // Names count up to 30 characters: the scramble of a longer text differs
    // in every letter, so the name is cut before it is scrambled.
    const QString key = Embaralha(upperCase(name).left(kMaxName));
    if (!findUser(users, key)) {
      ctx.messages.message(notAuthorizedMessage(name));
      r.focus = Focus::Name;
      return r;
    }
    // The whole scramble against 20 stored letters: more than ten characters never match.
    if (users.asString("Senha").left(20) != Embaralha(upperCase(password))) {
      ctx.messages.message(QString::fromUtf8(kWrongPasswordMessage));
      r.focus = Focus::Password;
      return r;
    }
    // Read before the close, because the value comes from the record that findUser positioned on.
    const QString access = users.asString("Acesso").left(50);
    users.close();
    if (!hasModuleRight(access, userName)) {
      ctx.messages.message(notAuthorizedMessage(name));
      r.focus = Focus::Name;
      return r;
    }

    // No guard covers these two tables, since they stay open after a successful login. Parsist has
    // to be opened again here because prepareLog closed it.
    ctx.tables.Parsist2.open();
    ctx.tables.Parsist.open();
    if (onEntry) onEntry();
    r.loggedIn = true;
    writeLogon(ctx.engine, ctx.clock, key, userName);
    writeLastActivity(ctx.engine, ctx.clock);
    if (log.isOn()) log.addEntry(userName);
    r.complete = true;
  } catch (const std::exception& e) {
    ctx.messages.error(os::userMessage(e));
  }
  return r;
}

// Blanks around the number are ignored, so " 10 " gives 10, while "abc" gives 5. A negative number
// is returned as it is and makes verifySession throw. Parsist2 is closed on return, so a call
// after a login would close the table ValidaLogin left open.
int idleLimitMinutes(LoginContext& ctx) {
  store::Table& t = ctx.tables.Parsist2;
  t.open();
  CloseAtEnd shutDown{t};
  const QString text = t.asString("Op109");
  if (text.isEmpty()) return 5;
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 5;
}

// The key is already scrambled, as writeLogon stored it, so it is looked up directly and not
// passed through Embaralha again.
bool RevalidaSessao(LoginContext& ctx, const QString& key, const QString& name) {
  AccessLog log(ctx.engine, ctx.tables, ctx.clock, ctx.messages, ctx.programFolder);
  log.prepareLog();
  if (key.isEmpty()) return false;
  store::Table& users = ctx.tables.Usuarios;
  CloseAtEnd shutDown{users};
  users.open();
  const QString userName = upperCase(name).left(60);
  if (!findUser(users, key)) return false;
  const QString access = users.asString("Acesso").left(50);
  users.close();
  if (!hasModuleRight(access, userName)) return false;
  if (log.isOn()) log.addEntry(userName);
  return true;
}

// A session of another day or one idle too long deletes both files; a refusal by RevalidaSessao
// leaves them in place. Date and time are both converted before either test, so a damaged
// LOGON.NLF throws and is not deleted.
bool verifySession(LoginContext& ctx, int limitMinutes) {
  const QString logon = ctx.engine.suitePath(kLogonFile);
  const QString lastActivityPath = ctx.engine.suitePath(kLastActivityFile);
  if (!QFileInfo::exists(logon)) return false;
  auto removeBoth = [&] {
    QFile::remove(logon);
    QFile::remove(lastActivityPath);
  };
  const store::DateFormat& fmt = ctx.engine.dateFormat();
  // The message names the file: the user must know which one to look at or remove.
  auto damaged = [](const QString& file, const QString& text, const char* what) {
    return SessionFileError(QString("O arquivo %1 está danificado: '%2' não é uma %3 válida.")
                                .arg(QDir::toNativeSeparators(file), os::clipEcho(text), QString::fromUtf8(what))
                                .toStdString());
  };
  auto dateIn = [&](const QString& text, const QString& file) {
    const auto d = fmt.parseDate(text);
    if (!d) throw damaged(file, text, "data");
    return *d;
  };
  auto timeIn = [&](const QString& text, const QString& file) {
    const auto h = fmt.parseTime(text);
    if (!h) throw damaged(file, text, "hora");
    return secondsOfDay(*h);
  };

  const Logon l = readLogon(logon);
  const double logonDate = dateIn(l.date, logon);
  int lastSeen = timeIn(l.time, logon);
  if (logonDate != calendar::dayNumber(ctx.clock.today())) {
    removeBoth();
    return false;
  }
  // Without a heartbeat file the time of the login itself counts as the last activity.
  if (QFileInfo::exists(lastActivityPath)) {
    const LastActivity u = readLastActivity(lastActivityPath);
    dateIn(u.date, lastActivityPath);  // must convert; not compared
    lastSeen = timeIn(u.time, lastActivityPath);
  }
  // "00:mm:00" cannot hold a negative limit; 60 and more are longer timeouts.
  if (limitMinutes < 0)
    throw SessionFileError(("'00" + QString(fmt.timeSeparator) + QString::number(limitMinutes).rightJustified(2, '0') +
                         QString(fmt.timeSeparator) + "00' não é uma hora válida")
                            .toStdString());
  // At 10:00:00 (36000) with a limit of 15 minutes, earliest is 35100: activity at 09:45:00 still
  // passes and 09:44:59 does not. The 64-bit product keeps a very large limit from overflowing.
  const qint64 nowSeconds = ctx.clock.now().time().msecsSinceStartOfDay() / 1000;
  const qint64 earliest = nowSeconds - qint64(limitMinutes) * 60;  // negative: reaches back past midnight
  if (lastSeen >= earliest) return RevalidaSessao(ctx, l.key, l.name);
  removeBoth();
  return false;
}

}  // namespace login
