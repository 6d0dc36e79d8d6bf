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

QString logFolder(const QString& programFolder, const QString& suiteFolder) {
  const QString program = QFileInfo(programFolder).canonicalFilePath();
  const QString base =
      !program.isEmpty() && program == QFileInfo(suiteFolder).canonicalFilePath() ? programFolder : suiteFolder;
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
  const QString folder = resolve(logFolder(programFolder_, engine_.suiteDir()));
  QDir().mkpath(folder);  // a failure shows when the entry is written
  file_ = resolve(QDir(folder).filePath("LOG" + clock_.today().toString("MMdd") + ".TXT"));

  tables_.Parsist.open();
  try {
    on_ = tables_.Parsist.asInteger("Op16") != 0;
  } catch (...) {
    tables_.Parsist.close();
    throw;
  }
  tables_.Parsist.close();
}

void AccessLog::addEntry(const QString& name) {
  const QDateTime moment = clock_.now();
  const double day = dayAndTime(moment);
  const store::DateFormat& fmt = engine_.dateFormat();
  const QByteArray entry = " \r\n" + toCp1252("Em " + fmt.format("dd/mm/yyyy", day) + " as " +
                                                  fmt.format("hh:nn", day) + " " + name +
                                                  " entrou nos Parametros do Sistema.") +
                             "\r\n";
  const bool existed = QFileInfo(file_).isFile();
  // One write of both lines at the end: entries of two workstations sharing
  // the folder never mix inside an entry. Never through a link or into a pipe.
  const bool ok = !file_.isEmpty() && os::appendToSuiteFile(file_, entry);
  if (!ok && !existed) messages_.message(QString::fromUtf8(kLogMessage));
}

}  // namespace login
