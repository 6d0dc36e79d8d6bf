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

#include "os/MessageText.h"
#include "os/QtFile.h"
#include "render/Renderer.h"

namespace render {

using runner::Cell;
using runner::ColumnFormat;
using runner::ReportLine;
using runner::formatCell;

namespace {

[[noreturn]] void cannotWrite(const QString& file, const QString& why) {
  throw std::runtime_error(os::cannotWrite(file, why).toStdString());
}

// A sheet name may not hold []:*?/\ nor pass 31 characters: a longer title
// is cut at the last whole word that fits.
QString sheetName(const QString& title) {
  QString s;
  for (const QChar c : title)
    if (!QStringLiteral("[]:*?/\\").contains(c)) s += c;
  s = s.simplified();
  if (s.size() > 31) {
    const qsizetype space = s.lastIndexOf(' ', 31);
    s = (space > 0 ? s.left(space) : s.left(31)).trimmed();
    // "Contas a Pagar por" reads as cut: a name does not end in a link word.
    static const QStringList links = {"a", "à", "as", "da", "das", "de", "do", "dos", "e", "em", "na", "no", "o", "os",
                                      "p/", "para", "pela", "pelo", "por"};
    while (true) {
      const qsizetype last = s.lastIndexOf(' ');
      if (last <= 0 || !links.contains(s.mid(last + 1).toLower())) break;
      s = s.left(last).trimmed();
    }
  }
  return s.isEmpty() ? QStringLiteral("Relatório") : s;
}

struct Formats {
  lxw_format *heading, *group, *label, *text, *date, *money, *sumMoney, *totalMoney, *title, *subtitle;
};

void put(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const QString& s, lxw_format* f) {
  if (!s.isEmpty()) worksheet_write_string(ws, r, c, s.toUtf8().constData(), f);
}

void putDate(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const QDate& d, lxw_format* f) {
  lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
  worksheet_write_datetime(ws, r, c, &dt, f);
}

// One value of a row under its column's format; the amount written as a
// number, 0 for anything else.
double putCell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const Cell& cell, ColumnFormat format, const Formats& f) {
  const QLocale& brazil = os::brazilianLocale();
  switch (format) {
    case runner::ColumnFormat::Money:
      // To the cent, as printed: a running balance in the suite's 6-byte
      // real is not a round number of cents in binary.
      if (cell.kind == Cell::Kind::Number) {
        const double v = std::round(cell.number * 100) / 100;
        worksheet_write_number(ws, r, c, v, f.money);
        return v;
      }
      if (cell.kind == runner::Cell::Kind::Text) {
        bool ok = false;
        const double v = std::round(brazil.toDouble(cell.text.trimmed(), &ok) * 100) / 100;
        if (ok) worksheet_write_number(ws, r, c, v, f.money);
        else put(ws, r, c, cell.text, f.text);
        return ok ? v : 0;
      }
      break;
    case runner::ColumnFormat::Date:
      if (cell.kind == runner::Cell::Kind::Date && cell.date.isValid()) {
        putDate(ws, r, c, cell.date, f.date);
        return 0;
      }
      if (cell.kind == runner::Cell::Kind::Text) {
        const QDate d = runner::dateOfText(cell.text);
        if (d.isValid()) putDate(ws, r, c, d, f.date);
        else put(ws, r, c, cell.text, f.text);
        return 0;
      }
      break;
    case runner::ColumnFormat::Text: break;
  }
  // Text columns, and whatever a typed column could not take, as printed.
  put(ws, r, c, formatCell(cell, format), f.text);
  return 0;
}

QByteArray cellName(lxw_row_t r, lxw_col_t c) {
  char name[LXW_MAX_CELL_NAME_LENGTH];
  lxw_rowcol_to_cell(name, r, c);
  return QByteArray(name);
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
            fmt(false, "dd/mm/yyyy"), fmt(false, "#,##0.00"), fmt(true, "#,##0.00"), fmt(true, "#,##0.00"),
            fmt(true, "@"),      fmt(false, "@")};
  format_set_bottom(f.heading, LXW_BORDER_THIN);
  format_set_top(f.totalMoney, LXW_BORDER_DOUBLE);
  format_set_top(f.sumMoney, LXW_BORDER_THIN);
  format_set_font_size(f.title, 14);

