/*
 * Keeps a report's replaceable launcher and derives its layout path.
 */
#include "platform/report/Report.h"

namespace report {

TReport::TReport(ReportLauncher* launcher) : launcher_(launcher) {}
void TReport::setLauncher(ReportLauncher* launcher) { launcher_ = launcher; }
// Joined anew on each call; an empty ReportDir gives "/" plus ReportName.
QString TReport::layoutPath() const { return ReportDir + "/" + ReportName; }
void TReport::Run() {}

}  // namespace report
