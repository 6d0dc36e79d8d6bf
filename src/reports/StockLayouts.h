// The report layouts that ship with the module (embedded in the program).
#pragma once

#include <QString>
#include <QStringList>

namespace reports {

QStringList stockLayoutNames();  // "RelCP.rpt", ...
// The text of a stock layout (name matched ignoring case); empty when unknown.
QByteArray stockLayoutText(const QString& name);
// Writes every stock layout into `rptDir` (created when missing). Existing
// files are replaced. Throws std::runtime_error naming the file on failure.
void installStockLayouts(const QString& rptDir);

}  // namespace reports
