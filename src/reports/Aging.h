// Aged payables: the instalments of payables still open on a date, per
// supplier, summed in ranges of days past due.
//
// The builder writes the open instalments into TabCPR, one row each, as the
// listings do; the model turns those rows into the report the viewer, the
// PDF, the workbook and the CSV show: one row per supplier (its footer, with
// its instalments above it in the detailed view) and the grand total.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "runner/ReportModel.h"
#include "reports/ReportContext.h"

namespace reports {

inline const QVector<int> kAgingRanges{30, 60, 90};
inline constexpr int kMaxAgingRanges = 6;

// "30,60,90": 1 to 6 increasing whole numbers of days, the first at least 1.
// nullopt, with the reason in Portuguese in `why`, for anything else.
std::optional<QVector<int>> parseAgingRanges(const QString& text, QString* why);

// The money columns: "A vencer", one per range ("1–30", "31–60"...),
// "Acima de" the last range, then "Sem vencimento" when `withoutDueDate`.
QStringList agingHeadings(const QVector<int>& ranges, bool withoutDueDate);
// The column (index into agingHeadings) of an instalment `daysPastDue` days
// past its due date: 0 up to day 0, then the ranges, then past the last.
int agingColumn(int daysPastDue, const QVector<int>& ranges);

// Empties TabCPR and writes into it every instalment of a payable (ContasPR
// with Natureza "P") still open at ctx.periodEnd: without a payment date, or
// paid after it. No payment form is needed. Then hands the request (ranges,
// ctx.supplier, ctx.summary) to `ending` while TabCPR is still claimed, or,
// without one, to the viewer. Engine errors are not caught.
void MontaAging(ReportContext& ctx, const QVector<int>& ranges,
                const std::function<void(const runner::RunRequest&)>& ending = {});

// True for a request of aged payables.
inline bool isAging(const runner::RunRequest& req) { return !req.agingRanges.isEmpty(); }
// The fields of TabCPR the report reads.
QStringList agingFields();
// The report over the rows MontaAging wrote: suppliers in the suite's
// Portuguese order, only those matching req.supplier; each instalment's
// days past due counted to req.periodEnd; sums in the builders' 6-byte real,
// rounded to the cent only where printed. req.summary leaves the
// instalments out.
runner::ReportModel agingModel(const runner::WorkTable& rows, const runner::RunRequest& req,
                               const QDateTime& printedAt);
// The work table of `req` read and its report built.
runner::ReportModel loadAgingReport(const runner::RunRequest& req,
                                    const QDateTime& printedAt = QDateTime::currentDateTime());

}  // namespace reports
