#include "os/BoundedRead.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "os/MessageText.h"

namespace os {

QString tooLargeText(qint64 tamanho, qint64 limite) {
  const QLocale& br = brazilianLocale();
  return tamanho > limite ? QStringLiteral("arquivo grande demais (%1 bytes; o limite é %2)").arg(br.toString(tamanho), br.toString(limite))
                          : QStringLiteral("arquivo grande demais (o limite é %1 bytes)").arg(br.toString(limite));
}

QString absenceReason(const QString& caminho) {
  QString dir = QFileInfo(caminho).absolutePath();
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
