// The cells of a workbook's first sheet as another program reads them
// (Python's openpyxl, from Debian's python3-openpyxl): row by row, each
// cell's value as text ("" for an empty cell, numbers with a point and two
// decimals, dates as YYYY-MM-DD). Empty when the workbook cannot be read;
// `error` then says why.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

namespace testutil {

inline QVector<QStringList> xlsxCells(const QString& xlsx, QString* error = nullptr) {
  static const char* const kScript = R"py(
import datetime, json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], data_only=True).active
def text(v):
    if v is None: return ""
    if isinstance(v, (datetime.datetime, datetime.date)): return v.strftime("%Y-%m-%d")
    if isinstance(v, (int, float)) and not isinstance(v, bool): return "%.2f" % v
    return str(v)
print(json.dumps([[text(c.value) for c in row] for row in ws.iter_rows()]))
)py";
  QProcess p;
  p.start(QStringLiteral(RELCP_PYTHON3), {"-c", kScript, xlsx});
  QVector<QStringList> rows;
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error) *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
    return rows;
  }
  for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
    QStringList cells;
    for (const QJsonValue& c : row.toArray()) cells << c.toString();
    // Trailing empty cells say nothing.
    while (!cells.isEmpty() && cells.back().isEmpty()) cells.removeLast();
    rows << cells;
  }
  return rows;
}

}  // namespace testutil
