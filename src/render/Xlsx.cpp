// The report as a spreadsheet: one sheet, the column headings in the frozen
// first row, then the printed lines in order (group headings, rows, group
// footers and the grand total), each cell with its type: dates as dates,
// money as numbers shown "#,##0.00", text columns as text, so that "4/4" or
// a document number stays what it is.
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "os/QtFile.h"
#include "render/Renderer.h"

namespace render {

namespace {

[[noreturn]] void cannotWrite(const QString& file, const QString& why) {
  throw std::runtime_error(QStringLiteral("Não foi possível gravar %1: %2").arg(file, why).toStdString());
}

// A sheet name may not hold []:*?/\ nor pass 31 characters.
QString sheetName(const QString& title) {
  QString s;
  for (const QChar c : title)
    if (!QStringLiteral("[]:*?/\\").contains(c)) s += c;
  s = s.trimmed().left(31).trimmed();
  return s.isEmpty() ? QStringLiteral("Relatório") : s;
}

struct Formats {
  lxw_format *heading, *group, *label, *text, *date, *money, *sumMoney, *totalMoney;
};

void put(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const QString& s, lxw_format* f) {
  if (!s.isEmpty()) worksheet_write_string(ws, r, c, s.toUtf8().constData(), f);
}

void putDate(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const QDate& d, lxw_format* f) {
  lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
  worksheet_write_datetime(ws, r, c, &dt, f);
}

// One value of a row under its column's format.
void putCell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const runner::Cell& cell, runner::ColumnFormat format, const Formats& f) {
  static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  switch (format) {
    case runner::ColumnFormat::Money:
      // To the cent, as printed: a running balance in the suite's 6-byte
      // real is not a round number of cents in binary.
      if (cell.kind == runner::Cell::Kind::Number) {
        worksheet_write_number(ws, r, c, std::round(cell.number * 100) / 100, f.money);
        return;
      }
      if (cell.kind == runner::Cell::Kind::Text) {
        bool ok = false;
        const double v = brazil.toDouble(cell.text.trimmed(), &ok);
        if (ok) worksheet_write_number(ws, r, c, std::round(v * 100) / 100, f.money);
        else put(ws, r, c, cell.text, f.text);
        return;
      }
      break;
    case runner::ColumnFormat::Date:
      if (cell.kind == runner::Cell::Kind::Date && cell.date.isValid()) {
        putDate(ws, r, c, cell.date, f.date);
        return;
      }
      if (cell.kind == runner::Cell::Kind::Text) {
        const QDate d = runner::dateOfText(cell.text);
        if (d.isValid()) putDate(ws, r, c, d, f.date);
        else put(ws, r, c, cell.text, f.text);
        return;
      }
      break;
    case runner::ColumnFormat::Text: break;
  }
  // Text columns, and whatever a typed column could not take, as printed.
  put(ws, r, c, runner::formatCell(cell, format), f.text);
}

}  // namespace

