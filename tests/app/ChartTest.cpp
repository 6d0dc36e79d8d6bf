#include <QChart>
#include <QFontMetricsF>
#include <QImage>
#include <QPieSeries>
#include <QPieSlice>
#include <cmath>

#include "calendar/Calendar.h"
#include "render/ChartRender.h"
#include "render/ExpenseChartView.h"
#include "app/WindowFixture.h"
#include "demo/DemoSuite.h"
#include "reports/Catalog.h"

namespace {

using Rows = std::vector<std::pair<QString, double>>;

// What the chart builders leave behind: DespCons filled, then open on ValorDesp.
void fillDespCons(store::Table& t, const Rows& rows) {
  t.setIndexName("");
  t.emptyTable();
  t.open();
  for (const auto& [expense, value] : rows) {
    t.append();
    t.setAsString("Despesa", expense);
    t.setAsFloat("Valor", value);
    t.post();
  }
  t.close();
  t.setIndexName("ValorDesp");
  t.open();
}

QStringList sliceLabels(const QPieSeries* s) {
  QStringList out;
  for (const QPieSlice* slice : s->slices()) out << slice->label();
  return out;
}

}  // namespace

TEST(ExpenseChart, ValuesAreWholeUnitsWithBrazilianGrouping) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},          {0.49, "0"},         {0.5, "1"},        {999.49, "999"},
      {1234.5, "1.235"}, {1234567.4, "1.234.567"}, {-1500.5, "-1.501"}, {12.99, "13"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(render::formatWholeValue(v), text) << v;
}

TEST_F(WindowFixture, ChartShowsDespConsInIndexOrderAndClosesWithFecharGrafico) {
  putNoLoginMarker();
  openWindow();
  form->dispatch().set(31, [](reports::ReportContext& c) {
    fillDespCons(c.tables.DespCons, {{"Luz", 180.4}, {"Aluguel", 3600.5}, {"ALUGUEL", 25}});
    c.chart->showChart("Resumo das Despesas", c.tables.DespCons);
  });
  click("BitBtn14");
  typeInto("DBEditDataInicial", "010324");
  typeInto("DBEditDataFinal", "310324");
  click("BitBtn10");
  EXPECT_TRUE(sink.errors.isEmpty());

  render::ExpenseChartView* chart = form->chartView();
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
  EXPECT_FALSE(chart->isEnabled());  // takes no mouse or keyboard input
  EXPECT_EQ(chart->geometry(), QRect(2, 1, 628, 410));
  EXPECT_EQ(chart->title(), "Resumo das Despesas");
  EXPECT_EQ(chart->period(), "01/03/24 a 31/03/24");  // beside the title
  // Each mark with its value and share of the whole.
  EXPECT_EQ(sliceLabels(chart->series()), (QStringList{"ALUGUEL 25 (0,7%)", "Luz 180 (5%)", "Aluguel 3.601 (95%)"}));
  EXPECT_EQ(chart->labels().size(), 3u);  // each slice has its mark
  EXPECT_FALSE(chart->chart()->legend()->isVisible());
  EXPECT_TRUE(button("BitBtn12")->isVisible());
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_TRUE(form->tables().DespCons.active());

  // A click where "Despesas por F. Pagto" lies behind the chart reaches nothing.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(200, 70));
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), button("BitBtn12"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Enter closes the chart
  EXPECT_FALSE(chart->isVisible());
  EXPECT_FALSE(button("BitBtn12")->isVisible());
  EXPECT_FALSE(form->tables().DespCons.active());
  ASSERT_EQ(calls.size(), 0u);

  // A second chart holds only its own rows; an empty one shows its title and no slices.
  form->dispatch().set(91, [](reports::ReportContext& c) {
    fillDespCons(c.tables.DespCons, {});
    c.chart->showChart("Resumo das Contas a Pagar", c.tables.DespCons);
  });
  click("BitBtn8");
  EXPECT_EQ(form->tables().DespCons.indexName(), "");  // the button selects the primary index
  click("BitBtn10");
  EXPECT_TRUE(chart->isVisible());
  EXPECT_EQ(chart->title(), "Resumo das Contas a Pagar");
  EXPECT_EQ(chart->series()->count(), 0);
  EXPECT_TRUE(chart->isEmpty());
  EXPECT_TRUE(button("BitBtn12")->isVisible());
}

