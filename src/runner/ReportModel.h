// What a report prints, before any painting: the work table's rows read from
// its file, sorted and grouped as the layout says, turned into printed lines
// with their sums. The renderer only places these lines on pages.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "runner/Layout.h"
#include "runner/Report.h"

namespace px {
class PxTable;
}  // namespace px

namespace runner {

struct Cell {
  enum class Kind { Blank, Text, Number, Date };
  Kind kind = Kind::Blank;
  QString text;
  double number = 0;
  QDate date;
};

// The fields a layout asks for, read from the table file in record order.
struct WorkTable {
  QStringList fields;
  QVector<QVector<Cell>> rows;
  int fieldIndex(const QString& name) const;  // case-insensitive, -1 when absent
};

// Reads `fields` of every record of the table at `path` (read-only), and
// those of `ifPresent` that the table has. Throws std::runtime_error with a
// Portuguese message naming the file (and the field when one is missing).
WorkTable readWorkTable(const QString& path, const QStringList& fields, const QStringList& ifPresent = {});
// A work table's records copied as the file holds them, in one pass, and
// decoded afterwards: the viewer lets the builder go as soon as the copy is
// made, orders the rows by their keys' distinct values and decodes the rest once
// its first page is on screen. Holds the table open (read-only, never read
// again) for the way its fields are decoded.
class StoredWorkTable {
 public:
  QStringList fields;  // as WorkTable::fields
  int rowCount() const;
  // The rows `rows` (0-based, in the file's order), every field, in that order.
  WorkTable rows(const QVector<int>& rows) const;
  WorkTable all() const;
  // One field's values (`field` of `fields`), each decoded once: the rows
  // that hold the same bytes share one. A column of a long report holds few
  // distinct values: what orders its rows looks at those alone.
  struct Values {
    QVector<Cell> cells;  // distinct by their stored bytes (two may still decode alike)
    std::vector<int> of;  // each row's index into `cells`
  };
  Values values(int field) const;

 private:
  friend StoredWorkTable storeWorkTable(const QString&, const QStringList&, const QStringList&);
  WorkTable decode(const QVector<int>* rows, const QVector<int>& fieldsTaken) const;
  std::shared_ptr<const px::PxTable> table_;
  std::vector<unsigned char> bytes_;
  std::size_t recordSize_ = 0;
  std::vector<int> index_;  // the table's field number of each of `fields`
};
// As readWorkTable, the records kept undecoded.
StoredWorkTable storeWorkTable(const QString& path, const QStringList& fields, const QStringList& ifPresent = {});

// The fields a layout reads: its columns, group field and sort keys.
QStringList layoutFields(const Layout& layout);
// The field a request's supplier filter reads.
inline const char* const kSupplierField = "CliFor";
// The fields a request reads: its layout's, and the supplier when it filters.
QStringList requestFields(const Layout& layout, const RunRequest& req);
// The supplier filter of a request (nothing filtered for "").
LayoutFilter supplierFilter(const RunRequest& req);
// The rows of `table` that the report prints (layout filter, supplier), in
// the order it prints them: by the group field and the sort keys, the
// builder's order kept among equal keys.
QVector<int> orderRows(const Layout& layout, const WorkTable& table, const RunRequest& req);
// The same order from the stored records, nothing decoded but each key's
// distinct values: what the viewer shows its first page after.
QVector<int> orderRows(const Layout& layout, const StoredWorkTable& table, const RunRequest& req);

// The suite's order of texts: Portuguese, letter case and surrounding blanks
// ignored; texts that compare equal so ("BOLETO", "Boleto") are then ordered
// exactly, so that equal texts stay together.
void sortPortuguese(QStringList& texts);

struct ReportLine {
  enum class Kind { GroupHeader, Detail, GroupFooter, Total };
  Kind kind = Kind::Detail;
  QString label;      // header text, footer / total label
  QStringList cells;  // one per column: printed text ("" where nothing prints)
  // One per column, typed: a detail's work-table values; the sums of a footer
  // or total as numbers, blank elsewhere. What a spreadsheet gets.
  QVector<Cell> values;
};

struct ReportModel {
  Layout layout;
  QString title;
  // "Período: dd/mm/yy a dd/mm/yy", or "" without a period; a start after the
  // end still runs (an empty report) and the line says so.
  QString periodText;
  QDateTime printedAt;
  QVector<ReportLine> lines;
  int rowCount = 0;
  QStringList csvHeader;
  QVector<QStringList> csvRows;  // detail rows in printed order, plain values
  QVector<bool> csvText;         // per CSV column: text (guarded against formulas)
};

// What a long build tells while it runs (the viewer shows the first page
// before the rest is built): `first` gets the model as built so far, once,
// when it holds `firstLines` lines; `cancelled` is asked every few thousand
// rows, and true ends the build there, its model left incomplete.
struct BuildHooks {
  int firstLines = 0;
  std::function<void(const ReportModel&)> first;
  std::function<bool()> cancelled;
  // The CSV rows are made; a model that is only drawn (a PDF, a workbook)
  // goes without them.
  bool csv = true;
  // The detail lines carry their typed values (what a workbook gets); a
  // model only drawn goes without them.
  bool values = true;
  // The rows' printed order, when already worked out (orderRows).
  std::optional<QVector<int>> order;
  // The rows are the first of a longer report: its last group is not closed
  // and it has no total yet.
  bool partial = false;
};

// Builds the printed lines. `req` gives the period; `printedAt` the time shown
// in the page header.
ReportModel buildModel(const Layout& layout, const WorkTable& table, const RunRequest& req, const QDateTime& printedAt,
                       const BuildHooks& hooks = {});
// Layout + table + request in one: what the viewer does for a request.
// Throws LayoutError / std::runtime_error with the file named.
ReportModel loadReport(const RunRequest& req, const QDateTime& printedAt = QDateTime::currentDateTime());

// A date kept as text ("dd/mm/yyyy" or "dd/mm/yy"), or an invalid date.
QDate dateOfText(const QString& s);

// "1.234,56" / "-0,50"; dd/mm/yy.
QString formatMoney(double v);
QString formatDate(const QDate& d);
QString formatCell(const Cell& c, ColumnFormat f);
// A sum in the CSV: "1234,56", no thousands separator.
QString csvNumber(double v);

// The report as CSV: ";" separated, UTF-8 with a byte-order mark (what a
// Brazilian spreadsheet opens directly), headings first, detail rows only;
// the group's key comes first when no column prints it.
QByteArray toCsv(const ReportModel& model);

}  // namespace runner
