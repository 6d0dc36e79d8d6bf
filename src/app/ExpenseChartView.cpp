#include "app/ExpenseChartView.h"

#include <QChart>
#include <QFont>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLinearGradient>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "app/ChartRender.h"
#include "platform/store/Table.h"

namespace app {

std::vector<FatiaDespesa> leDespCons(store::Table& despCons) {
  std::vector<FatiaDespesa> rows;
  despCons.first();
  while (!despCons.eof()) {
    rows.push_back({despCons.asString("Despesa"), despCons.asFloat("Valor")});
    despCons.next();
  }
  despCons.first();
  return rows;
}

QString formataValorInteiro(double valor) {
  const double r = std::round(valor);  // halves away from zero
  const QLocale br(QLocale::Portuguese, QLocale::Brazil);
  if (std::fabs(r) < 9.0e15) return br.toString(static_cast<qlonglong>(r));
  return br.toString(r, 'f', 0);
}

namespace {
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
  c->setMargins(QMargins(4, 4, 4, 4));
  c->layout()->setContentsMargins(0, 0, 0, 0);

  QFont titleFont("Arial");
  titleFont.setBold(true);
  titleFont.setPixelSize(11);
  c->setTitleFont(titleFont);
  c->setTitleBrush(Qt::white);
  return c;
}

QPieSeries* novaSerie() {
  auto* s = new QPieSeries;
  s->setObjectName("Series2");
  s->setPieSize(0.62);
  return s;
}
}  // namespace

ExpenseChartView::ExpenseChartView(QWidget* parent) : ExpenseChartView(novaSerie(), parent) {}

ExpenseChartView::ExpenseChartView(QPieSeries* series, QWidget* parent)
    : QChartView(novoGrafico(series), parent), series_(series) {
  setObjectName("DBChart1");
  setRenderHint(QPainter::Antialiasing);
  setFrameShape(QFrame::NoFrame);
  setInteractive(false);
  setRubberBand(QChartView::NoRubberBand);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEnabled(false);  // the chart only shows
}

QString ExpenseChartView::titulo() const { return chart()->title(); }

namespace {
constexpr double kBraco = 0.08;  // the marks' arm, as a share of the radius
// One colour per slice, in turn, as the classic chart palette gives them.
const QColor kCores[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                         QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                         QColor(0, 0, 128),   QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
                         QColor(128, 0, 128), QColor(192, 192, 192), QColor(0, 255, 255), QColor(0, 0, 0)};
}  // namespace

// Qt cuts a mark that runs out of the chart at its end, which would take the
// value with it: the description gives way instead, so the value always shows.
// `meio` is the slice's middle, as a share of the whole turn from the top.
QString ExpenseChartView::marca(const QString& despesa, double valor, double meio, const QFont& fonte) const {
  const QString texto = " " + formataValorInteiro(valor);
  const QFontMetrics fm(fonte);
  const double raio = series_->pieSize() * std::min(width(), height() - 2 * fm.height()) / 2.0;
  const double inicio = raio * (1 + kBraco) * std::fabs(std::sin(meio * 2 * M_PI));
  const int espaco = static_cast<int>(width() / 2.0 - inicio - fm.height());
  if (fm.horizontalAdvance(despesa + texto) <= espaco) return despesa + texto;
  return fm.elidedText(despesa, Qt::ElideRight, std::max(0, espaco - fm.horizontalAdvance(texto))) + texto;
}

void ExpenseChartView::mostra(const QString& titulo, const std::vector<FatiaDespesa>& fatias) {
  chart()->setTitle(titulo);
  series_->clear();
  double total = 0;
  for (const FatiaDespesa& f : fatias) total += std::fabs(f.valor);
  double antes = 0;
  for (const FatiaDespesa& f : fatias) {
    auto* s = new QPieSlice(f.despesa, f.valor);
    const QColor cor = kCores[series_->count() % std::size(kCores)];
    series_->append(s);  // the slice takes the chart's label font here
    const double meio = total > 0 ? (antes + std::fabs(f.valor) / 2) / total : 0;
    antes += std::fabs(f.valor);
    s->setLabel(marca(f.despesa, f.valor, meio, s->labelFont()));
    s->setLabelVisible(true);
    s->setLabelArmLengthFactor(kBraco);
    s->setLabelColor(Qt::black);
    s->setBrush(cor);
    s->setBorderColor(Qt::black);
    s->setBorderWidth(1);
  }
  chart()->update();
}

void renderExpenseChartPng(const QString& title, store::Table& despCons, const QString& pngFile, QSize size) {
  const bool wasOpen = despCons.active();
  if (!wasOpen) despCons.open();
  const std::vector<FatiaDespesa> fatias = leDespCons(despCons);
  if (!wasOpen) despCons.close();

  ExpenseChartView view;
  view.resize(size);
  view.mostra(title, fatias);
  const QPixmap pix = view.grab();
  if (pix.isNull() || !pix.save(pngFile, "PNG"))
    throw std::runtime_error(QString("Não foi possível gravar o arquivo %1").arg(pngFile).toStdString());
}

}  // namespace app
