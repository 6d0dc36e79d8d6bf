#include "render/Renderer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <stdexcept>

#include "platform/os/ArquivoInteiro.h"
#include "render/PageGeometry.h"
#include "render/PdfReport.h"

namespace report {

namespace {

// The few fonts of a report, made once per run: building a QFont for each
// line costs more than drawing it.
struct Fonts {
  QFont title = reportFont(FontRole::Title), body = reportFont(FontRole::Body), bold = reportFont(FontRole::Bold),
        group = reportFont(FontRole::Group);
  int current = -1;
  void use(QPainter& p, const QFont& f, int id) {
    if (current == id) return;
    p.setFont(f);
    current = id;
  }
};

// Cell texts laid out once per run and drawn from their glyphs after that:
// the rows of a report repeat their dates, names and parcels, and shaping
// and eliding them again for every row was most of the drawing.
class CellTexts {
 public:
  void draw(QPainter& p, int font, const QRectF& box, const QString& text, bool right) {
    if (text.isEmpty()) return;
    const Key key{text, font, qRound(box.width() * 16)};
    auto it = laid_.constFind(key);
    if (it == laid_.constEnd()) {
      // Distinct texts are bounded by what a report holds; a huge one starts over.
      if (laid_.size() > 200000) laid_.clear();
      it = laid_.insert(key, layOut(p, box.width(), text));
    }
    const Laid& l = *it;
    const QPointF at(right ? box.right() - l.width : box.left(), box.top() + (box.height() - l.height) / 2);
    for (const QGlyphRun& run : l.runs) p.drawGlyphRun(at, run);
  }

 private:
  struct Key {
    QString text;
    int font;
    int width;
    bool operator==(const Key& o) const { return font == o.font && width == o.width && text == o.text; }
  };
  friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.font, k.width); }
  struct Laid {
    QList<QGlyphRun> runs;
    qreal width = 0, height = 0;
  };
  static Laid layOut(QPainter& p, double width, const QString& text) {
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(width));
    QTextLayout layout(shown, p.font(), p.device());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    Laid l;
    l.width = line.naturalTextWidth();
    l.height = line.height();
    l.runs = layout.glyphRuns();
    return l;
  }
  QHash<Key, Laid> laid_;
};

void paintPage(QPainter& p, const ReportModel& m, const Geometry& g, Fonts& f, CellTexts& texts,
               const QVector<int>& lines, int page, int pages) {
  auto drawCell = [&](int col, double y, const QString& text, bool right) {
    texts.draw(p, f.current, QRectF(g.colX[col] + g.pad, y, g.colW[col] - 2 * g.pad, g.line), text, right);
  };
  double y = 0;
  // Page header.
  f.use(p, f.title, 0);
  const double th = QFontMetricsF(p.font()).height() * 1.3;
  p.drawText(QRectF(0, y, g.width * 0.75, th), Qt::AlignLeft | Qt::AlignVCenter, m.title);
  f.use(p, f.body, 1);
  p.drawText(QRectF(g.width * 0.6, y, g.width * 0.4, th), Qt::AlignRight | Qt::AlignVCenter,
             pageNumberText(page, pages));
  y += th;
  const double sh = QFontMetricsF(p.font()).height() * 1.3;
  p.drawText(QRectF(0, y, g.width * 0.7, sh), Qt::AlignLeft | Qt::AlignVCenter, m.layout.subtitle.isEmpty() ? m.periodText : m.layout.subtitle);
  p.drawText(QRectF(g.width * 0.5, y, g.width * 0.5, sh), Qt::AlignRight | Qt::AlignVCenter, printedAtText(m));
  y += sh;
  if (!m.layout.subtitle.isEmpty())
    p.drawText(QRectF(0, y, g.width, sh), Qt::AlignLeft | Qt::AlignVCenter, m.periodText);
  y += sh;
  // Column headings.
  const double headTop = y + g.line * 0.2;
  p.setPen(QPen(Qt::black, g.line * 0.06));
  p.drawLine(QPointF(0, headTop), QPointF(g.width, headTop));
  f.use(p, f.bold, 2);
  for (int c = 0; c < m.layout.columns.size(); ++c)
    drawCell(c, headTop + g.line * 0.2, m.layout.columns[c].heading, m.layout.columns[c].format == ColumnFormat::Money);
  const double headBottom = headTop + g.line * 1.4;
  p.drawLine(QPointF(0, headBottom), QPointF(g.width, headBottom));
  y = g.header;

  if (m.rowCount == 0) {
    f.use(p, f.body, 1);
    p.drawText(QRectF(g.pad, y, g.width, g.line * 2), Qt::AlignLeft | Qt::AlignVCenter, noRowsText());
    y += g.line * 2;
  }

  const int ncol = int(m.layout.columns.size());
  for (int entry : lines) {
    const bool repeated = entry < 0;
    const ReportLine& l = m.lines[repeated ? -entry - 1 : entry];
    const double h = g.line * heightOf(l.kind);
    switch (l.kind) {
      case ReportLine::Kind::GroupHeader: {
        f.use(p, f.group, 3);
        const QString text = repeated ? continuedHeading(l.label) : l.label;
        p.drawText(QRectF(g.pad, y + h - g.line, g.width - 2 * g.pad, g.line), Qt::AlignLeft | Qt::AlignVCenter, text);
        break;
      }
      case ReportLine::Kind::Detail: {
        f.use(p, f.body, 1);
        for (int c = 0; c < ncol; ++c)
          drawCell(c, y, l.cells.value(c), m.layout.columns[c].format == ColumnFormat::Money);
        break;
      }
      case ReportLine::Kind::GroupFooter:
      case ReportLine::Kind::Total: {
        const bool total = l.kind == ReportLine::Kind::Total;
        if (total) f.use(p, f.group, 3);
        else f.use(p, f.bold, 2);
        int firstSum = ncol;
        for (int c = 0; c < ncol; ++c)
          if (!l.cells.value(c).isEmpty()) { firstSum = c; break; }
        const double rowY = y + h - g.line * 1.1;
        // Rules above the sums: one for a group, two for the grand total.
        for (int c = firstSum; c < ncol; ++c) {
          if (l.cells.value(c).isEmpty()) continue;
          const double x0 = g.colX[c] + g.pad, x1 = g.colX[c] + g.colW[c] - g.pad;
          p.drawLine(QPointF(x0, rowY), QPointF(x1, rowY));
          if (total) p.drawLine(QPointF(x0, rowY - g.line * 0.15), QPointF(x1, rowY - g.line * 0.15));
        }
        const double labelW = firstSum < ncol ? g.colX[firstSum] - g.pad : g.width;
        const QRectF labelBox(g.pad, rowY + g.line * 0.05, labelW - g.pad, g.line);
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(l.label, Qt::ElideRight, int(labelBox.width())));
        for (int c = firstSum; c < ncol; ++c)
          if (!l.cells.value(c).isEmpty()) drawCell(c, rowY + g.line * 0.05, l.cells[c], true);
        break;
      }
    }
    y += h;
  }
}

}  // namespace

