/*
 * Writes and reads back two small session files, one value per line. The two writers take the
 * clock once, turn it into a day number with a fraction and hand the formatted lines to
 * gravaArquivoInteiro. The two readers pass leLinhas one limit per line and fill their structs by
 * position, so the order of the lines is a contract between a writer and its reader. A file that
 * cannot be written or read ends in falha, which throws.
 */
#include "login/ArquivosSessao.h"

#include <QDir>
#include <QFileInfo>

#include "login/Credenciais.h"
#include "calendar/Calendar.h"
#include "os/ArquivoInteiro.h"
#include "os/LeituraLimitada.h"

namespace login {

namespace {

QString nativo(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void falha(const QString& text) { throw ErroDeArquivo(text.toStdString()); }


}  // namespace

void gravaArquivoInteiro(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += paraCp1252(l) + "\r\n";
  if (QFileInfo(path).isDir()) falha(QString("Não foi possível gravar o arquivo %1: é uma pasta.").arg(nativo(path)));
  QString erro;
  if (!os::gravaInteiro(path, bytes, &erro))
    falha(QString("Não foi possível gravar o arquivo %1: %2.").arg(nativo(path), erro));
}

// The result has exactly one entry per limit, whatever the file holds: missing lines give empty
// strings and extra lines are ignored. The callers rely on this when they index it without
// checking its size.
QStringList leLinhas(const QString& path, const std::vector<int>& limites) {
  // Only a regular file, opened without waiting on a pipe; the files hold a
  // few short lines, so a file of junk is not read whole.
  constexpr qint64 kMaxLido = 64 * 1024;
  QString why;
  const std::optional<QByteArray> lido = os::leArquivoLimitado(path, kMaxLido, &why, nullptr, true);
  if (!lido) falha(QString("Não foi possível ler o arquivo %1: %2.").arg(nativo(path), why));
  const QByteArray& bytes = *lido;
  const QList<QByteArray> lines = bytes.split('\n');
  QStringList out;
  for (size_t i = 0; i < limites.size(); ++i) {
    // A line is read up to its limit; the rest of it is skipped.
    QByteArray line = qsizetype(i) < lines.size() ? lines[qsizetype(i)] : QByteArray();
    if (line.endsWith('\r')) line.chop(1);
    out << deCp1252(line.left(limites[i]));
  }
  return out;
}

// The integer division drops the milliseconds, so 18:00:00.999 adds 64800 / 86400 = 0.75 to the
// day number.
double diaEHora(const QDateTime& t) {
  return calendar::dayNumber(t.date()) + (t.time().msecsSinceStartOfDay() / 1000) / 86400.0;
}

void EscreveUltimaAtividade(const store::Engine& engine, const os::Clock& clock) {
  const double agora = diaEHora(clock.now());
  const store::DateFormat& fmt = engine.dateFormat();
  gravaArquivoInteiro(engine.suitePath(kArquivoUltAtiv), {fmt.format("dd/mm/yy", agora), fmt.format("hh:nn:ss", agora)});
}

void EscreveLogon(const store::Engine& engine, const os::Clock& clock, const QString& chave, const QString& nome) {
  const double agora = diaEHora(clock.now());
  const store::DateFormat& fmt = engine.dateFormat();
  gravaArquivoInteiro(engine.suitePath(kArquivoLogon),
                      {chave.left(60), nome.left(60), fmt.format("dd/mm/yy", agora), fmt.format("hh:nn:ss", agora)});
}

Logon leLogon(const QString& path) {
  const QStringList l = leLinhas(path, {60, 60, 20, 20});
  return {l[0], l[1], l[2], l[3]};
}

UltimaAtividade leUltimaAtividade(const QString& path) {
  const QStringList l = leLinhas(path, {20, 20});
  return {l[0], l[1]};
}

}  // namespace login
