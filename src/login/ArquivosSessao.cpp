#include "login/ArquivosSessao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "login/Credenciais.h"
#include "platform/calendar/Calendar.h"

namespace login {

namespace {

QString nativo(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void falha(const QString& text) { throw ErroDeArquivo(text.toStdString()); }

QString motivo(QFileDevice::FileError e) {
  switch (e) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
      return "sem permissão ou pasta inexistente";
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
      return "erro de gravação (disco cheio?)";
    case QFileDevice::RenameError:
      return "o arquivo anterior não pôde ser substituído";
    case QFileDevice::ReadError:
      return "erro de leitura";
    default:
      return "erro de entrada e saída";
  }
}

}  // namespace

void gravaArquivoInteiro(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += paraCp1252(l) + "\r\n";
  if (QFileInfo(path).isDir()) falha(QString("Não foi possível gravar o arquivo %1: é uma pasta.").arg(nativo(path)));
  QSaveFile f(path);
  // A folder where we may create files but not rename (a network share) must
  // not make us write in place: a half-written file is what this avoids.
  f.setDirectWriteFallback(false);
  // commit() alone would rename a file whose last buffered bytes never reached the disk.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit())
    falha(QString("Não foi possível gravar o arquivo %1: %2.").arg(nativo(path), motivo(f.error())));
}

QStringList leLinhas(const QString& path, const std::vector<int>& limites) {
  QFile f(path);
  // Only a regular file: a pipe or device would block or never end.
  if (!QFileInfo(path).isFile())
    falha(QString("Não foi possível ler o arquivo %1: não é um arquivo comum.").arg(nativo(path)));
  if (!f.open(QIODevice::ReadOnly))
    falha(QString("Não foi possível ler o arquivo %1: %2.").arg(nativo(path), motivo(f.error())));
  QStringList out;
  qint64 lidos = 0;
  constexpr qint64 kMaxLido = 64 * 1024;  // the files hold a few short lines
  for (int limite : limites) {
    // A line is read up to its limit; the rest of it is skipped. Lines are
    // short: a file of junk without line ends is not read whole.
    QByteArray line;
    while (true) {
      char c;
      const qint64 n = lidos < kMaxLido ? f.read(&c, 1) : 0;
      lidos += n > 0 ? n : 0;
      if (n < 0) falha(QString("Não foi possível ler o arquivo %1: %2.").arg(nativo(path), motivo(f.error())));
      if (n == 0 || c == '\n') break;
      if (line.size() <= limite) line += c;
    }
    if (line.endsWith('\r')) line.chop(1);
    out << deCp1252(line.left(limite));
  }
  return out;
}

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
