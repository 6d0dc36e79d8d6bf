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

QString nativo(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void falha(const QString& text) { throw SessionFileError(text.toStdString()); }


}  // namespace

void writeLinesWhole(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += toCp1252(l) + "\r\n";
  QString erro = "é uma pasta";
  if (QFileInfo(path).isDir() || !os::writeSuiteFile(path, bytes, &erro))
    falha(os::cannotWrite("o arquivo " + nativo(path), erro) + '.');
}

QStringList readLines(const QString& path, const std::vector<int>& limites) {
  // Only a regular file, opened without waiting on a pipe; the files hold a
  // few short lines, so a file of junk is not read whole.
  constexpr qint64 kMaxLido = 64 * 1024;
  QString why;
  const std::optional<QByteArray> lido = os::readFileBounded(path, kMaxLido, &why, nullptr, true);
  if (!lido) falha(QString("Não foi possível ler o arquivo %1: %2.").arg(nativo(path), why));
  const QByteArray& bytes = *lido;
  const QList<QByteArray> lines = bytes.split('\n');
  QStringList out;
  for (size_t i = 0; i < limites.size(); ++i) {
    // A line is read up to its limit; the rest of it is skipped.
    QByteArray line = qsizetype(i) < lines.size() ? lines[qsizetype(i)] : QByteArray();
    if (line.endsWith('\r')) line.chop(1);
    out << fromCp1252(line.left(limites[i]));
  }
  return out;
}

double dayAndTime(const QDateTime& t) {
  return calendar::dayNumber(t.date()) + (t.time().msecsSinceStartOfDay() / 1000) / 86400.0;
}

void writeLastActivity(const store::Engine& engine, const os::Clock& clock) {
  const double agora = dayAndTime(clock.now());
  const store::DateFormat& fmt = engine.dateFormat();
  writeLinesWhole(engine.suitePath(kLastActivityFile), {fmt.format("dd/mm/yy", agora), fmt.format("hh:nn:ss", agora)});
}

void writeLogon(const store::Engine& engine, const os::Clock& clock, const QString& chave, const QString& nome) {
  const double agora = dayAndTime(clock.now());
  const store::DateFormat& fmt = engine.dateFormat();
  writeLinesWhole(engine.suitePath(kLogonFile),
                      {chave.left(60), nome.left(60), fmt.format("dd/mm/yy", agora), fmt.format("hh:nn:ss", agora)});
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
