// Reading a whole small file that anyone may have put in its place: only a
// regular file is read, it is opened without waiting (a FIFO or a device
// named as the file answers at once instead of holding the program), and its
// size is checked against a limit before a byte is read.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace os {

// The bytes of `caminho`; nullopt when it is missing, is not a regular file,
// is larger than `limite` bytes or cannot be read. `erro` then gets the
// reason in Portuguese without the file's name (the caller's message names
// the file); `inexistente` tells a missing file from the other failures.
// With `cutAtLimit` a larger file is not refused: its first `limite`
// bytes are read.
std::optional<QByteArray> readFileBounded(const QString& caminho, qint64 limite, QString* erro,
                                            bool* inexistente = nullptr, bool cutAtLimit = false);

// Why `caminho` cannot be seen when it does not show: "" when it is simply
// absent, else "sem permissão para ler a pasta X" for the nearest folder
// above it that exists but that this user may not list or enter. A folder
// the user cannot read is not a missing table.
QString absenceReason(const QString& caminho);

// "grande demais (N bytes; o limite é M)": one wording for every cap.
QString tooLargeText(qint64 tamanho, qint64 limite);

// What each system's half answers a failed read with: the reason in `erro`.
struct ReadFailure {
  QString* erro;
  std::optional<QByteArray> operator()(const QString& why) const {
    if (erro) *erro = why;
    return std::nullopt;
  }
};

}  // namespace os