TEST_F(WindowFixture, ChartRendersToAPicture) {
  store::Table despCons(*engine, "DespCons");
  despCons.setDatabaseName(data::kAliasDados);
  despCons.setTableName("DespCons.db");
  fillDespCons(despCons, {{"Aluguel", 3000}, {"Luz", 1000}});
  const QString png = dir.filePath("grafico.png");
  render::renderExpenseChartPng("Resumo das Despesas", reports::readDespCons(despCons), png);
  QImage img(png);
  ASSERT_FALSE(img.isNull());
  // The window's 628 × 410 chart, three times finer for paper.
  EXPECT_EQ(img.size(), QSize(3 * 628, 3 * 410));
  // The title's dark band, then the gradient from white below it to blue at the bottom.
  const QColor band = img.pixelColor(6, 6);
  EXPECT_LT(band.red() + band.green(), 200);
  const QColor top = img.pixelColor(6, 3 * 26);
  EXPECT_GT(top.red(), 230);
  EXPECT_GT(top.green(), 230);
  const QColor bottom = img.pixelColor(6, 3 * 407);
  EXPECT_LT(bottom.red(), 20);
  EXPECT_GT(bottom.blue(), 170);
  EXPECT_TRUE(despCons.active());  // left as it was found

  EXPECT_THROW(render::renderExpenseChartPng("x", reports::readDespCons(despCons), dir.filePath("nao/existe/grafico.png")),
               std::runtime_error);
}

// A table found closed is closed again, also when its read fails (here a
// table without the expense fields).
TEST_F(WindowFixture, DespConsReadLeavesAClosedTableClosed) {
  store::Table despCons(*engine, "DespCons");
  despCons.setDatabaseName(data::kAliasDados);
  despCons.setTableName("DespCons.db");
  fillDespCons(despCons, {{"Aluguel", 3000}, {"Luz", 1000}});
  despCons.close();
  EXPECT_EQ(reports::readDespCons(despCons).size(), 2u);
  EXPECT_FALSE(despCons.active());

  emptyPeriod();
  store::Table period(*engine, "Periodo");
  period.setDatabaseName("c:\\zeduziri\\dados");
  period.setTableName("Periodo.DB");
  EXPECT_THROW(reports::readDespCons(period), std::exception);
  EXPECT_FALSE(period.active());
}

TEST(ExpenseChart, ALongDescriptionGivesWayToTheValue) {
  // 50 characters, the longest a payable's description holds: beside the pie it runs out of the chart.
  const QString longText = "Manutenção do ar-condicionado da loja e do depósit";
  ASSERT_EQ(longText.size(), 50);
  render::ExpenseChartView view;
  view.resize(628, 410);
  view.showExpenses("Resumo das Despesas", {{"Luz", 180000.4}, {longText, 229646.2}});
  const QStringList marks = sliceLabels(view.series());
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[0], "Luz 180.000 (44%)");
  EXPECT_TRUE(marks[1].endsWith(" 229.646 (56%)")) << marks[1].toStdString();
  EXPECT_TRUE(marks[1].startsWith("Manutenção")) << marks[1].toStdString();
  // The whole mark fits inside the chart, beside the pie.
  const std::vector<render::SliceLabel> ms = view.labels();
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[1].text, marks[1]);
  EXPECT_TRUE(QRectF(view.rect()).contains(ms[1].box));
  EXPECT_FALSE(ms[1].box.intersects(view.pieRect()));
}

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(QColor c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(QColor a, QColor b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every pair of mark boxes is apart; every box lies inside the view and off the pie.
void expectMarksApart(const render::ExpenseChartView& view) {
  const std::vector<render::SliceLabel> ms = view.labels();
  const QRectF pie = view.pieRect();
  const QPointF c = pie.center();
  const double radius = pie.width() / 2;
  for (size_t i = 0; i < ms.size(); ++i) {
    SCOPED_TRACE(ms[i].text.toStdString());
    EXPECT_TRUE(QRectF(view.rect()).contains(ms[i].box));
    const QRectF& b = ms[i].box;
    const double nx = std::clamp(c.x(), b.left(), b.right()), ny = std::clamp(c.y(), b.top(), b.bottom());
    EXPECT_GT(std::hypot(nx - c.x(), ny - c.y()), radius);  // the box's nearest point lies outside the pie
    for (size_t j = i + 1; j < ms.size(); ++j)
      EXPECT_TRUE(ms[i].box.intersected(ms[j].box).isEmpty()) << ms[j].text.toStdString();
  }
}

struct ChartCapture : reports::ExpenseChart {
  void showChart(const QString&, store::Table& despCons) override { slices = render::readDespCons(despCons); }
  std::vector<render::ExpenseSlice> slices;
};

}  // namespace

// The demo suite's month with the most expenses: every mark placed, none on
// another, none on the pie, and the title readable on its band.
TEST(ExpenseChart, BusiestMonthOfTheDemoHasReadableTitleAndMarksApart) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  store::Engine engine(dir.path());
  data::registerIndexes(engine);
  demo::DemoOptions o;
  o.today = QDate(2026, 12, 16);
  demo::makeDemoSuite(engine, o);
  data::Form1Tables tables(engine);
  os::FixedClock clock{QDateTime(o.today, QTime(10, 0))};
  testutil::RecordingSink sink;
  runner::TReport report;
  ChartCapture chart;

  std::vector<render::ExpenseSlice> larger;
  QDate busiestMonth;
  for (QDate m(2024, 12, 1); m <= QDate(2028, 12, 1); m = m.addMonths(1)) {
    reports::ReportContext ctx{engine, tables, clock, sink, report, &chart};
    ctx.reportCode = 31;
    ctx.periodStart = calendar::dayNumber(m);
    ctx.periodEnd = calendar::dayNumber(m.addMonths(1).addDays(-1));
    chart.slices.clear();
    reports::builderFor(31)(ctx);
    tables.DespCons.close();
    if (chart.slices.size() > larger.size()) {
      larger = chart.slices;
      busiestMonth = m;
    }
  }
  SCOPED_TRACE(busiestMonth.toString("MM/yyyy").toStdString());
  ASSERT_GE(larger.size(), 12u);  // a month where marks used to pile up

  render::ExpenseChartView view;
  view.resize(628, 410);
  view.showExpenses("Resumo das Despesas", larger);
  EXPECT_EQ(view.labels().size(), larger.size());  // room for every mark
  expectMarksApart(view);

  // The background behind the title: the same chart drawn without it.
  const QImage withTitle = view.grab().toImage();
  const QRect r = view.titleRect().toAlignedRect();
  ASSERT_FALSE(r.isEmpty());
  view.showExpenses("", larger);
  const QImage background = view.grab().toImage();
  double worst = 100;
  int titlePixels = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      worst = std::min(worst, contrast(Qt::white, background.pixelColor(x, y)));
      if (withTitle.pixelColor(x, y) != background.pixelColor(x, y)) ++titlePixels;
    }
  EXPECT_GE(worst, 4.5);
  EXPECT_GT(titlePixels, 50);  // the title is drawn there
  const QFont f = render::ExpenseChartView::titleFont();
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.family(), "Arial");
  // Below the band the gradient still starts white.
  const QColor belowBand = background.pixelColor(2, int(view.titleBand().bottom()) + 3);
  EXPECT_GT(belowBand.red(), 235);
}

