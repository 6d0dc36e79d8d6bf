// Starting another program of the suite.
#pragma once

#include <QString>

namespace os {

// Starts `program` (a full path) with no arguments and no shell, without
// waiting for it; its window shows as it normally does. True when it started.
bool startDetached(const QString& program);

// The file name of the suite's program `stem` on this system ("relcp-viewer",
// "relcp-viewer.exe").
QString programFileName(const QString& stem);


// The folder of the running program's file; "" when the system does not say.
QString programFolder();

}  // namespace os