void writeXlsx(const runner::ReportModel& model, const QString& xlsxFile) {
  // libxlsxwriter writes the file it is given: a scratch file, whose bytes
  // then replace the target whole, as every file we hand over is written.
  if (!QFileInfo(xlsxFile).absoluteDir().exists()) cannotWrite(xlsxFile, QStringLiteral("a pasta não existe"));
  QTemporaryFile tmp;
  if (!tmp.open()) cannotWrite(xlsxFile, QStringLiteral("não foi possível criar um arquivo temporário"));
  tmp.close();

  const QByteArray nativeTmp = QFile::encodeName(tmp.fileName());
  lxw_workbook* wb = workbook_new(nativeTmp.constData());
  if (!wb) cannotWrite(xlsxFile, QStringLiteral("falha ao criar a planilha"));
  const QByteArray sheet = sheetName(model.title).toUtf8();
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
  if (!ws) ws = workbook_add_worksheet(wb, nullptr);

  auto fmt = [&](bool bold, const char* numFormat) {
    lxw_format* f = workbook_add_format(wb);
    if (bold) format_set_bold(f);
    if (numFormat) format_set_num_format(f, numFormat);
    return f;
  };
  Formats f{fmt(true, "@"),      fmt(true, "@"),          fmt(true, "@"),         fmt(false, "@"),
            fmt(false, "dd/mm/yyyy"), fmt(false, "#,##0.00"), fmt(true, "#,##0.00"), fmt(true, "#,##0.00")};
  format_set_bottom(f.heading, LXW_BORDER_THIN);
  format_set_top(f.totalMoney, LXW_BORDER_DOUBLE);
  format_set_top(f.sumMoney, LXW_BORDER_THIN);

  const QVector<runner::LayoutColumn>& cols = model.layout.columns;
  const int ncol = int(cols.size());
  QVector<int> width(ncol, 6);
  auto widen = [&](int c, const QString& s) { width[c] = std::max(width[c], int(s.size()) + 2); };
  for (int c = 0; c < ncol; ++c) {
    put(ws, 0, lxw_col_t(c), cols[c].heading, f.heading);
    widen(c, cols[c].heading);
    if (cols[c].format == runner::ColumnFormat::Date) widen(c, QStringLiteral("00/00/0000"));
  }
  worksheet_freeze_panes(ws, 1, 0);

  lxw_row_t r = 1;
  for (const runner::ReportLine& line : model.lines) {
    switch (line.kind) {
      case runner::ReportLine::Kind::GroupHeader: put(ws, r, 0, line.label, f.group); break;
      case runner::ReportLine::Kind::Detail:
        for (int c = 0; c < ncol; ++c) {
          putCell(ws, r, lxw_col_t(c), line.values.value(c), cols[c].format, f);
          widen(c, line.cells.value(c));
        }
        break;
      case runner::ReportLine::Kind::GroupFooter:
      case runner::ReportLine::Kind::Total: {
        const bool total = line.kind == runner::ReportLine::Kind::Total;
        // The label goes in the first column unless a sum sits there.
        if (line.values.value(0).kind == runner::Cell::Kind::Blank) put(ws, r, 0, line.label, f.label);
        for (int c = 0; c < ncol; ++c) {
          const runner::Cell& v = line.values.value(c);
          if (v.kind != runner::Cell::Kind::Number) continue;
          worksheet_write_number(ws, r, lxw_col_t(c), v.number, total ? f.totalMoney : f.sumMoney);
          widen(c, line.cells.value(c));
        }
        break;
      }
    }
    ++r;
  }
  for (int c = 0; c < ncol; ++c) worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(width[c], 60), nullptr);

  const QByteArray title = model.title.toUtf8();
  const QByteArray period = model.periodText.toUtf8();
  lxw_doc_properties props{};
  props.title = const_cast<char*>(title.constData());
  props.subject = const_cast<char*>(period.constData());
  workbook_set_properties(wb, &props);

  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    // The library's own texts are English.
    QString why = QStringLiteral("a planilha não pôde ser montada (erro %1 da biblioteca de planilhas)").arg(int(err));
    if (err == LXW_ERROR_MEMORY_MALLOC_FAILED) why = QStringLiteral("memória insuficiente para montar a planilha");
    else if (err == LXW_ERROR_CREATING_XLSX_FILE || err == LXW_ERROR_CREATING_TMPFILE)
      why = QStringLiteral("o arquivo temporário da planilha não pôde ser criado (sem permissão ou disco cheio?)");
    cannotWrite(xlsxFile, why);
  }
  QFile built(tmp.fileName());
  QString why;
  if (!built.open(QIODevice::ReadOnly)) cannotWrite(xlsxFile, QStringLiteral("a planilha montada não pôde ser lida"));
  if (!os::writeWholeFile(xlsxFile, built.readAll(), &why)) cannotWrite(xlsxFile, why);
}

void renderToXlsx(const runner::RunRequest& req, const QString& xlsxFile) { writeXlsx(runner::loadReport(req), xlsxFile); }

}  // namespace render