QVector<QVector<int>> paginate(const ReportModel& model, double bodyHeight, double detailHeight) {
  using K = ReportLine::Kind;
  const QVector<ReportLine>& lines = model.lines;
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
    double block = height(i);
    while (keepsWithNext(j)) block += height(++j);
    if (y + block > limit && !pages.last().isEmpty()) newPage(lines[i].kind);
    for (int l = i; l <= j; ++l) {
      // Only a block taller than a whole page is broken inside.
      if (l > i && y + height(l) > limit) newPage(lines[l].kind);
      pages.last() << l;
      y += height(l);
      if (lines[l].kind == K::GroupHeader) openGroup = l;
      if (lines[l].kind == K::GroupFooter) openGroup = -1;
    }
    i = j + 1;
  }
  return pages;
}

void preparePage(QPagedPaintDevice& device, const Layout& layout) {
  device.setPageSize(QPageSize(QPageSize::A4));
  device.setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  device.setPageMargins(QMarginsF(12, 10, 12, 12), QPageLayout::Millimeter);
}

struct PageSet::State {
  const ReportModel& model;
  Geometry geometry;
  QVector<QVector<int>> pages;
  // Painting caches: the set is painted from one thread.
  mutable Fonts fonts;
  mutable CellTexts texts;
};

PageSet::PageSet(const ReportModel& model, QPagedPaintDevice& device) {
  preparePage(device, model.layout);
  Geometry g = measure(model, device);
  auto pages = paginate(model, g.height - g.header, g.line);
  state_.reset(new State{model, std::move(g), std::move(pages), {}, {}});
  dpi_ = device.logicalDpiX();
  paper_ = device.pageLayout().fullRectPixels(dpi_);
  paint_ = device.pageLayout().paintRectPixels(dpi_);
}

PageSet::~PageSet() = default;

int PageSet::pageCount() const { return int(state_->pages.size()); }

void PageSet::paint(QPainter& p, int page) const {
  State& s = *state_;
  s.fonts.current = -1;
  paintPage(p, s.model, s.geometry, s.fonts, s.texts, s.pages[page], page, countKnown_ ? pageCount() : 0);
}

int renderToDevice(const ReportModel& model, QPagedPaintDevice& device, const PageProgress& progress, int pageLimit) {
  const PageSet set(model, device);
  QPainter p;
  if (!p.begin(&device)) throw std::runtime_error("Não foi possível iniciar a impressão do relatório.");
  const int pages = set.pageCount();
  const int painted = pageLimit > 0 ? std::min(pageLimit, pages) : pages;
  for (int i = 0; i < painted; ++i) {
    if (i > 0) device.newPage();
    set.paint(p, i);
    if (progress) progress(i + 1, pages);
  }
  p.end();
  return pages;
}

int writePdf(const ReportModel& model, const QString& pdfFile, const PageProgress& progress) {
  // Written beside the target and renamed at the end: a failed run leaves no
  // half-written PDF behind, nor does it spoil an older one.
  QSaveFile out(pdfFile);
  if (!out.open(QIODevice::WriteOnly))
    throw std::runtime_error(QStringLiteral("Não foi possível gravar %1: %2").arg(pdfFile, os::motivoDaFalha(out)).toStdString());
  const int pages = writeReportPdf(model, out, progress);
  if (pages == 0) out.cancelWriting();
  if (pages == 0 || !os::confirmaInteiro(out))
    throw std::runtime_error(QStringLiteral("Não foi possível gravar %1: %2").arg(pdfFile, os::motivoDaFalha(out)).toStdString());
  return pages;
}

void writeCsv(const ReportModel& model, const QString& csvFile) {
  QString erro;
  if (!os::gravaInteiro(csvFile, toCsv(model), &erro))
    throw std::runtime_error(QStringLiteral("Não foi possível gravar %1: %2").arg(csvFile, erro).toStdString());
}

int renderToPdf(const RunRequest& req, const QString& pdfFile) { return writePdf(loadReport(req), pdfFile); }
void renderToCsv(const RunRequest& req, const QString& csvFile) { writeCsv(loadReport(req), csvFile); }

}  // namespace report
