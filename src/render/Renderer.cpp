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
#include <array>
#include <stdexcept>

#include "os/MessageText.h"
#include "os/QtFile.h"
#include "render/PageGeometry.h"
#include "render/PdfReport.h"

namespace render {

namespace {

// The few fonts of a report, made once per run: building a QFont for each
// line costs more than drawing it.
struct Fonts {
  std::array<QFont, kFontRoles> font;
  int current = -1;  // the role set on the painter
  Fonts() {
    for (std::size_t r = 0; r < font.size(); ++r) font[r] = reportFont(FontRole(r));
  }
  void use(QPainter& p, FontRole role) {
    const int id = int(role);
    if (current == id) return;
    p.setFont(font[std::size_t(id)]);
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

// The page drawn by a painter: fonts set only when they change, cell texts
// from the run's laid-out glyphs.
class PainterSurface : public PageSurface {
 public:
  PainterSurface(QPainter& p, Fonts& fonts, CellTexts& texts, double ruleWidth) : p_(p), f_(fonts), texts_(texts) {
    f_.current = -1;
    p_.setPen(QPen(Qt::black, ruleWidth));
  }
  double fontHeight(FontRole role) override {
    use(role);
    return QFontMetricsF(p_.font()).height();
  }
  void boxText(FontRole role, const QRectF& box, const QString& text, bool right) override {
    use(role);
    p_.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
  }
  void cellText(FontRole role, const QRectF& box, const QString& text, bool right) override {
    use(role);
    texts_.draw(p_, f_.current, box, text, right);
  }
  void labelText(FontRole role, const QRectF& box, const QString& text) override {
    use(role);
    p_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, p_.fontMetrics().elidedText(text, Qt::ElideRight, int(box.width())));
  }
  void rule(const QPointF& from, const QPointF& to) override { p_.drawLine(from, to); }

 private:
  void use(FontRole role) { f_.use(p_, role); }
  QPainter& p_;
  Fonts& f_;
  CellTexts& texts_;
};

}  // namespace

struct PageSet::State {
  const runner::ReportModel& model;
  Geometry geometry;
  QVector<QVector<int>> pages;
  // Painting caches: the set is painted from one thread.
  mutable Fonts fonts;
  mutable CellTexts texts;
};

PageSet::PageSet(const runner::ReportModel& model, QPagedPaintDevice& device, bool complete) : complete_(complete) {
  preparePage(device, model.layout);
  // The pages are those of the PDF, whatever the device's resolution and
  // margins: measured once, in the layout's own pixels.
  Geometry g = measure(model);
  auto pages = paginate(model, g);
  state_.reset(new State{model, std::move(g), std::move(pages), {}, {}});
  dpi_ = kLayoutDpi;
  const QPageLayout page = reportPageLayout(model.layout);
  paper_ = page.fullRectPixels(dpi_);
  paint_ = page.paintRectPixels(dpi_);
}

PageSet::~PageSet() = default;

int PageSet::pageCount() const { return int(state_->pages.size()); }

int PageSet::readyPages() const { return complete_ ? pageCount() : std::max(1, pageCount() - 1); }

void PageSet::paint(QPainter& p, int page) const {
  State& s = *state_;
  PainterSurface surface(p, s.fonts, s.texts, s.geometry.rule);
  drawPage(surface, s.model, s.geometry, s.pages[page], page, complete_ ? pageCount() : 0);
}

int renderToDevice(const runner::ReportModel& model, QPagedPaintDevice& device, const PageProgress& progress, int pageLimit) {
  const PageSet set(model, device);
  QPainter p;
  if (!p.begin(&device)) throw std::runtime_error("Não foi possível iniciar a impressão do relatório.");
  const int pages = set.pageCount();
  const int painted = pageLimit > 0 ? std::min(pageLimit, pages) : pages;
  // The layout's pixels to the device's: scaled to its resolution, the
  // report's printable area put where it lies on the sheet, whatever margins
  // the device keeps (its origin is the corner of its own printable area).
  const double sx = device.logicalDpiX() / double(kLayoutDpi), sy = device.logicalDpiY() / double(kLayoutDpi);
  const QRectF origin = device.pageLayout().paintRectPixels(device.logicalDpiX());
  const QPointF at(set.paintRect().left() * sx - origin.left(), set.paintRect().top() * sy - origin.top());
  for (int i = 0; i < painted; ++i) {
    if (i > 0) device.newPage();
    p.save();
    p.translate(at);
    p.scale(sx, sy);
    set.paint(p, i);
    p.restore();
    if (progress) progress(i + 1, pages);
  }
  p.end();
  return pages;
}

int writePdf(const runner::ReportModel& model, const QString& pdfFile, const PageProgress& progress) {
  // Written beside the target and renamed at the end: a failed run leaves no
  // half-written PDF behind, nor does it spoil an older one.
  QSaveFile out(pdfFile);
  if (!out.open(QIODevice::WriteOnly))
    throw std::runtime_error(os::cannotWrite(pdfFile, os::failureReason(out)).toStdString());
  const int pages = writeReportPdf(model, out, progress);
  if (pages == 0) out.cancelWriting();
  if (pages == 0 || !os::commitWhole(out))
    throw std::runtime_error(os::cannotWrite(pdfFile, os::failureReason(out)).toStdString());
  return pages;
}

void writeCsv(const runner::ReportModel& model, const QString& csvFile) {
  QString why;
  if (!os::writeWholeFile(csvFile, runner::toCsv(model), &why))
    throw std::runtime_error(os::cannotWrite(csvFile, why).toStdString());
}

int renderToPdf(const runner::RunRequest& req, const QString& pdfFile) { return writePdf(runner::loadReport(req), pdfFile); }
void renderToCsv(const runner::RunRequest& req, const QString& csvFile) { writeCsv(runner::loadReport(req), csvFile); }

}  // namespace render
