// Files other programs read are replaced whole: written beside the target
// and renamed over it, so a reader sees the old file or the new one.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <filesystem>
#include <optional>

namespace os {

// Flushes and renames a QSaveFile: Qt 6.4's commit() alone overlooks a
// failed last flush (a full disk) and would rename a cut file over the good
// one. False, with the target untouched, when anything failed.
bool commitWhole(QSaveFile& f);

// Why a file could not be opened or written, in Portuguese (Qt's own texts
// are English): "é uma pasta", "sem permissão ou pasta inexistente", ...
QString failureReason(const QFileDevice& f);

// Writes `bytes` as the whole of `path`. False, with the old file untouched,
// when it failed; `error` then gets the reason, in Portuguese.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes `bytes` as the whole of `path`, a file of the suite folder: never
// through a link, never into a pipe or a device, keeping the old file's mode
// and owner (File::writeWholeFile). A file the user named may be a link:
// that one is written by writeWholeFile. False with `error` as above.
bool writeSuiteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Adds `bytes` at the end of `path`, a file of the suite folder, with the
// same refusals and without waiting on a pipe.
bool appendToSuiteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The system's path of a Qt file name: UTF-16 on Windows, the local
// 8-bit encoding elsewhere.
std::filesystem::path fsPath(const QString& p);
// And back: the Qt file name of a system path.
QString qtPath(const std::filesystem::path& p);

// findEntryIgnoringCase in Qt's strings: the name of the entry of `dir` that
// equals `name` without regard to letter case; nullopt when there is none.
// Throws FileError(InvalidArgument) when two entries differ only in case.
std::optional<QString> findEntryIgnoringCase(const QString& dir, const QString& name);

}  // namespace os
