// The report component `Relatorio` (TReport): names a layout in the report
// folder and asks the report viewer to show it over the work table.
#pragma once

#include <QString>
#include <QVector>
#include <memory>

namespace runner {

// What a run hands to the viewer besides the layout.
struct RunRequest {
  QString layoutPath;   // full path of the .rpt file
  QString tablePath;    // the work table's file (TABCPR.db)
  int reportCode = 0;
  double periodStart = 0;  // day numbers
  double periodEnd = 0;
  // What the reader narrows the report to: only the rows whose supplier
  // (CliFor) matches `supplier` print ("" every row), and `summary` prints
  // the group headings and footers without the rows.
  QString supplier{};
  bool summary = false;
  // Aged payables as of periodEnd, in these ranges of days past due; empty
  // for a listing. Such a request has no layout file: reports::Aging builds it.
  QVector<int> agingRanges{};
};

// The hand-off to the viewer. The real one talks to relcp-viewer over a local
// socket; builder tests put a recording fake in its place.
class ReportLauncher {
 public:
  virtual ~ReportLauncher() = default;
  // Returns false (doing nothing) when the viewer is busy with another request.
  // Throws px::EngineError-like errors (std::runtime_error) naming the file
  // when the viewer cannot be started.
  virtual bool launch(const RunRequest& req) = 0;
};

class TReport {
 public:
  explicit TReport(ReportLauncher* launcher = nullptr);
  void setLauncher(ReportLauncher* launcher);

  QString ReportDir;  // the suite's rpt folder

  // Forms the layout path of `layout`, a name in ReportDir (".rpt" added to a
  // name without a dot), checks that the layout exists (error naming the
  // file) and hands the request to the viewer.
  void Run(const QString& layout, RunRequest request);
  // A report whose layout the viewer builds itself (aged payables).
  void Run(const RunRequest& request);
  QString layoutPath(const QString& layout) const;

 private:
  ReportLauncher* launcher_;
};

}  // namespace runner
