/*
 * Writes files by two routes and turns names between Qt's strings and system paths. A file the
 * user named goes through QSaveFile, committed by commitWhole() and its failure worded by
 * failureReason(); suite files go to the File module, whose failures answered() turns into a bool
 * and a text.
 */
#include "os/QtFile.h"

#include <QFile>
#include <QFileInfo>

#include "os/File.h"

namespace os {

QString failureReason(const QFileDevice& f) {
  // Asked first, since opening a folder would otherwise be told as a missing permission.
  if (QFileInfo(f.fileName()).isDir()) return "é uma pasta";
  switch (f.error()) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
      return "sem permissão ou pasta inexistente";
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
      return "erro de gravação (disco cheio?)";
    case QFileDevice::RenameError:
      return "o arquivo anterior não pôde ser substituído";
    default:
      return "erro de entrada e saída";
  }
}

bool commitWhole(QSaveFile& f) {
  if (f.flush() && f.commit()) return true;
  // Drops the temporary file, so the target keeps its old content.
  f.cancelWriting();
  return false;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile f(path);
  // A folder where we may create files but not rename them (some network
  // shares) must not make Qt write in place: a half-written file is what
  // this avoids.
  f.setDirectWriteFallback(false);
  // A short write counts as a failure: the rename comes only after the full size was taken.
  const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && commitWhole(f);
  if (!ok && error) *error = failureReason(f);
  return ok;
}

namespace {

// An empty optional means success; `error` is touched only on failure.
bool answered(const std::optional<File::WriteFailure>& failed, QString* error) {
  if (failed && error) *error = QString::fromStdString(failed->reason);
  return !failed;
}

}  // namespace

bool writeSuiteFile(const QString& path, const QByteArray& bytes, QString* error) {
  return answered(File::tryWriteWholeFile(fsPath(path), {{bytes.constData(), size_t(bytes.size())}}), error);
}

bool appendToSuiteFile(const QString& path, const QByteArray& bytes, QString* error) {
  return answered(File::tryAppend(fsPath(path), bytes.constData(), size_t(bytes.size())), error);
}

std::filesystem::path fsPath(const QString& p) {
#ifdef Q_OS_WIN
  return std::filesystem::path(p.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

QString qtPath(const std::filesystem::path& p) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(p.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(p.string()));
#endif
}

std::optional<QString> findEntryIgnoringCase(const QString& dir, const QString& name) {
  // The file module spells names in UTF-8 on every system.
  const std::u8string want = fsPath(name).u8string();
  // The argument types pick the overload for system paths, so this is no recursion.
  const auto found = findEntryIgnoringCase(fsPath(dir), std::string(want.begin(), want.end()));
  if (!found) return std::nullopt;
  // Through char8_t, so that the path reads the bytes as UTF-8 and not in the local code page.
  return qtPath(std::filesystem::path(std::u8string(found->begin(), found->end())));
}

}  // namespace os
