// Reading a whole small file that anyone may have put in its place: only a
// regular file is read, it is opened without waiting (a FIFO or a device
// named as the file answers at once instead of holding the program), and its
// size is checked against a limit before a byte is read.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace os {

// The bytes of `path`; nullopt when it is missing, is not a regular file,
// is larger than `limit` bytes or cannot be read. `error` then gets the
// reason in Portuguese without the file's name (the caller's message names
// the file); `missing` tells a missing file from the other failures.
// With `cutAtLimit` a larger file is not refused: its first `limit`
// bytes are read.
std::optional<QByteArray> readFileBounded(const QString& path, qint64 limit, QString* error,
                                            bool* missing = nullptr, bool cutAtLimit = false);

// Why `path` cannot be seen when it does not show: "" when it is simply
// absent, else "sem permissão para ler a pasta X" for the nearest folder
// above it that exists but that this user may not list or enter. A folder
// the user cannot read is not a missing table.
QString absenceReason(const QString& path);

// "grande demais (N bytes; o limite é M)": one wording for every cap.
QString tooLargeText(qint64 size, qint64 limit);

// What each system's half answers a failed read with: the reason in `error`.
struct ReadFailure {
  QString* error;
  std::optional<QByteArray> operator()(const QString& why) const {
    if (error) *error = why;
    return std::nullopt;
  }
};

}  // namespace os