namespace {

// Down each column the marks keep the slices' order (clockwise on the right,
// the other way on the left), so that their arms do not cross; a column's
// boxes never overlap nor leave the area.
void expectColumnsInOrder(const std::vector<render::SlicePlace>& slices, const std::vector<render::SliceLabel>& ms,
                    QPointF centre, QRectF area) {
  for (int side = 0; side < 2; ++side) {
    std::vector<std::pair<double, double>> column;  // the box's top, the slice's angle as met from the top
    for (const render::SliceLabel& m : ms) {
      if ((m.box.center().x() > centre.x()) != (side == 0)) continue;
      const double g = std::fmod(slices[size_t(m.slice)].middle + 360, 360.0);
      column.push_back({m.box.top(), side == 0 ? (g >= 270 ? g - 360 : g) : (g <= 90 ? -g : 360 - g)});
    }
    std::sort(column.begin(), column.end());
    for (size_t i = 0; i + 1 < column.size(); ++i) EXPECT_LE(column[i].second, column[i + 1].second) << side << " " << i;
  }
  for (size_t i = 0; i < ms.size(); ++i) {
    EXPECT_TRUE(area.contains(ms[i].box)) << i;
    for (size_t j = i + 1; j < ms.size(); ++j) EXPECT_TRUE(ms[i].box.intersected(ms[j].box).isEmpty());
  }
}

int onRight(const std::vector<render::SliceLabel>& ms, QPointF centre) {
  return int(std::count_if(ms.begin(), ms.end(), [&](const render::SliceLabel& m) { return m.box.center().x() > centre.x(); }));
}

}  // namespace

