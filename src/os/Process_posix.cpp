/*
 * Takes the program's folder from the /proc/self/exe link; readlink adds no terminator, so the
 * length goes along.
 */
#include "os/Process.h"

#include <QFileInfo>
#include <limits.h>
#include <unistd.h>

namespace os {

QString programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return QFileInfo(QString::fromLocal8Bit(buf, n)).absolutePath();
}

}  // namespace os
