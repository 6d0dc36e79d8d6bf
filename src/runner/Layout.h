// Report layouts (.rpt): what a report prints over the work table.
//
// A layout is a JSON object, UTF-8:
//
//   {
//     "version": 1,                       optional; only 1 is known
//     "title": "Contas a Pagar",          page header, every page
//     "subtitle": "...",                  optional second header line
//     "orientation": "portrait",          or "landscape"
//     "sort": ["Meio", "DataVenc"],       optional; stable sort of the rows
//                                         (the group field goes first anyway)
//     "columns": [                        at least one
//       { "field": "DataVenc", "heading": "Vencto.", "width": 10,
//         "format": "date" }              "text" (default), "date" (dd/mm/yy),
//     ],                                  "money" (###,##0.00: 1.234,56)
//                                         width: share of the line, relative
//     "group": {                          optional, one level
//       "field": "Meio",
//       "header": "Forma de pagamento: {value}",
//       "footer": "Total {value} ({count})",
//       "sum": ["Valor", "ValorPago"],    columns summed in the footer
//       "empty": "(não informado)"        shown as {value} for a blank key
//     },
//     "totals": { "label": "Total geral ({count})", "sum": ["Valor"] },
//     "filter": {                         optional: only the rows whose field
//       "field": "Meio",                  matches one of the patterns print
//       "patterns": ["*cheque*"]          (* any run, ? one character, letter
//     }                                   case ignored, the whole value)
//   }
//
// {value} is the group's key as printed, {count} the number of rows and
// {count|parcela|parcelas} that number with the word that agrees with it. Every
// page carries the title, "Período: dd/mm/yy a dd/mm/yy", the date and time of
// printing, "Página N de M" and the column headings. Group keys are equal only
// when their texts are exactly equal (letter case counts), as the work table's
// indexes compare them, so that a printed group is the run the builders'
// balances were taken over.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace runner {

class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ColumnFormat { Text, Date, Money };

struct LayoutColumn {
  QString field;
  QString heading;
  double width = 10;
  ColumnFormat format = ColumnFormat::Text;
};

struct LayoutGroup {
  QString field;  // empty: no grouping
  QString header;
  QString footer;
  QStringList sum;
  QString empty;
};

// A row selection: the work table keeps every row, the report prints those
// whose `field` text (blanks trimmed) matches one of `patterns`.
struct LayoutFilter {
  QString field;  // empty: every row prints
  QStringList patterns;
  bool matches(const QString& value) const;
};

struct Layout {
  QString title;
  QString subtitle;
  bool landscape = false;
  QStringList sort;
  QVector<LayoutColumn> columns;
  LayoutGroup group;
  bool hasTotals = false;
  QString totalsLabel;
  QStringList totalsSum;
  LayoutFilter filter;

  int columnIndex(const QString& field) const;  // case-insensitive, -1 when absent
};

// Parses layout text; `fileName` only goes into messages. Throws LayoutError
// with a Portuguese message naming the file (and the line for bad JSON).
Layout parseLayout(const QByteArray& text, const QString& fileName);
// Reads and parses a layout file; a missing or unreadable file is a LayoutError too.
Layout loadLayout(const QString& path);
// What a user is told when the layout file `path` is not there.
QString layoutNotFound(const QString& path);

// Line (1-based) of a byte offset in `text`.
int lineOfOffset(const QByteArray& text, qsizetype offset);

}  // namespace runner
