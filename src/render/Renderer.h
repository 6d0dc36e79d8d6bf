// Paints a report onto pages: the preview, a printer or a PDF file.
//
// Two passes: the first lays the lines out on pages (so that every page can
// say "Página N de M"), the second paints them. The page header (title,
// period, time of printing, page number) and the column headings repeat on
// every page; a group running over a page break repeats its heading. A group
// heading is never a page's last line, a group's footer never starts a page
// alone and the grand total stays with the footer (or row) before it.
#pragma once

#include <QString>
#include <QVector>
#include <functional>

#include "platform/report/ReportModel.h"

class QPagedPaintDevice;

namespace report {

// Sets A4, the layout's orientation and the margins on the device.
void preparePage(QPagedPaintDevice& device, const Layout& layout);
// Told after each page is painted: pages done, pages in all.
using PageProgress = std::function<void(int done, int pages)>;

// Paints the report (preparePage first): all of it, or its first `pageLimit`
// pages. Returns the number of pages of the whole report.
int renderToDevice(const ReportModel& model, QPagedPaintDevice& device, const PageProgress& progress = {},
                   int pageLimit = 0);

// Headless runs (relcp-viewer --pdf / --csv / --xlsx, relcp-suite report):
// read the layout and the work table of `req` and write the file. Throw
// std::runtime_error (LayoutError for layouts) with a Portuguese message
// naming the file; nothing is left behind on failure.
int renderToPdf(const RunRequest& req, const QString& pdfFile);
void renderToCsv(const RunRequest& req, const QString& csvFile);
int writePdf(const ReportModel& model, const QString& pdfFile, const PageProgress& progress = {});
void writeCsv(const ReportModel& model, const QString& csvFile);
// The report as an Excel workbook (Xlsx.cpp): typed cells, headings frozen.
void renderToXlsx(const RunRequest& req, const QString& xlsxFile);
void writeXlsx(const ReportModel& model, const QString& xlsxFile);

// Where each printed line falls: pages[p] lists indexes into model.lines;
// a negative entry -(i+1) is the repeated heading of the group of line i.
QVector<QVector<int>> paginate(const ReportModel& model, double bodyHeight, double detailHeight);

}  // namespace report
