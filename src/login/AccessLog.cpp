#include "login/AccessLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "login/SessionFiles.h"
#include "login/Credentials.h"
#include "os/File.h"
#include "os/QtFile.h"

namespace login {

QString logFolder(const QString& programFolder, const QString& pastaDaSuite) {
  const QString programa = QFileInfo(programFolder).canonicalFilePath();
  const QString base =
      !programa.isEmpty() && programa == QFileInfo(pastaDaSuite).canonicalFilePath() ? programFolder : pastaDaSuite;
  // The whole path: cutting a long one would send the log somewhere else.
  return QDir(base).filePath("LOG");
}

AccessLog::AccessLog(store::Engine& engine, data::Form1Tables& tables, const os::Clock& clock,
                               os::MessageSink& messages, QString programFolder)
    : engine_(engine), tables_(tables), clock_(clock), messages_(messages), programFolder_(std::move(programFolder)) {}

void AccessLog::prepareLog() {
  // Existing names are found whatever their letter case ("log/log1216.txt").
  auto resolve = [](const QString& path) {
    try {
      return os::qtPath(os::resolveCaseInsensitive(os::fsPath(path)));
    } catch (const std::exception&) {
      return path;  // two names differing in case only: the spelling we were given
    }
  };
  const QString pasta = resolve(logFolder(programFolder_, engine_.suiteDir()));
  QDir().mkpath(pasta);  // a failure shows when the entry is written
  arquivo_ = resolve(QDir(pasta).filePath("LOG" + clock_.today().toString("MMdd") + ".TXT"));

  tables_.Parsist.open();
  try {
    on_ = tables_.Parsist.asInteger("Op16") != 0;
  } catch (...) {
    tables_.Parsist.close();
    throw;
  }
  tables_.Parsist.close();
}

void AccessLog::addEntry(const QString& nome) {
  const QDateTime agora = clock_.now();
  const double dia = dayAndTime(agora);
  const store::DateFormat& fmt = engine_.dateFormat();
  const QByteArray entrada = " \r\n" + toCp1252("Em " + fmt.format("dd/mm/yyyy", dia) + " as " +
                                                  fmt.format("hh:nn", dia) + " " + nome +
                                                  " entrou nos Parametros do Sistema.") +
                             "\r\n";
  const bool existia = QFileInfo(arquivo_).isFile();
  // One write of both lines at the end: entries of two workstations sharing
  // the folder never mix inside an entry. Never through a link or into a pipe.
  const bool ok = !arquivo_.isEmpty() && os::appendToSuiteFile(arquivo_, entrada);
  if (!ok && !existia) messages_.message(QString::fromUtf8(kLogMessage));
}

}  // namespace login
