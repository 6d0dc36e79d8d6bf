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

QString formatWholeValue(double valor) {
  const double r = std::round(valor);  // halves away from zero
  const QLocale& br = os::brazilianLocale();
  if (std::fabs(r) < 9.0e15) return br.toString(static_cast<qlonglong>(r));
  return br.toString(r, 'f', 0);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFaixa = 24;       // height of the title band
constexpr int kMargem = 4;       // around the plot
constexpr double kBraco = 8;     // the marks' arm beyond the pie's edge
constexpr double kFolga = 6;     // from the arm's end to the nearest box
constexpr double kEntre = 2;     // between two boxes of a column
constexpr double kRecuo = 3;     // text inside its box, left and right
constexpr double kMeio = 4;      // boxes keep this far from the vertical through the centre

const QColor kCorDaMarca(255, 255, 225);  // the marks' pale yellow, as on paper charts
const QColor kBordaDaMarca(96, 96, 96);
// The band is darker than any part of the gradient, so white reads on it
// (contrast above 8:1 at its lightest).
const QColor kFaixaAlto(0, 80, 150);
const QColor kFaixaBaixo(0, 56, 112);

// One colour per slice, in turn, as the classic chart palette gives them.
const QColor kCores[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                         QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                         QColor(0, 0, 128),   QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
                         QColor(128, 0, 128), QColor(192, 192, 192), QColor(0, 255, 255), QColor(0, 0, 0)};

}  // namespace

QString labelValue(double valor, double total) {
  QString texto = formatWholeValue(valor);
  if (total <= 0) return texto;
  const QLocale& br = os::brazilianLocale();
  const double pct = std::fabs(valor) / total * 100;
  // A slice under one percent keeps its tenth: "0%" would read as nothing.
  return texto + QStringLiteral(" (%1%)").arg(pct < 1 && pct > 0 ? br.toString(pct, 'f', 1) : br.toString(std::round(pct), 'f', 0));
}

QColor expenseColour(const QString& despesa, QVector<bool>& usadas) {
  // The same expense keeps its colour from one chart to the next: the colour
  // comes from its name (FNV-1a, the same on every run), the next free one
  // when another expense of this chart already has it.
  uint32_t h = 2166136261u;
  for (const QChar c : despesa) h = (h ^ c.unicode()) * 16777619u;
  const int n = int(std::size(kCores));
  if (usadas.size() != n) usadas = QVector<bool>(n, false);
  int i = int(h % uint32_t(n));
  if (!usadas.contains(false)) usadas.fill(false);  // more expenses than colours
  while (usadas[i]) i = (i + 1) % n;
  usadas[i] = true;
  return kCores[i];
}

