#include "os/Process.h"

#include <QProcess>

namespace os {

bool startDetached(const QString& program) {
  // The path alone: nothing of it is read by a shell or split into arguments.
  return QProcess::startDetached(program, QStringList());
}

QString programFileName(const QString& stem) {
#ifdef Q_OS_WIN
  return stem + QStringLiteral(".exe");
#else
  return stem;
#endif
}

}  // namespace os
