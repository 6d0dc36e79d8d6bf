#include "login/RegistroAcesso.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "login/ArquivosSessao.h"
#include "login/Credenciais.h"
#include "os/PxFile.h"

namespace login {

QString pastaDoLog(const QString& pastaDoPrograma, const QString& pastaDaSuite) {
  const QString programa = QFileInfo(pastaDoPrograma).canonicalFilePath();
  const QString base =
      !programa.isEmpty() && programa == QFileInfo(pastaDaSuite).canonicalFilePath() ? pastaDoPrograma : pastaDaSuite;
  // The whole path: cutting a long one would send the log somewhere else.
  return QDir(base).filePath("LOG");
}

RegistroAcesso::RegistroAcesso(store::Engine& engine, data::Form1Tables& tables, const os::Clock& clock,
                               os::MessageSink& messages, QString pastaDoPrograma)
    : engine_(engine), tables_(tables), clock_(clock), messages_(messages), pastaDoPrograma_(std::move(pastaDoPrograma)) {}

void RegistroAcesso::prepara() {
  // Existing names are found whatever their letter case ("log/log1216.txt").
  auto resolve = [](const QString& path) {
    try {
      return QString::fromStdString(px::resolveCaseInsensitive(path.toStdString()).string());
    } catch (const std::exception&) {
      return path;  // two names differing in case only: the spelling we were given
    }
  };
  const QString pasta = resolve(pastaDoLog(pastaDoPrograma_, engine_.suiteDir()));
  QDir().mkpath(pasta);  // a failure shows when the entry is written
  arquivo_ = resolve(QDir(pasta).filePath("LOG" + clock_.today().toString("MMdd") + ".TXT"));

  tables_.Parsist.open();
  try {
    ligado_ = tables_.Parsist.asInteger("Op16") != 0;
  } catch (...) {
    tables_.Parsist.close();
    throw;
  }
  tables_.Parsist.close();
}

void RegistroAcesso::registra(const QString& nome) {
  const QDateTime agora = clock_.now();
  const double dia = diaEHora(agora);
  const store::DateFormat& fmt = engine_.dateFormat();
  const QByteArray entrada = " \r\n" + paraCp1252("Em " + fmt.format("dd/mm/yyyy", dia) + " as " +
                                                  fmt.format("hh:nn", dia) + " " + nome +
                                                  " entrou nos Parametros do Sistema.") +
                             "\r\n";
  const bool existia = QFileInfo(arquivo_).isFile();
  QFile f(arquivo_);
  // One write of both lines with O_APPEND: entries of two workstations
  // sharing the folder never mix inside an entry.
  const bool ok = !arquivo_.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Append) &&
                  f.write(entrada) == entrada.size() && f.flush();
  f.close();
  if (!ok && !existia) messages_.message(QString::fromUtf8(kMensagemLog));
}

}  // namespace login
