// The places of a report page, shared by the painter (preview, printing)
// and the PDF writer so that both put every text and rule at the same spot:
// the page set-up, fonts, line heights, column boxes, the pagination and the
// texts of the page header.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <cstddef>
#include <functional>

#include "runner/ReportModel.h"

class QPageLayout;
class QPagedPaintDevice;

namespace render {

enum class FontRole { Title, Body, Bold, Group };
inline constexpr std::size_t kFontRoles = 4;  // a surface's fonts, indexed by role
// Pages are laid out once, in pixels of this resolution, whatever they are
// drawn on: the preview, a printer of any resolution and the PDF break the
// pages at the same lines and put every text at the same place.
inline constexpr int kLayoutDpi = 1200;
// The role's font, its size in pixels of kLayoutDpi (so that it is the same
// on every device the page is scaled to), without hinting.
QFont reportFont(FontRole role);
// What a page writer needs of a font to place a cell's text as the painter
// does: its ascent and height, and the height of a laid-out line (which the
// cells centre), in the font's pixels.
struct FontMeasures {
  double ascent = 0, fontHeight = 0, lineHeight = 0;
};
FontMeasures measuresOf(const QFont& font);

// Line heights in units of a detail line.
double heightOf(runner::ReportLine::Kind k);

struct Geometry {
  double width = 0, height = 0;    // paintable area, device pixels
  double line = 0;                 // one detail line
  double rule = 0;                 // width of the rules
  double header = 0;               // page header + column headings
  QVector<double> colX, colW;      // column boxes
  QVector<double> colInset;        // left margin of each column's text
  double pad = 0;                  // right margin of a column's text
};

// The sheet of the model's layout (A4, its orientation, the report's
// margins) and its paintable area, in pixels of kLayoutDpi.
QPageLayout reportPageLayout(const runner::Layout& layout);
// The page measured for the model's columns, in pixels of kLayoutDpi.
Geometry measure(const runner::ReportModel& m);

// What a report page is drawn on: the painter (preview, printing) or the PDF
// writer. Texts are black; rules are the width the surface was set up with.
class PageSurface {
 public:
  virtual ~PageSurface() = default;
  // Height of a line of the role's font on this surface.
  virtual double fontHeight(FontRole role) = 0;
  // The whole text in its box, centred vertically, at the left or the right.
  virtual void boxText(FontRole role, const QRectF& box, const QString& text, bool right) = 0;
  // A cell: elided to its box and centred as a laid-out line.
  virtual void cellText(FontRole role, const QRectF& box, const QString& text, bool right) = 0;
  // A label elided to its box, at the left, placed as boxText places text.
  virtual void labelText(FontRole role, const QRectF& box, const QString& text) = 0;
  virtual void rule(const QPointF& from, const QPointF& to) = 0;
};

// Draws one page (`lines` as paginate gave them) on `s`: the page header, the
// column headings and the lines. `pages` is 0 while the count is not known.
void drawPage(PageSurface& s, const runner::ReportModel& m, const Geometry& g, const QVector<int>& lines, int page, int pages);

QString pageNumberText(int page, int pages);  // page counts from 0; "..." for pages not yet known (0)
QString printedAtText(const runner::ReportModel& m);
QString continuedHeading(const QString& label);
QString noRowsText();

// Sets A4, the layout's orientation and the margins on the device.
void preparePage(QPagedPaintDevice& device, const runner::Layout& layout);
// Told after each page is painted: pages done, pages in all.
using PageProgress = std::function<void(int done, int pages)>;

// Where each printed line falls: pages[p] lists indexes into model.lines;
// a negative entry -(i+1) is the repeated heading of the group of line i.
QVector<QVector<int>> paginate(const runner::ReportModel& model, double bodyHeight, double detailHeight);
// The same on the pages `g` measured: below the header, in its line height.
QVector<QVector<int>> paginate(const runner::ReportModel& model, const Geometry& g);

}  // namespace render
