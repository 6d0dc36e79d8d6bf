// The instalment scan behind every listing report and the expense charts:
// walks the instalments of the report period on a date index, finds each one's
// payable and payment form, appends one TabCPR row per accepted instalment
// with a running total, closes the tables and runs the report's layout.
//
// A report is this engine with its choices; the hooks let a report add a step
// on each row before it is posted, passes after the scan loop, and its own
// ending in place of the report run. Engine errors are not caught: the scan
// stops where it is and the error reaches the caller.
#pragma once

#include <QString>
#include <functional>

#include "reports/ReportContext.h"

namespace reports {

class ExpenseSums;

// Which instalments, among those whose payable and payment form were found,
// get a row. Reads the current record of ctx.tables.Parc.
using InclusionTest = std::function<bool(ReportContext& ctx)>;

struct ScanChoices {
  // Scan order: the index of Parc and the date field compared with the period.
  QString scanIndex = "DataVenc";
  // Field names are the tables' own, fixed: as literals they are looked up
  // once per scan, not hashed on every row.
  const char* scanField = "DataVencim";
  InclusionTest include;                       // empty: the standard test (not paid as of today)
  const char* descriptionField = "Observacao";  // field of ContasPR for TabCPR.Descricao
  QString layout;                           // empty: no report run
  bool runningTotal = true;                 // false: no Saldo (charts)

  // Runs on the appended TabCPR row after its fields, before it is posted.
  std::function<void(ReportContext&)> beforePost;
  // Close Parc as soon as the scan loop stops (the paid listings).
  bool closeParcAfterScan = false;
  // Passes over the work table after the scan loop, TabCPR still open.
  std::function<void(ReportContext&)> afterScan;
  // Replaces the report run once the tables are closed (the charts).
  std::function<void(ReportContext&)> ending;
  // The charts: DespCons is claimed together with TabCPR, before either is
  // touched, and held until the ending returns.
  bool claimDespCons = false;
  // The charts: each appended row's description and amount, for DespCons.
  ExpenseSums* sums = nullptr;
};

void MontaTabCPR(ReportContext& ctx, const ScanChoices& choices);

// Inclusion tests of the reports.
bool notPaidAsOfToday(ReportContext& ctx);     // codes 1, 5, 7, 9, 91
bool hasPaidAmount(ReportContext& ctx);        // code 11: ValorPago <> 0
bool hasNoPaymentDate(ReportContext& ctx);     // code 4
bool paidAmountPositive(ReportContext& ctx);   // codes 2, 8
bool paymentDateReached(ReportContext& ctx);   // code 6
bool includeAll(ReportContext& ctx);           // codes 3, 31

// Today's date of ctx.clock as a whole day number.
double todayDayNumber(const ReportContext& ctx);

// The consistency message for a payable whose payment form is not found.
QString consistencyMessage(const QString& condPagto, const QString& codigoCPR);

// Balance pass: walks TabCPR along `indexName` from its first row; each run of
// consecutive rows whose `keyField` (first 15 characters) is the same gets a
// running sum of `amountField` in Saldo.
void balancePass(ReportContext& ctx, const QString& indexName, const QString& keyField,
                 const QString& amountField);

// The work table's file, for the viewer.
QString tabCprPath(ReportContext& ctx);

// Claims a work table for this run (see store::WorkTableClaim), waiting
// ctx.claimWaitMs for another run and saying so through ctx.messages.
[[nodiscard]] store::WorkTableClaim claimWorkTable(ReportContext& ctx, store::Table& table);

}  // namespace reports
