#include "os/BoundedRead.h"

#include <QFile>
#include <QFileInfo>

namespace os {

// Windows keeps no FIFOs or devices among the files of a folder: what is not
// a plain file here is a folder, refused before opening.
std::optional<QByteArray> readFileBounded(const QString& path, qint64 limit, QString* error, bool* missing,
                                            bool cutAtLimit) {
  if (missing) *missing = false;
  const ReadFailure fail{error};
  const QFileInfo fi(path);
  if (!fi.exists()) {
    if (missing) *missing = true;
    return fail(QStringLiteral("arquivo ou pasta inexistente"));
  }
  if (fi.isDir()) return fail(QStringLiteral("é uma pasta"));
  if (!fi.isFile()) return fail(QStringLiteral("não é um arquivo comum"));
  if (fi.size() > limit && !cutAtLimit) return fail(tooLargeText(fi.size(), limit));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("sem permissão ou arquivo em uso"));
  QByteArray bytes = f.read(cutAtLimit ? limit : limit + 1);
  if (f.error() != QFileDevice::NoError) return fail(QStringLiteral("erro de leitura"));
  if (bytes.size() > limit) return fail(tooLargeText(bytes.size(), limit));
  return bytes;
}

}  // namespace os