namespace {

QFont arial(int pixels, bool bold) {
  QFont f("Arial");
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

double alturaDaCaixa(const QFontMetricsF& fm) { return std::ceil(fm.height()) + 2; }

QString textoDaMarca(const QString& despesa, const QString& valor) {
  return despesa.isEmpty() ? valor : despesa + " " + valor;
}

double totalDe(const std::vector<SlicePlace>& fatias) {
  double t = 0;
  for (const SlicePlace& f : fatias) t += std::fabs(f.valor);
  return t;
}

// The chart with its series; made before the view so that the view owns it
// from the start (a chart replaced later by setChart would be left behind).
QChart* novoGrafico(QPieSeries* series) {
  auto* c = new QChart;
  c->setAnimationOptions(QChart::NoAnimation);
  c->addSeries(series);
  c->legend()->hide();  // Series2 keeps out of the legend, which is left without entries

  QLinearGradient fundo(0, 0, 0, 1);
  fundo.setCoordinateMode(QGradient::ObjectBoundingMode);
  fundo.setColorAt(0, Qt::white);
  fundo.setColorAt(1, QColor(0, 128, 192));
  c->setBackgroundBrush(fundo);
  c->setBackgroundPen(Qt::NoPen);  // the outer frame is hidden
  c->setBackgroundRoundness(0);
  c->setPlotAreaBackgroundVisible(false);
  // The title is drawn by the view on its band; the chart keeps the band's room free.
  c->setMargins(QMargins(kMargem, kFaixa + kMargem, kMargem, kMargem));
  c->layout()->setContentsMargins(0, 0, 0, 0);
  c->setTitleFont(ExpenseChartView::titleFont());
  c->setTitleBrush(Qt::white);
  return c;
}

QPieSeries* novaSerie() {
  auto* s = new QPieSeries;
  s->setObjectName("Series2");
  s->setPieSize(0.6);
  return s;
}

// How many marks a column of `area` holds.
int marcasPorColuna(const QRectF& area, const QFont& fonte) {
  const double passo = alturaDaCaixa(QFontMetricsF(fonte)) + kEntre;
  return std::max(0, int(std::floor((area.height() + kEntre) / passo)));
}

// Where the pie starts: the run of small slices that the table delivers
// first (its index orders by value) is turned to three o'clock, where the
// column of marks beside it has most room above and below; a run with more
// slices than that column holds, to six o'clock, where the columns of both
// sides take half of it each.
double anguloInicial(const std::vector<ExpenseSlice>& fatias, int porColuna) {
  double total = 0;
  for (const ExpenseSlice& f : fatias) total += std::fabs(f.valor);
  if (total <= 0) return 0;
  double pequenas = 0;
  int quantas = 0;
  for (const ExpenseSlice& f : fatias) {
    if (std::fabs(f.valor) / total >= 0.05) break;
    pequenas += std::fabs(f.valor);
    ++quantas;
  }
  if (pequenas <= 0) return 0;
  return (quantas > porColuna ? 180 : 90) - 180 * pequenas / total;
}

}  // namespace

std::vector<SliceLabel> placeLabels(const std::vector<SlicePlace>& fatias, QPointF centro, double raio, QRectF area,
                                const QFont& fonte) {
  const double total = totalDe(fatias);
  const QFontMetricsF fm(fonte);
  const double alt = alturaDaCaixa(fm);
  const double passo = alt + kEntre;
  const double rBraco = raio + kBraco;
  const double rCaixa = rBraco + kFolga;
  const int cabe = marcasPorColuna(area, fonte);

  struct Candidata {
    int i;
    double graus;  // the slice's middle, 0-360 from twelve o'clock
    double rad;
    double ideal;  // the top the box would have level with its arm's end
    double ordem;  // down its column: the angle as met going round from the top
  };
  std::vector<Candidata> todas;
  for (int i = 0; i < int(fatias.size()); ++i) {
    double graus = std::fmod(fatias[i].meio, 360.0);
    if (graus < 0) graus += 360;
    const double rad = graus * kPi / 180;
    todas.push_back({i, graus, rad, centro.y() - rBraco * std::cos(rad) - alt / 2, 0});
  }
  if (int(todas.size()) > 2 * cabe) {
    // Not all fit in the two columns: the largest slices keep their marks.
    std::stable_sort(todas.begin(), todas.end(), [&](const Candidata& a, const Candidata& b) {
      return std::fabs(fatias[a.i].valor) > std::fabs(fatias[b.i].valor);
    });
    todas.resize(size_t(2 * cabe));
  }
  std::vector<Candidata> lados[2];  // 0 right, 1 left
  for (const Candidata& c : todas) lados[c.graus <= 180 ? 0 : 1].push_back(c);
  // A column with more marks than room gives the other one, while it has
  // room, the marks of the slices nearest the top and the bottom of the pie,
  // where the two columns meet: small slices lie side by side, and one
  // column would hold them all while the other stood nearly empty.
  auto aoMeio = [](double graus) { return std::min(std::fabs(graus - 180), std::min(graus, 360 - graus)); };
  for (int de = 0; de < 2; ++de) {
    std::vector<Candidata>& cheio = lados[de];
    std::vector<Candidata>& outro = lados[1 - de];
    while (int(cheio.size()) > cabe && int(outro.size()) < cabe) {
      const auto it = std::min_element(cheio.begin(), cheio.end(), [&](const Candidata& a, const Candidata& b) {
        return aoMeio(a.graus) < aoMeio(b.graus);
      });
      outro.push_back(*it);
      cheio.erase(it);
    }
  }

  std::vector<SliceLabel> out;
  for (int lado = 0; lado < 2; ++lado) {
    std::vector<Candidata>& cs = lados[lado];
    if (int(cs.size()) > cabe) cs.resize(size_t(cabe));  // only when no column has room at all
    // Top to bottom in the slices' own order, so that no two arms cross: the
    // right column goes clockwise from twelve o'clock, the left one the
    // other way; a slice from the other half comes above or below them all.
    for (Candidata& c : cs) {
      if (lado == 0) c.ordem = c.graus >= 270 ? c.graus - 360 : c.graus;
      else c.ordem = c.graus <= 90 ? -c.graus : 360 - c.graus;
    }
    std::stable_sort(cs.begin(), cs.end(), [](const Candidata& a, const Candidata& b) {
      if (a.ordem != b.ordem) return a.ordem < b.ordem;
      return a.i < b.i;
    });

    // Runs of boxes that would touch are moved as one block, centred on
    // where its members would be, and kept inside the area.
    struct Bloco {
      int primeiro, n;
      double soma;  // sum of the members' ideal tops less their place in the block
      double topo;
    };
    const double lo = area.top();
    const double hi = area.bottom() - alt;
    auto assenta = [&](Bloco& b) { b.topo = std::clamp(b.soma / b.n, lo, std::max(lo, hi - (b.n - 1) * passo)); };
    std::vector<Bloco> blocos;
    for (int k = 0; k < int(cs.size()); ++k) {
      Bloco b{k, 1, cs[k].ideal, 0};
      assenta(b);
      blocos.push_back(b);
      while (blocos.size() > 1) {
        Bloco& a = blocos[blocos.size() - 2];
        const Bloco& c = blocos.back();
        if (a.topo + a.n * passo <= c.topo + 1e-9) break;
        a.soma += c.soma - double(c.n) * a.n * passo;
        a.n += c.n;
        assenta(a);
        blocos.pop_back();
      }
    }

    for (const Bloco& b : blocos)
      for (int j = 0; j < b.n; ++j) {
        const Candidata& c = cs[size_t(b.primeiro + j)];
        const SlicePlace& f = fatias[size_t(c.i)];
        const double topo = b.topo + j * passo;
        const double meioY = topo + alt / 2;
        // Beside the pie the box keeps outside the circle of the arms' ends;
        // above or below it, only off the vertical through the centre.
        const double dy = std::max(0.0, std::fabs(meioY - centro.y()) - alt / 2);
        const double dx = std::max(kMeio, dy < rCaixa ? std::sqrt(rCaixa * rCaixa - dy * dy) : 0.0);
        const double borda = lado == 0 ? centro.x() + dx : centro.x() - dx;
        const double largura = lado == 0 ? area.right() - borda : borda - area.left();

        const QString valor = labelValue(f.valor, total);
        QString texto = textoDaMarca(f.despesa, valor);
        double w = std::ceil(fm.horizontalAdvance(texto)) + 2 * kRecuo;
        if (w > largura) {
          // The description gives way; the value always shows, or the mark is left out.
          const double resta = largura - 2 * kRecuo - std::ceil(fm.horizontalAdvance(" " + valor)) - 1;
          const QString curta = resta > 0 ? fm.elidedText(f.despesa, Qt::ElideRight, resta) : QString();
          if (curta.isEmpty() || curta == QString(QChar(0x2026))) {
            if (std::ceil(fm.horizontalAdvance(valor)) + 2 * kRecuo > largura) continue;
            texto = valor;
          } else {
            texto = curta + " " + valor;
          }
          w = std::ceil(fm.horizontalAdvance(texto)) + 2 * kRecuo;
        }

        SliceLabel m;
        m.fatia = c.i;
        m.texto = texto;
        m.caixa = lado == 0 ? QRectF(borda, topo, w, alt) : QRectF(borda - w, topo, w, alt);
        const QPointF dir(std::sin(c.rad), -std::cos(c.rad));
        m.ancora = centro + raio * dir;
        m.cotovelo = centro + rBraco * dir;
        m.ponta = QPointF(borda, meioY);
        out.push_back(m);
      }
  }
  std::sort(out.begin(), out.end(), [](const SliceLabel& a, const SliceLabel& b) { return a.fatia < b.fatia; });
  return out;
}

ExpenseChartView::ExpenseChartView(QWidget* parent) : ExpenseChartView(novaSerie(), parent) {}

ExpenseChartView::ExpenseChartView(QPieSeries* series, QWidget* parent)
    : QChartView(novoGrafico(series), parent), series_(series) {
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

QRectF ExpenseChartView::titleBand() const { return QRectF(0, 0, width(), kFaixa); }

QRectF ExpenseChartView::titleRect() const {
  const QFontMetricsF fm(titleFont());
  const QRectF faixa = titleBand();
  const double w = fm.horizontalAdvance(title_);
  return QRectF(faixa.center().x() - w / 2, faixa.center().y() - fm.height() / 2, w, fm.height());
}

// The plot lies inside the chart's margins (no axes, title or legend take
// room); the pie sits in its middle with pieSize times the smaller half-side.
QRectF ExpenseChartView::pizza() const {
  const QRectF plot = QRectF(0, 0, width(), height()).adjusted(kMargem, kFaixa + kMargem, -kMargem, -kMargem);
  const double raio = std::min(plot.width(), plot.height()) / 2 * series_->pieSize();
  return QRectF(plot.center() - QPointF(raio, raio), QSizeF(2 * raio, 2 * raio));
}

QRectF ExpenseChartView::labelArea() const {
  return QRectF(0, kFaixa, width(), height() - kFaixa).adjusted(kMargem, kMargem, -kMargem, -kMargem);
}

bool ExpenseChartView::vazio() const {
  return std::none_of(fatias_.begin(), fatias_.end(), [](const ExpenseSlice& f) { return f.valor != 0; });
}

std::vector<SliceLabel> ExpenseChartView::marcas() const {
  if (vazio()) return {};
  double total = 0;
  for (const ExpenseSlice& f : fatias_) total += std::fabs(f.valor);
  std::vector<SlicePlace> pos;
  double antes = inicio_;
  for (const ExpenseSlice& f : fatias_) {
    const double span = 360 * std::fabs(f.valor) / total;
    pos.push_back({f.despesa, f.valor, antes + span / 2});
    antes += span;
  }
  const QRectF p = pizza();
  return placeLabels(pos, p.center(), p.width() / 2, labelArea(), labelFont());
}

void ExpenseChartView::mostra(const QString& titulo, const std::vector<ExpenseSlice>& fatias, const QString& periodo) {
  title_ = titulo;
  period_ = periodo;
  fatias_ = fatias;
  series_->clear();
  // Turned for the size the chart has now; the marks follow the slices where they are.
  inicio_ = anguloInicial(fatias, marcasPorColuna(labelArea(), labelFont()));
  series_->setPieStartAngle(inicio_);
  series_->setPieEndAngle(inicio_ + 360);
  QVector<bool> usadas(int(std::size(kCores)), false);
  for (const ExpenseSlice& f : fatias) {
    auto* s = new QPieSlice(f.despesa, std::fabs(f.valor));
    series_->append(s);
    s->setLabelVisible(false);  // the view draws the marks
    s->setBrush(expenseColour(f.despesa, usadas));
    // A slice that is the whole pie has no edges: its border would draw a
    // radius from the centre.
    if (fatias.size() == 1) s->setPen(Qt::NoPen);
    else {
      s->setBorderColor(Qt::black);
      s->setBorderWidth(1);
    }
  }
  rotulaFatias();
  chart()->update();
  viewport()->update();
}

// Each slice's label holds the text its mark shows (or would show: a slice
// left without a mark keeps its whole text).
void ExpenseChartView::rotulaFatias() {
  const QList<QPieSlice*> slices = series_->slices();
  double total = 0;
  for (const ExpenseSlice& f : fatias_) total += std::fabs(f.valor);
  for (int i = 0; i < slices.size() && i < int(fatias_.size()); ++i)
    slices[i]->setLabel(textoDaMarca(fatias_[size_t(i)].despesa, labelValue(fatias_[size_t(i)].valor, total)));
  for (const SliceLabel& m : marcas())
    if (m.fatia < slices.size()) slices[m.fatia]->setLabel(m.texto);
}

void ExpenseChartView::resizeEvent(QResizeEvent* e) {
  QChartView::resizeEvent(e);
  rotulaFatias();
}

void ExpenseChartView::drawForeground(QPainter* p, const QRectF& rect) {
  QChartView::drawForeground(p, rect);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);

  const QRectF faixa = titleBand();
  QLinearGradient g(faixa.topLeft(), faixa.bottomLeft());
  g.setColorAt(0, kFaixaAlto);
  g.setColorAt(1, kFaixaBaixo);
  p->fillRect(faixa, g);
  p->setFont(titleFont());
  p->setPen(Qt::white);
  p->drawText(faixa, Qt::AlignCenter | Qt::TextSingleLine, title_);
  if (!period_.isEmpty()) {
    // The period at the band's right end, clear of the title.
    p->setFont(arial(10, false));
    const QRectF livre(titleRect().right() + 8, faixa.top(), faixa.right() - titleRect().right() - 14, faixa.height());
    p->drawText(livre, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(p->font()).elidedText(period_, Qt::ElideLeft, livre.width()));
  }

  if (vazio()) {
    const QFont f = arial(13, true);
    const QFontMetricsF fm(f);
    const QString aviso = QStringLiteral("Nenhuma despesa no período");
    const QPointF c = labelArea().center();
    const QRectF caixa(c.x() - fm.horizontalAdvance(aviso) / 2 - 10, c.y() - fm.height() / 2 - 6,
                       fm.horizontalAdvance(aviso) + 20, fm.height() + 12);
    p->setPen(QPen(kBordaDaMarca, 1));
    p->setBrush(kCorDaMarca);
    p->drawRect(caixa);
    p->setFont(f);
    p->setPen(Qt::black);
    p->drawText(caixa, Qt::AlignCenter | Qt::TextSingleLine, aviso);
  } else {
    const std::vector<SliceLabel> ms = marcas();
    p->setPen(QPen(Qt::black, 1));
    for (const SliceLabel& m : ms) {
      const QPointF linha[] = {m.ancora, m.cotovelo, m.ponta};
      p->drawPolyline(linha, 3);
    }
    p->setFont(labelFont());
    for (const SliceLabel& m : ms) {
      p->setPen(QPen(kBordaDaMarca, 1));
      p->setBrush(kCorDaMarca);
      p->drawRect(m.caixa.adjusted(0.5, 0.5, -0.5, -0.5));
      p->setPen(Qt::black);
      p->drawText(m.caixa.adjusted(kRecuo, 0, -kRecuo, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                  m.texto);
    }
  }
  p->restore();
}

}  // namespace render
