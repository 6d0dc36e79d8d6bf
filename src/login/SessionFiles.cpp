/*
 * Keeps the login hand-over and the heartbeat as short text files that other code can read back.
 * Both writers format a single clock reading and pass their lines to writeLinesWhole; both readers
 * go through readLines and assign the lines by position, so writer and reader must keep the same
 * order. Failures to write or read a file are thrown as SessionFileError through fail.
 */
#include "login/SessionFiles.h"

#include <QDir>
#include <QFileInfo>

#include "os/MessageText.h"
#include "login/Credentials.h"
#include "calendar/Calendar.h"
#include "os/QtFile.h"
#include "os/BoundedRead.h"

namespace login {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void fail(const QString& text) { throw SessionFileError(text.toStdString()); }


}  // namespace

void writeLinesWhole(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += toCp1252(l) + "\r\n";
  // Preset for the folder case: when the path is a folder, the short-circuit skips writeSuiteFile
  // and nothing else would supply a reason for the message.
  QString why = "é uma pasta";
  if (QFileInfo(path).isDir() || !os::writeSuiteFile(path, bytes, &why))
    fail(os::cannotWrite("o arquivo " + native(path), why) + '.');
}

QStringList readLines(const QString& path, const std::vector<int>& limits) {
  // Only a regular file, opened without waiting on a pipe; the files hold a
  // few short lines, so a file of junk is not read whole.
  constexpr qint64 kMaxRead = 64 * 1024;
  QString why;
  const std::optional<QByteArray> content = os::readFileBounded(path, kMaxRead, &why, nullptr, true);
  if (!content) fail(QString("Não foi possível ler o arquivo %1: %2.").arg(native(path), why));
  const QByteArray& bytes = *content;
  const QList<QByteArray> lines = bytes.split('\n');
  QStringList out;
  for (size_t i = 0; i < limits.size(); ++i) {
    // A line is read up to its limit; the rest of it is skipped.
    QByteArray line = qsizetype(i) < lines.size() ? lines[qsizetype(i)] : QByteArray();
    // Splitting at the line feed leaves the carriage return on the line; without this it would
    // become part of any value shorter than its limit.
    if (line.endsWith('\r')) line.chop(1);
    out << fromCp1252(line.left(limits[i]));
  }
  return out;
}

double dayAndTime(const QDateTime& t) {
  return calendar::dayNumber(t.date()) + (t.time().msecsSinceStartOfDay() / 1000) / 86400.0;
}

void writeLastActivity(const store::Engine& engine, const os::Clock& clock) {
  const double moment = dayAndTime(clock.now());
  const store::DateFormat& fmt = engine.dateFormat();
  writeLinesWhole(engine.suitePath(kLastActivityFile), {fmt.format("dd/mm/yy", moment), fmt.format("hh:nn:ss", moment)});
}

void writeLogon(const store::Engine& engine, const os::Clock& clock, const QString& key, const QString& name) {
  // One reading serves both the date and the time line, so a write at midnight cannot pair the old
  // date with the new time.
  const double moment = dayAndTime(clock.now());
  const store::DateFormat& fmt = engine.dateFormat();
  writeLinesWhole(engine.suitePath(kLogonFile),
                      {key.left(60), name.left(60), fmt.format("dd/mm/yy", moment), fmt.format("hh:nn:ss", moment)});
}

Logon readLogon(const QString& path) {
  const QStringList l = readLines(path, {60, 60, 20, 20});
  return {l[0], l[1], l[2], l[3]};
}

LastActivity readLastActivity(const QString& path) {
  const QStringList l = readLines(path, {20, 20});
  return {l[0], l[1]};
}

}  // namespace login
