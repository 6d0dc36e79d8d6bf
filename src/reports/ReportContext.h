// What a report builder works with: the window's tables, the report code and
// period that the period panel stored, the clock, the message box and the
// report component.
#pragma once

#include "data/Form1Tables.h"
#include "os/Clock.h"
#include "os/MessageSink.h"
#include "runner/Report.h"
#include "store/WorkTableClaim.h"

namespace reports {

// Phase 3 of the expense charts: the window shows DBChart1 over DespCons,
// which the builder has opened on index ValorDesp.
class ExpenseChart {
 public:
  virtual ~ExpenseChart() = default;
  virtual void showChart(const QString& title, store::Table& despCons) = 0;
};

struct ReportContext {
  store::Engine& engine;
  data::Form1Tables& tables;
  const os::Clock& clock;
  os::MessageSink& messages;
  runner::TReport& relatorio;
  ExpenseChart* chart = nullptr;  // null outside the window: phase 3 is skipped
  int reportCode = 0;             // PainelPeriodo.Tag
  double periodStart = 0;         // day numbers
  double periodEnd = 0;
  // What the report run shows of the rows (RunRequest::supplier, ::summary).
  QString supplier{};
  bool summary = false;
  // How long a run waits for another run to let go of a work table.
  int claimWaitMs = 5000;
};

}  // namespace reports
