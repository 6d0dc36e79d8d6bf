#include "os/BoundedRead.h"

#include <QFile>
#include <QFileInfo>

namespace os {

// Windows keeps no FIFOs or devices among the files of a folder: what is not
// a plain file here is a folder, refused before opening.
std::optional<QByteArray> readFileBounded(const QString& caminho, qint64 limite, QString* erro, bool* inexistente,
                                            bool cutAtLimit) {
  if (inexistente) *inexistente = false;
  const ReadFailure falha{erro};
  const QFileInfo fi(caminho);
  if (!fi.exists()) {
    if (inexistente) *inexistente = true;
    return falha(QStringLiteral("arquivo ou pasta inexistente"));
  }
  if (fi.isDir()) return falha(QStringLiteral("é uma pasta"));
  if (!fi.isFile()) return falha(QStringLiteral("não é um arquivo comum"));
  if (fi.size() > limite && !cutAtLimit) return falha(tooLargeText(fi.size(), limite));
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return falha(QStringLiteral("sem permissão ou arquivo em uso"));
  QByteArray bytes = f.read(cutAtLimit ? limite : limite + 1);
  if (f.error() != QFileDevice::NoError) return falha(QStringLiteral("erro de leitura"));
  if (bytes.size() > limite) return falha(tooLargeText(bytes.size(), limite));
  return bytes;
}

}  // namespace os
