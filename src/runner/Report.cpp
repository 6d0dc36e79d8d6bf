#include "runner/Report.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "os/QtFile.h"
#include "runner/Layout.h"

namespace runner {

TReport::TReport(ReportLauncher* launcher) : launcher_(launcher) {}
void TReport::setLauncher(ReportLauncher* launcher) { launcher_ = launcher; }

QString TReport::layoutPath(const QString& layout) const {
  QString name = layout;
  if (!name.contains('.')) name += QStringLiteral(".rpt");
  const QDir dir(ReportDir);
  // The suite's files come from a case-blind file system: look the name up.
  return dir.filePath(os::findEntryIgnoringCase(dir.path(), name).value_or(name));
}

void TReport::Run(const QString& layout, RunRequest request) {
  const QString path = layoutPath(layout);
  if (layout.isEmpty() || !QFileInfo(path).isFile())
    throw std::runtime_error(layoutNotFound(path).toStdString());
  if (!launcher_) throw std::runtime_error("Nenhum visualizador de relatórios configurado.");
  request.layoutPath = path;
  launcher_->launch(request);  // false (viewer busy): nothing to do, as asked
}

void TReport::Run(const RunRequest& request) {
  if (!launcher_) throw std::runtime_error("Nenhum visualizador de relatórios configurado.");
  launcher_->launch(request);
}

}  // namespace runner
