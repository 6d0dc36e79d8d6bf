/*
 * Words two reasons for a failed read: a file above the limit, and a folder that hides the file.
 */
#include "os/BoundedRead.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "os/MessageText.h"

namespace os {

QString tooLargeText(qint64 size, qint64 limit) {
  const QLocale& br = brazilianLocale();
  return size > limit ? QStringLiteral("arquivo grande demais (%1 bytes; o limite é %2)").arg(br.toString(size), br.toString(limit))
                          : QStringLiteral("arquivo grande demais (o limite é %1 bytes)").arg(br.toString(limit));
}

QString absenceReason(const QString& path) {
  QString dir = QFileInfo(path).absolutePath();
  // If /a may not be entered, /a/b looks absent, so the climb goes on to /a and names it. The root
  // is its own parent, which ends the loop.
  for (int guard = 0; guard < 256; ++guard) {
    const QFileInfo fi(dir);
    if (fi.exists()) {
      if (fi.isDir() && !(fi.isReadable() && fi.isExecutable()))
        return QStringLiteral("sem permissão para ler a pasta %1").arg(QDir::toNativeSeparators(dir));
      return {};
    }
    const QString up = fi.absolutePath();
    if (up == dir) break;
    dir = up;
  }
  return {};
}

}  // namespace os
