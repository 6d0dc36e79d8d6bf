/*
 * Asks Windows for the program's path and returns its folder.
 */
#include "os/Process.h"

#include <QFileInfo>
#include <windows.h>

#include <vector>

namespace os {

QString programFolder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    // A full buffer means a cut path: 260 characters become 520, and so on.
    if (n < buf.size()) return QFileInfo(QString::fromWCharArray(buf.data(), int(n))).absolutePath();
    buf.resize(buf.size() * 2);
  }
}

}  // namespace os
