// Paints a report onto pages: the preview, a printer or a PDF file.
//
// Two passes: the first lays the lines out on pages (so that every page can
// say "Página N de M"), the second paints them. The page header (title,
// period, time of printing, page number) and the column headings repeat on
// every page; a group running over a page break repeats its heading. A group
// heading is never a page's last line, a group's footer never starts a page
// alone and the grand total stays with the footer (or row) before it.
#pragma once

#include <QRectF>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "render/PageGeometry.h"
#include "runner/ReportModel.h"

class QPagedPaintDevice;
class QPainter;

namespace render {


// A report laid out once on a device's pages (the set calls preparePage),
// whose pages are then painted one at a time, in any order: the viewer paints
// only those on screen. The model must outlive the set. A model of the first
// lines of a report still being built is not `complete`: its headers then say
// "Página N de ..." and its last page may lack its end.
class PageSet {
 public:
  PageSet(const runner::ReportModel& model, QPagedPaintDevice& device, bool complete = true);
  ~PageSet();
  PageSet(const PageSet&) = delete;
  PageSet& operator=(const PageSet&) = delete;

  int pageCount() const;
  bool complete() const { return complete_; }
  // The pages fit to show: all of them, or, while the report is not
  // complete, all but the last (at least one).
  int readyPages() const;
  // Where the pages lie, in the device's pixels: the whole sheet and the
  // printable area within it.
  QRectF paperRect() const { return paper_; }
  QRectF paintRect() const { return paint_; }
  int resolution() const { return dpi_; }
  // Paints page `page` (from 0) with the painter's origin at the top left of
  // the printable area, in the device's pixels.
  void paint(QPainter& p, int page) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  QRectF paper_, paint_;
  int dpi_ = 0;
  bool complete_ = true;
};

// Paints the report (preparePage first): all of it, or its first `pageLimit`
// pages. Returns the number of pages of the whole report.
int renderToDevice(const runner::ReportModel& model, QPagedPaintDevice& device, const PageProgress& progress = {},
                   int pageLimit = 0);

// Headless runs (relcp-viewer --pdf / --csv / --xlsx, relcp-suite report):
// read the layout and the work table of `req` and write the file. Throw
// std::runtime_error (LayoutError for layouts) with a Portuguese message
// naming the file; nothing is left behind on failure.
int renderToPdf(const runner::RunRequest& req, const QString& pdfFile);
void renderToCsv(const runner::RunRequest& req, const QString& csvFile);
int writePdf(const runner::ReportModel& model, const QString& pdfFile, const PageProgress& progress = {});
void writeCsv(const runner::ReportModel& model, const QString& csvFile);
// The report as an Excel workbook (Xlsx.cpp): typed cells, headings frozen.
void renderToXlsx(const runner::RunRequest& req, const QString& xlsxFile);
void writeXlsx(const runner::ReportModel& model, const QString& xlsxFile);


}  // namespace render
