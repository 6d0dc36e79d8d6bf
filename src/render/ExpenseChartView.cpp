#include "render/ExpenseChartView.h"

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "os/MessageText.h"

namespace render {

QString formatWholeValue(double value) {
  const double r = std::round(value);  // halves away from zero
  const QLocale& br = os::brazilianLocale();
  if (std::fabs(r) < 9.0e15) return br.toString(static_cast<qlonglong>(r));
  return br.toString(r, 'f', 0);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBand = 24;       // height of the title band
constexpr int kMargin = 4;       // around the plot
constexpr double kArm = 8;     // the marks' arm beyond the pie's edge
constexpr double kGap = 6;     // from the arm's end to the nearest box
constexpr double kBetween = 2;     // between two boxes of a column
constexpr double kInset = 3;     // text inside its box, left and right
constexpr double kOffCentre = 4;      // boxes keep this far from the vertical through the centre

const QColor kLabelFill(255, 255, 225);  // the marks' pale yellow, as on paper charts
const QColor kLabelBorder(96, 96, 96);
// The band is darker than any part of the gradient, so white reads on it
// (contrast above 8:1 at its lightest).
const QColor kBandTop(0, 80, 150);
const QColor kBandBottom(0, 56, 112);

// One colour per slice, in turn, as the classic chart palette gives them.
const QColor kColours[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                         QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                         QColor(0, 0, 128),   QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
                         QColor(128, 0, 128), QColor(192, 192, 192), QColor(0, 255, 255), QColor(0, 0, 0)};

}  // namespace

QString labelValue(double value, double total) {
  QString text = formatWholeValue(value);
  if (total <= 0) return text;
  const QLocale& br = os::brazilianLocale();
  const double pct = std::fabs(value) / total * 100;
  // A slice under one percent keeps its tenth: "0%" would read as nothing.
  return text + QStringLiteral(" (%1%)").arg(pct < 1 && pct > 0 ? br.toString(pct, 'f', 1) : br.toString(std::round(pct), 'f', 0));
}

QColor expenseColour(const QString& expense, QVector<bool>& taken) {
  // The same expense keeps its colour from one chart to the next: the colour
  // comes from its name (FNV-1a, the same on every run), the next free one
  // when another expense of this chart already has it.
  uint32_t h = 2166136261u;
  for (const QChar c : expense) h = (h ^ c.unicode()) * 16777619u;
  const int n = int(std::size(kColours));
  if (taken.size() != n) taken = QVector<bool>(n, false);
  int i = int(h % uint32_t(n));
  if (!taken.contains(false)) taken.fill(false);  // more expenses than colours
  while (taken[i]) i = (i + 1) % n;
  taken[i] = true;
  return kColours[i];
}

namespace {

QFont arial(int pixels, bool bold) {
  QFont f("Arial");
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

double boxHeight(const QFontMetricsF& fm) { return std::ceil(fm.height()) + 2; }

QString labelText(const QString& expense, const QString& value) {
  return expense.isEmpty() ? value : expense + " " + value;
}

double totalOf(const std::vector<SlicePlace>& slices) {
  double t = 0;
  for (const SlicePlace& f : slices) t += std::fabs(f.value);
  return t;
}

// The chart with its series; made before the view so that the view owns it
// from the start (a chart replaced later by setChart would be left behind).
QChart* newChart(QPieSeries* series) {
  auto* c = new QChart;
  c->setAnimationOptions(QChart::NoAnimation);
  c->addSeries(series);
  c->legend()->hide();  // Series2 keeps out of the legend, which is left without entries

  QLinearGradient gradient(0, 0, 0, 1);
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, QColor(0, 128, 192));
  c->setBackgroundBrush(gradient);
  c->setBackgroundPen(Qt::NoPen);  // the outer frame is hidden
  c->setBackgroundRoundness(0);
  c->setPlotAreaBackgroundVisible(false);
  // The title is drawn by the view on its band; the chart keeps the band's room free.
  c->setMargins(QMargins(kMargin, kBand + kMargin, kMargin, kMargin));
  c->layout()->setContentsMargins(0, 0, 0, 0);
  c->setTitleFont(ExpenseChartView::titleFont());
  c->setTitleBrush(Qt::white);
  return c;
}

QPieSeries* newSeries() {
  auto* s = new QPieSeries;
  s->setObjectName("Series2");
  s->setPieSize(0.6);
  return s;
}

// How many marks a column of `area` holds.
int labelsPerColumn(const QRectF& area, const QFont& font) {
  const double step = boxHeight(QFontMetricsF(font)) + kBetween;
  return std::max(0, int(std::floor((area.height() + kBetween) / step)));
}

// Where the pie starts: the run of small slices that the table delivers
// first (its index orders by value) is turned to three o'clock, where the
// column of marks beside it has most room above and below; a run with more
// slices than that column holds, to six o'clock, where the columns of both
// sides take half of it each.
double startAngle(const std::vector<ExpenseSlice>& slices, int perColumn) {
  double total = 0;
  for (const ExpenseSlice& f : slices) total += std::fabs(f.valor);
  if (total <= 0) return 0;
  double smallSum = 0;
  int count = 0;
  for (const ExpenseSlice& f : slices) {
    if (std::fabs(f.valor) / total >= 0.05) break;
    smallSum += std::fabs(f.valor);
    ++count;
  }
  if (smallSum <= 0) return 0;
  return (count > perColumn ? 180 : 90) - 180 * smallSum / total;
}

}  // namespace

std::vector<SliceLabel> placeLabels(const std::vector<SlicePlace>& slices, QPointF centre, double radius, QRectF area,
                                const QFont& font) {
  const double total = totalOf(slices);
  const QFontMetricsF fm(font);
  const double boxH = boxHeight(fm);
  const double step = boxH + kBetween;
  const double armRadius = radius + kArm;
  const double boxRadius = armRadius + kGap;
  const int fits = labelsPerColumn(area, font);

  struct Candidate {
    int i;
    double degrees;  // the slice's middle, 0-360 from twelve o'clock
    double rad;
    double ideal;  // the top the box would have level with its arm's end
    double order;  // down its column: the angle as met going round from the top
  };
  std::vector<Candidate> all;
  for (int i = 0; i < int(slices.size()); ++i) {
    double degrees = std::fmod(slices[i].middle, 360.0);
    if (degrees < 0) degrees += 360;
    const double rad = degrees * kPi / 180;
    all.push_back({i, degrees, rad, centre.y() - armRadius * std::cos(rad) - boxH / 2, 0});
  }
  if (int(all.size()) > 2 * fits) {
    // Not all fit in the two columns: the largest slices keep their marks.
    std::stable_sort(all.begin(), all.end(), [&](const Candidate& a, const Candidate& b) {
      return std::fabs(slices[a.i].value) > std::fabs(slices[b.i].value);
    });
    all.resize(size_t(2 * fits));
  }
  std::vector<Candidate> sides[2];  // 0 right, 1 left
  for (const Candidate& c : all) sides[c.degrees <= 180 ? 0 : 1].push_back(c);
  // A column with more marks than room gives the other one, while it has
  // room, the marks of the slices nearest the top and the bottom of the pie,
  // where the two columns meet: small slices lie side by side, and one
  // column would hold them all while the other stood nearly empty.
  auto offVertical = [](double degrees) { return std::min(std::fabs(degrees - 180), std::min(degrees, 360 - degrees)); };
  for (int from = 0; from < 2; ++from) {
    std::vector<Candidate>& full = sides[from];
    std::vector<Candidate>& other = sides[1 - from];
    while (int(full.size()) > fits && int(other.size()) < fits) {
      const auto it = std::min_element(full.begin(), full.end(), [&](const Candidate& a, const Candidate& b) {
        return offVertical(a.degrees) < offVertical(b.degrees);
      });
      other.push_back(*it);
      full.erase(it);
    }
  }

  std::vector<SliceLabel> out;
  for (int side = 0; side < 2; ++side) {
    std::vector<Candidate>& cs = sides[side];
    if (int(cs.size()) > fits) cs.resize(size_t(fits));  // only when no column has room at all
    // Top to bottom in the slices' own order, so that no two arms cross: the
    // right column goes clockwise from twelve o'clock, the left one the
    // other way; a slice from the other half comes above or below them all.
    for (Candidate& c : cs) {
      if (side == 0) c.order = c.degrees >= 270 ? c.degrees - 360 : c.degrees;
      else c.order = c.degrees <= 90 ? -c.degrees : 360 - c.degrees;
    }
    std::stable_sort(cs.begin(), cs.end(), [](const Candidate& a, const Candidate& b) {
      if (a.order != b.order) return a.order < b.order;
      return a.i < b.i;
    });

    // Runs of boxes that would touch are moved as one block, centred on
    // where its members would be, and kept inside the area.
    struct Block {
      int first, n;
      double sum;  // sum of the members' ideal tops less their place in the block
      double top;
    };
    const double lo = area.top();
    const double hi = area.bottom() - boxH;
    auto settle = [&](Block& b) { b.top = std::clamp(b.sum / b.n, lo, std::max(lo, hi - (b.n - 1) * step)); };
    std::vector<Block> blocks;
    for (int k = 0; k < int(cs.size()); ++k) {
      Block b{k, 1, cs[k].ideal, 0};
      settle(b);
      blocks.push_back(b);
      while (blocks.size() > 1) {
        Block& a = blocks[blocks.size() - 2];
        const Block& c = blocks.back();
        if (a.top + a.n * step <= c.top + 1e-9) break;
        a.sum += c.sum - double(c.n) * a.n * step;
        a.n += c.n;
        settle(a);
        blocks.pop_back();
      }
    }

    for (const Block& b : blocks)
      for (int j = 0; j < b.n; ++j) {
        const Candidate& c = cs[size_t(b.first + j)];
        const SlicePlace& f = slices[size_t(c.i)];
        const double top = b.top + j * step;
        const double midY = top + boxH / 2;
        // Beside the pie the box keeps outside the circle of the arms' ends;
        // above or below it, only off the vertical through the centre.
        const double dy = std::max(0.0, std::fabs(midY - centre.y()) - boxH / 2);
        const double dx = std::max(kOffCentre, dy < boxRadius ? std::sqrt(boxRadius * boxRadius - dy * dy) : 0.0);
        const double edge = side == 0 ? centre.x() + dx : centre.x() - dx;
        const double room = side == 0 ? area.right() - edge : edge - area.left();

        const QString value = labelValue(f.value, total);
        QString text = labelText(f.expense, value);
        double w = std::ceil(fm.horizontalAdvance(text)) + 2 * kInset;
        if (w > room) {
          // The description gives way; the value always shows, or the mark is left out.
          const double rest = room - 2 * kInset - std::ceil(fm.horizontalAdvance(" " + value)) - 1;
          const QString shortened = rest > 0 ? fm.elidedText(f.expense, Qt::ElideRight, rest) : QString();
          if (shortened.isEmpty() || shortened == QString(QChar(0x2026))) {
            if (std::ceil(fm.horizontalAdvance(value)) + 2 * kInset > room) continue;
            text = value;
          } else {
            text = shortened + " " + value;
          }
          w = std::ceil(fm.horizontalAdvance(text)) + 2 * kInset;
        }

        SliceLabel m;
        m.slice = c.i;
        m.text = text;
        m.box = side == 0 ? QRectF(edge, top, w, boxH) : QRectF(edge - w, top, w, boxH);
        const QPointF dir(std::sin(c.rad), -std::cos(c.rad));
        m.anchor = centre + radius * dir;
        m.elbow = centre + armRadius * dir;
        m.tip = QPointF(edge, midY);
        out.push_back(m);
      }
  }
  std::sort(out.begin(), out.end(), [](const SliceLabel& a, const SliceLabel& b) { return a.slice < b.slice; });
  return out;
}

ExpenseChartView::ExpenseChartView(QWidget* parent) : ExpenseChartView(newSeries(), parent) {}

ExpenseChartView::ExpenseChartView(QPieSeries* series, QWidget* parent)
    : QChartView(newChart(series), parent), series_(series) {
  setObjectName("DBChart1");
  setRenderHint(QPainter::Antialiasing);
  setRenderHint(QPainter::TextAntialiasing);
  setFrameShape(QFrame::NoFrame);
  setInteractive(false);
  setRubberBand(QChartView::NoRubberBand);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEnabled(false);  // the chart only shows
}

QFont ExpenseChartView::titleFont() { return arial(11, true); }
QFont ExpenseChartView::labelFont() { return arial(11, false); }

QRectF ExpenseChartView::titleBand() const { return QRectF(0, 0, width(), kBand); }

QRectF ExpenseChartView::titleRect() const {
  const QFontMetricsF fm(titleFont());
  const QRectF band = titleBand();
  const double w = fm.horizontalAdvance(title_);
  return QRectF(band.center().x() - w / 2, band.center().y() - fm.height() / 2, w, fm.height());
}

// The plot lies inside the chart's margins (no axes, title or legend take
// room); the pie sits in its middle with pieSize times the smaller half-side.
QRectF ExpenseChartView::pieRect() const {
  const QRectF plot = QRectF(0, 0, width(), height()).adjusted(kMargin, kBand + kMargin, -kMargin, -kMargin);
  const double radius = std::min(plot.width(), plot.height()) / 2 * series_->pieSize();
  return QRectF(plot.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
}

QRectF ExpenseChartView::labelArea() const {
  return QRectF(0, kBand, width(), height() - kBand).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

bool ExpenseChartView::isEmpty() const {
  return std::none_of(slices_.begin(), slices_.end(), [](const ExpenseSlice& f) { return f.valor != 0; });
}

std::vector<SliceLabel> ExpenseChartView::labels() const {
  if (isEmpty()) return {};
  double total = 0;
  for (const ExpenseSlice& f : slices_) total += std::fabs(f.valor);
  std::vector<SlicePlace> pos;
  double angle = startAngle_;
  for (const ExpenseSlice& f : slices_) {
    const double span = 360 * std::fabs(f.valor) / total;
    pos.push_back({f.despesa, f.valor, angle + span / 2});
    angle += span;
  }
  const QRectF p = pieRect();
  return placeLabels(pos, p.center(), p.width() / 2, labelArea(), labelFont());
}

void ExpenseChartView::showExpenses(const QString& title, const std::vector<ExpenseSlice>& slices, const QString& period) {
  title_ = title;
  period_ = period;
  slices_ = slices;
  series_->clear();
  // Turned for the size the chart has now; the marks follow the slices where they are.
  startAngle_ = startAngle(slices, labelsPerColumn(labelArea(), labelFont()));
  series_->setPieStartAngle(startAngle_);
  series_->setPieEndAngle(startAngle_ + 360);
  QVector<bool> taken(int(std::size(kColours)), false);
  for (const ExpenseSlice& f : slices) {
    auto* s = new QPieSlice(f.despesa, std::fabs(f.valor));
    series_->append(s);
    s->setLabelVisible(false);  // the view draws the marks
    s->setBrush(expenseColour(f.despesa, taken));
    // A slice that is the whole pie has no edges: its border would draw a
    // radius from the centre.
    if (slices.size() == 1) s->setPen(Qt::NoPen);
    else {
      s->setBorderColor(Qt::black);
      s->setBorderWidth(1);
    }
  }
  labelSlices();
  chart()->update();
  viewport()->update();
}

// Each slice's label holds the text its mark shows (or would show: a slice
// left without a mark keeps its whole text).
void ExpenseChartView::labelSlices() {
  const QList<QPieSlice*> slices = series_->slices();
  double total = 0;
  for (const ExpenseSlice& f : slices_) total += std::fabs(f.valor);
  for (int i = 0; i < slices.size() && i < int(slices_.size()); ++i)
    slices[i]->setLabel(labelText(slices_[size_t(i)].despesa, labelValue(slices_[size_t(i)].valor, total)));
  for (const SliceLabel& m : labels())
    if (m.slice < slices.size()) slices[m.slice]->setLabel(m.text);
}

void ExpenseChartView::resizeEvent(QResizeEvent* e) {
  QChartView::resizeEvent(e);
  labelSlices();
}

void ExpenseChartView::drawForeground(QPainter* p, const QRectF& rect) {
  QChartView::drawForeground(p, rect);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);

  const QRectF band = titleBand();
  QLinearGradient g(band.topLeft(), band.bottomLeft());
  g.setColorAt(0, kBandTop);
  g.setColorAt(1, kBandBottom);
  p->fillRect(band, g);
  p->setFont(titleFont());
  p->setPen(Qt::white);
  p->drawText(band, Qt::AlignCenter | Qt::TextSingleLine, title_);
  if (!period_.isEmpty()) {
    // The period at the band's right end, clear of the title.
    p->setFont(arial(10, false));
    const QRectF periodRect(titleRect().right() + 8, band.top(), band.right() - titleRect().right() - 14, band.height());
    p->drawText(periodRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(p->font()).elidedText(period_, Qt::ElideLeft, periodRect.width()));
  }

  if (isEmpty()) {
    const QFont f = arial(13, true);
    const QFontMetricsF fm(f);
    const QString notice = QStringLiteral("Nenhuma despesa no período");
    const QPointF c = labelArea().center();
    const QRectF box(c.x() - fm.horizontalAdvance(notice) / 2 - 10, c.y() - fm.height() / 2 - 6,
                       fm.horizontalAdvance(notice) + 20, fm.height() + 12);
    p->setPen(QPen(kLabelBorder, 1));
    p->setBrush(kLabelFill);
    p->drawRect(box);
    p->setFont(f);
    p->setPen(Qt::black);
    p->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, notice);
  } else {
    const std::vector<SliceLabel> ms = labels();
    p->setPen(QPen(Qt::black, 1));
    for (const SliceLabel& m : ms) {
      const QPointF arm[] = {m.anchor, m.elbow, m.tip};
      p->drawPolyline(arm, 3);
    }
    p->setFont(labelFont());
    for (const SliceLabel& m : ms) {
      p->setPen(QPen(kLabelBorder, 1));
      p->setBrush(kLabelFill);
      p->drawRect(m.box.adjusted(0.5, 0.5, -0.5, -0.5));
      p->setPen(Qt::black);
      p->drawText(m.box.adjusted(kInset, 0, -kInset, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                  m.text);
    }
  }
  p->restore();
}

}  // namespace render
