#include "app/ExpenseChartView.h"

#include <QChart>
#include <QFont>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLinearGradient>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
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
// One colour per slice, in turn, as the classic chart palette gives them.
const QColor kCores[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                         QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
                         QColor(0, 0, 128),   QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
                         QColor(128, 0, 128), QColor(192, 192, 192), QColor(0, 255, 255), QColor(0, 0, 0)};
}  // namespace

void ExpenseChartView::mostra(const QString& titulo, const std::vector<FatiaDespesa>& fatias) {
  chart()->setTitle(titulo);
  series_->clear();
  for (const FatiaDespesa& f : fatias) {
    auto* s = new QPieSlice(f.despesa + " " + formataValorInteiro(f.valor), f.valor);
    s->setLabelVisible(true);
    s->setLabelArmLengthFactor(0.08);
    s->setLabelColor(Qt::black);
    s->setBrush(kCores[series_->count() % std::size(kCores)]);
    s->setBorderColor(Qt::black);
    s->setBorderWidth(1);
    series_->append(s);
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