// Small slices lie side by side, all in one half of the pie: the column of
// that half gives the other one the marks nearest the top and bottom, so
// that every slice a column has room for is marked, both columns used. Past
// the room of both, the largest slices keep their marks.
TEST(ExpenseChart, MarksFillBothColumnsBeforeAnyIsLeftOut) {
  const QRectF area(0, 24, 628, 386);
  const QPointF centre(314, 217);
  const QFont font = render::ExpenseChartView::labelFont();
  const int perColumn = int((area.height() + 2) / (std::ceil(QFontMetricsF(font).height()) + 4));
  struct Case {
    const char* what;
    int smallCount;      // small slices side by side on the right, from 20° down
    bool largeOnLeft;  // one large slice on the left
    int marked;      // marks expected
  };
  const Case cases[] = {
      {"40 expenses, 39 on the right", 39, true, 40},
      {"a column's worth on the right: nothing moves", perColumn - 1, true, perColumn},
      {"more than both columns hold", 60, true, 2 * perColumn},
      {"all on the right, none on the left", 30, false, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<render::SlicePlace> slices;
    for (int i = 0; i < c.smallCount; ++i)
      slices.push_back({QString("Despesa %1").arg(i), double(1 + i), 20 + i * 140.0 / c.smallCount});
    if (c.largeOnLeft) slices.push_back({"Grande", 50000, 250});
    const std::vector<render::SliceLabel> ms = render::placeLabels(slices, centre, 110, area, font);
    EXPECT_EQ(int(ms.size()), c.marked);
    EXPECT_LE(onRight(ms, centre), perColumn);
    EXPECT_LE(int(ms.size()) - onRight(ms, centre), perColumn);
    if (int(slices.size()) > perColumn) {
      EXPECT_GT(int(ms.size()) - onRight(ms, centre), 1) << "the left column used";
    }
    expectColumnsInOrder(slices, ms, centre, area);
    // Left out, if any: never larger than one kept.
    std::vector<bool> hasMark(slices.size(), false);
    for (const render::SliceLabel& m : ms) hasMark[size_t(m.slice)] = true;
    for (size_t i = 0; i < slices.size(); ++i)
      for (size_t j = 0; j < slices.size(); ++j)
        if (hasMark[i] && !hasMark[j]) {
          EXPECT_GT(slices[i].value, slices[j].value) << i << " " << j;
        }
  }
}

// Forty expenses, 36 of them small, in the chart's own window size: every
// slice marked, both columns used, no mark on another or on the pie.
TEST(ExpenseChart, FortyExpensesAreAllMarkedOnBothSides) {
  std::vector<render::ExpenseSlice> slices;
  for (int i = 0; i < 36; ++i) slices.push_back({QString("Despesa %1").arg(i), 80.0 + i * 7});
  for (double v : {9000.0, 12000.0, 15000.0, 18000.0}) slices.push_back({QString("Grande %1").arg(v), v});
  render::ExpenseChartView view;
  view.resize(628, 410);
  view.showExpenses("Resumo das Despesas", slices);
  const std::vector<render::SliceLabel> ms = view.labels();
  EXPECT_EQ(ms.size(), slices.size());
  const int rightCount = onRight(ms, view.pieRect().center());
  EXPECT_GE(rightCount, 10);
  EXPECT_GE(int(ms.size()) - rightCount, 10);
  expectMarksApart(view);
}

TEST(ExpenseChart, AnEmptyPeriodShowsItsTitleAndTheNotice) {
  render::ExpenseChartView view;
  view.resize(628, 410);
  view.showExpenses("Resumo das Contas a Pagar", {});
  EXPECT_TRUE(view.isEmpty());
  EXPECT_TRUE(view.labels().empty());
  const QImage img = view.grab().toImage();
  // The notice's pale box sits in the middle of the plot, where the gradient would be blue-grey.
  const QPointF middle(314, 24 + (410 - 24) / 2.0);
  QFont f("Arial");
  f.setPixelSize(13);
  f.setBold(true);
  const double w = QFontMetricsF(f).horizontalAdvance("Nenhuma despesa no período");
  EXPECT_EQ(img.pixelColor(int(middle.x() - w / 2 - 5), int(middle.y())), QColor(255, 255, 225));
  // The pie is where pizza() says: one slice fills it.
  view.showExpenses("Resumo", {{"Aluguel", 1000}});
  const QImage oneSlice = view.grab().toImage();
  const QRectF p = view.pieRect();
  QVector<bool> noneTaken;
  const QColor colour = render::expenseColour("Aluguel", noneTaken);  // the expense's own colour
  EXPECT_EQ(oneSlice.pixelColor(p.center().toPoint()), colour);
  EXPECT_EQ(oneSlice.pixelColor(QPoint(int(p.right()) - 4, int(p.center().y()))), colour);
  EXPECT_NE(oneSlice.pixelColor(QPoint(int(p.right()) + 4, int(p.center().y()))), colour);
  // A slice that is the whole pie has no radius drawn across it.
  for (int dx = 2; dx < p.width() / 2 - 2; dx += 3)
    EXPECT_EQ(oneSlice.pixelColor(QPoint(int(p.center().x()), int(p.center().y() - dx))), colour) << dx;
}