  // Above the headings, what the printed page says at its top: the title,
  // the subtitle and the period.
  lxw_row_t r = 0;
  put(ws, r++, 0, model.title, f.title);
  for (const QString& line : {model.layout.subtitle, model.periodText})
    if (!line.isEmpty()) put(ws, r++, 0, line, f.subtitle);
  const lxw_row_t headRow = r++;

  const QVector<runner::LayoutColumn>& cols = model.layout.columns;
  const int ncol = int(cols.size());
  QVector<int> width(ncol, 6);
  auto widen = [&](int c, const QString& s) { width[c] = std::max(width[c], int(s.size()) + 2); };
  for (int c = 0; c < ncol; ++c) {
    put(ws, headRow, lxw_col_t(c), cols[c].heading, f.heading);
    widen(c, cols[c].heading);
    if (cols[c].format == runner::ColumnFormat::Date) widen(c, QStringLiteral("00/00/0000"));
  }
  worksheet_freeze_panes(ws, headRow + 1, 0);

  // Sums are formulas over the rows they add, with the printed value kept
  // as their result (shown before the sheet is calculated). SUBTOTAL leaves
  // out the group sums inside the grand total's range. A sum the rows do not
  // make up (a layout summing something else) stays a plain number.
  const lxw_row_t firstRow = r;
  lxw_row_t groupFirst = r;
  QVector<double> groupSum(ncol, 0), allSum(ncol, 0);
  for (const ReportLine& line : model.lines) {
    switch (line.kind) {
      case ReportLine::Kind::GroupHeader:
        put(ws, r, 0, line.label, f.group);
        groupFirst = r + 1;
        groupSum.fill(0);
        break;
      case ReportLine::Kind::Detail:
        for (int c = 0; c < ncol; ++c) {
          const double v = putCell(ws, r, lxw_col_t(c), line.values.value(c), cols[c].format, f);
          groupSum[c] += v;
          allSum[c] += v;
          widen(c, line.cells.value(c));
        }
        break;
      case ReportLine::Kind::GroupFooter:
      case ReportLine::Kind::Total: {
        const bool total = line.kind == ReportLine::Kind::Total;
        const lxw_row_t from = total ? firstRow : groupFirst;
        const QVector<double>& sums = total ? allSum : groupSum;
        // The label goes in the first column unless a sum sits there.
        if (line.values.value(0).kind == runner::Cell::Kind::Blank) put(ws, r, 0, line.label, f.label);
        for (int c = 0; c < ncol; ++c) {
          const Cell& v = line.values.value(c);
          if (v.kind != Cell::Kind::Number) continue;
          lxw_format* fm = total ? f.totalMoney : f.sumMoney;
          const double value = std::round(v.number * 100) / 100;
          if (r > from && std::abs(sums[c] - value) < 0.005) {
            const QByteArray formula =
                "=SUBTOTAL(9," + cellName(from, lxw_col_t(c)) + ":" + cellName(r - 1, lxw_col_t(c)) + ")";
            worksheet_write_formula_num(ws, r, lxw_col_t(c), formula.constData(), fm, value);
          } else {
            worksheet_write_number(ws, r, lxw_col_t(c), v.number, fm);
          }
          widen(c, line.cells.value(c));
        }
        break;
      }
    }
    ++r;
  }
  for (int c = 0; c < ncol; ++c) worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(width[c], 60), nullptr);

  // Printed as the report is: A4 in the layout's orientation, one page wide,
  // the headings on every page, the page number at the foot.
  worksheet_set_paper(ws, 9);  // A4
  if (model.layout.landscape) worksheet_set_landscape(ws);
  else worksheet_set_portrait(ws);
  worksheet_fit_to_pages(ws, 1, 0);
  worksheet_repeat_rows(ws, headRow, headRow);
  worksheet_set_margins(ws, 0.47, 0.47, 0.55, 0.6);
  worksheet_set_footer(ws, "&CPágina &P de &N");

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
