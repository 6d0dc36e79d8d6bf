/*
 * Sets a report out on pages. measure turns the model's columns and the fonts into a Geometry in
 * kLayoutDpi pixels, paginate shares the model's lines out among pages, and drawPage places the
 * header, the headings and one page's lines on a PageSurface. paginate and drawPage both take line
 * heights from heightOf, so breaks and drawing agree as long as both get the same model and
 * Geometry. paginate marks a repeated heading with a negative entry, which drawPage decodes.
 */
#include "render/PageGeometry.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QMarginsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QTextLayout>
#include <cmath>

#include "calendar/Calendar.h"

namespace render {

QFont reportFont(FontRole role) {
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  f.setHintingPreference(QFont::PreferNoHinting);
  double points = 8.5;
  switch (role) {
    case FontRole::Title: points = 13; f.setBold(true); break;
    case FontRole::Body: break;
    case FontRole::Bold: f.setBold(true); break;
    case FontRole::Group: points = 9; f.setBold(true); break;
  }
  // A QFont's pixel size is an integer, so points are rounded: at 1200 dpi, 8.5 pt is 141.67 and
  // becomes 142, 9 pt is 150 and 13 pt is 217.
  f.setPixelSize(int(std::lround(points * kLayoutDpi / 72.0)));
  return f;
}

FontMeasures measuresOf(const QFont& font) {
  FontMeasures m;
  const QFontMetricsF fm(font);
  m.ascent = fm.ascent();
  m.fontHeight = fm.height();
  // Measured from a real layout, as a laid-out line need not be as high as QFontMetricsF::height
  // says. The line needs its width before its height is read.
  QTextLayout layout(QStringLiteral("X"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e6);
  layout.endLayout();
  m.lineHeight = line.height();
  return m;
}

QPageLayout reportPageLayout(const runner::Layout& layout) {
  return QPageLayout(QPageSize(QPageSize::A4), layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(12, 10, 12, 12), QPageLayout::Millimeter);
}

double heightOf(runner::ReportLine::Kind k) {
  switch (k) {
    case runner::ReportLine::Kind::Detail: return 1.0;
    case runner::ReportLine::Kind::GroupHeader: return 1.6;
    case runner::ReportLine::Kind::GroupFooter: return 1.6;
    case runner::ReportLine::Kind::Total: return 2.2;
  }
  return 1.0;
}

Geometry measure(const runner::ReportModel& m) {
  Geometry g;
  const QRect paint = reportPageLayout(m.layout).paintRectPixels(kLayoutDpi);
  g.width = paint.width();
  g.height = paint.height();
  const QFontMetricsF body(reportFont(FontRole::Body));
  const QFontMetricsF title(reportFont(FontRole::Title));
  g.line = body.height() * 1.35;
  g.rule = g.line * 0.06;
  g.pad = body.averageCharWidth() * 0.6;
  // One title row, two body rows and 1.6 lines for the headings. drawPage builds the same sum in
  // steps (0.2 of a line to the upper rule, 1.4 more to the lower one), so change both together or
  // the lower rule leaves the top of the body.
  g.header = title.height() * 1.3 + body.height() * 1.3 * 2 + g.line * 1.6;
  // Column widths are shares, not lengths: widths 1 and 3 get a quarter and three quarters of the
  // page. Without columns the loop that divides by total does not run.
  double total = 0;
  for (const auto& c : m.layout.columns) total += c.width;
  double x = 0;
  bool lastRight = false;
  for (const auto& c : m.layout.columns) {
    const double w = g.width * c.width / total;
    g.colX << x;
    g.colW << w;
    // A text at the left of its box after one at the right of the box before
    // ("Valor" then "Pagto.") is held a little further off, so that the two
    // never read as one heading.
    const bool right = c.format == runner::ColumnFormat::Money;
    g.colInset << (lastRight && !right ? g.pad + body.averageCharWidth() * 1.5 : g.pad);
    lastRight = right;
    x += w;
  }
  return g;
}

QString pageNumberText(int page, int pages) {
  // While the viewer is still laying the report out the count is not known.
  return QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages > 0 ? QString::number(pages) : QStringLiteral("..."));
}

QString printedAtText(const runner::ReportModel& m) {
  return QStringLiteral("Impresso em %1 às %2").arg(calendar::ddMmYyyy(m.printedAt.date()), m.printedAt.time().toString("HH:mm"));
}

QString continuedHeading(const QString& label) { return label + QStringLiteral(" (continuação)"); }

QString noRowsText() { return QStringLiteral("Nenhum lançamento no período."); }

void drawPage(PageSurface& s, const runner::ReportModel& m, const Geometry& g, const QVector<int>& lines, int page, int pages) {
  auto cell = [&](FontRole role, int col, double y, const QString& text, bool right) {
    s.cellText(role, QRectF(g.colX[col] + g.colInset[col], y, g.colW[col] - g.colInset[col] - g.pad, g.line), text, right);
  };
  // Page header.
  double y = 0;
  const double th = s.fontHeight(FontRole::Title) * 1.3;
  s.boxText(FontRole::Title, QRectF(0, y, g.width * 0.75, th), m.title, false);
  s.boxText(FontRole::Body, QRectF(g.width * 0.6, y, g.width * 0.4, th), pageNumberText(page, pages), true);
  y += th;
  const double sh = s.fontHeight(FontRole::Body) * 1.3;
  s.boxText(FontRole::Body, QRectF(0, y, g.width * 0.7, sh), m.layout.subtitle.isEmpty() ? m.periodText : m.layout.subtitle,
            false);
  s.boxText(FontRole::Body, QRectF(g.width * 0.5, y, g.width * 0.5, sh), printedAtText(m), true);
  y += sh;
  if (!m.layout.subtitle.isEmpty()) s.boxText(FontRole::Body, QRectF(0, y, g.width, sh), m.periodText, false);
  // The third row is counted even without a subtitle, when it stays blank, because g.header allows
  // for it.
  y += sh;
  // Column headings.
  const double headTop = y + g.line * 0.2;
  s.rule(QPointF(0, headTop), QPointF(g.width, headTop));
  for (int c = 0; c < m.layout.columns.size(); ++c)
    cell(FontRole::Bold, c, headTop + g.line * 0.2, m.layout.columns[c].heading,
         m.layout.columns[c].format == runner::ColumnFormat::Money);
  const double headBottom = headTop + g.line * 1.4;
  s.rule(QPointF(0, headBottom), QPointF(g.width, headBottom));
  y = g.header;

  if (m.rowCount == 0) {
    s.boxText(FontRole::Body, QRectF(g.pad, y, g.width, g.line * 2), noRowsText(), false);
    y += g.line * 2;
  }

  const int ncol = int(m.layout.columns.size());
  for (int entry : lines) {
    const bool repeated = entry < 0;
    const runner::ReportLine& l = m.lines[repeated ? -entry - 1 : entry];
    const double h = g.line * heightOf(l.kind);
    switch (l.kind) {
      case runner::ReportLine::Kind::GroupHeader:
        s.boxText(FontRole::Group, QRectF(g.pad, y + h - g.line, g.width - 2 * g.pad, g.line),
                  repeated ? continuedHeading(l.label) : l.label, false);
        break;
      case runner::ReportLine::Kind::Detail:
        for (int c = 0; c < ncol; ++c)
          cell(FontRole::Body, c, y, l.cells.value(c), m.layout.columns[c].format == runner::ColumnFormat::Money);
        break;
      case runner::ReportLine::Kind::GroupFooter:
      case runner::ReportLine::Kind::Total: {
        const bool total = l.kind == runner::ReportLine::Kind::Total;
        const FontRole role = total ? FontRole::Group : FontRole::Bold;
        // The label may run over the columns before the first sum. ncol stands for a row without
        // sums, which gets no rules and a label across the page.
        int firstSum = ncol;
        for (int c = 0; c < ncol; ++c)
          if (!l.cells.value(c).isEmpty()) {
            firstSum = c;
            break;
          }
        // Puts the text at the foot of the row: a footer of 1.6 lines has its rule 0.5 of a line
        // below y, a total of 2.2 has it 1.1 below, which leaves room for the second rule above.
        const double rowY = y + h - g.line * 1.1;
        // Rules above the sums: one for a group, two for the grand total.
        for (int c = firstSum; c < ncol; ++c) {
          if (l.cells.value(c).isEmpty()) continue;
          const double x0 = g.colX[c] + g.pad, x1 = g.colX[c] + g.colW[c] - g.pad;
          s.rule(QPointF(x0, rowY), QPointF(x1, rowY));
          if (total) s.rule(QPointF(x0, rowY - g.line * 0.15), QPointF(x1, rowY - g.line * 0.15));
        }
        // This is the x of the label's right edge, not its width; the left pad is taken off in the
        // box.
        const double labelW = firstSum < ncol ? g.colX[firstSum] - g.pad : g.width;
        s.labelText(role, QRectF(g.pad, rowY + g.line * 0.05, labelW - g.pad, g.line), l.label);
        for (int c = firstSum; c < ncol; ++c)
          if (!l.cells.value(c).isEmpty()) cell(role, c, rowY + g.line * 0.05, l.cells[c], true);
        break;
      }
    }
    y += h;
  }
}

void preparePage(QPagedPaintDevice& device, const runner::Layout& layout) {
  const QPageLayout page = reportPageLayout(layout);
  device.setPageSize(page.pageSize());
  device.setPageOrientation(page.orientation());
  device.setPageMargins(page.margins(), page.units());
}

// Fills the pages from the top, block by block: lines that must stay together form one block, and
// a block that does not fit in the room left moves to a new page.
QVector<QVector<int>> paginate(const runner::ReportModel& model, double bodyHeight, double detailHeight) {
  using K = runner::ReportLine::Kind;
  const QVector<runner::ReportLine>& lines = model.lines;
  const int n = int(lines.size());
  // Lines that must share a page with the next one: a group heading with its
  // first row, a group's last row with its footer (so that a continued
  // heading is never followed by the footer alone), and the grand total with
  // what comes before it.
  auto keepsWithNext = [&](int i) {
    if (i + 1 >= n) return false;
    const K k = lines[i].kind, next = lines[i + 1].kind;
    return k == K::GroupHeader || (k == K::Detail && (next == K::GroupFooter || next == K::Total)) ||
           (k == K::GroupFooter && next == K::Total);
  };
  auto height = [&](int i) { return detailHeight * heightOf(lines[i].kind); };
  // Sums of line heights may miss the page foot by a rounding error.
  const double limit = bodyHeight + detailHeight * 1e-6;

  // Starts with one page, so that a model without lines still yields a page to draw.
  QVector<QVector<int>> pages(1);
  double y = 0;
  int openGroup = -1;  // index of the heading of the group being printed
  auto newPage = [&](K first) {
    pages.append(QVector<int>());
    y = 0;
    // A group that goes on over the break starts the page with its heading.
    if (openGroup >= 0 && first != K::GroupHeader && first != K::Total) {
      pages.last() << -(openGroup + 1);
      y += detailHeight * heightOf(K::GroupHeader);
    }
  };
  for (int i = 0; i < n;) {
    int j = i;
    // Lines i to j are the block. A heading, one detail, a footer and the total chain into a
    // single block of 1.6 + 1 + 1.6 + 2.2 = 6.4 detail lines; with two details the chain parts
    // between them.
    double block = height(i);
    while (keepsWithNext(j)) block += height(++j);
    // Without the isEmpty test, a first block taller than the page would leave a blank page before
    // it.
    if (y + block > limit && !pages.last().isEmpty()) newPage(lines[i].kind);
    for (int l = i; l <= j; ++l) {
      // Only a block taller than a whole page is broken inside.
      if (l > i && y + height(l) > limit) newPage(lines[l].kind);
      pages.last() << l;
      y += height(l);
      // openGroup changes after the line is placed, so that a break right before the footer still
      // repeats the heading.
      if (lines[l].kind == K::GroupHeader) openGroup = l;
      if (lines[l].kind == K::GroupFooter) openGroup = -1;
    }
    i = j + 1;
  }
  return pages;
}

QVector<QVector<int>> paginate(const runner::ReportModel& model, const Geometry& g) {
  return paginate(model, g.height - g.header, g.line);
}

}  // namespace render
