#include <QChart>
#include <QImage>
#include <QPieSeries>
#include <QPieSlice>

#include "app/ChartRender.h"
#include "app/ExpenseChartView.h"
#include "app/WindowFixture.h"

namespace {

using Rows = std::vector<std::pair<QString, double>>;

// What the chart builders leave behind: DespCons filled, then open on ValorDesp.
void preencheDespCons(store::Table& t, const Rows& rows) {
  t.setIndexName("");
  t.emptyTable();
  t.open();
  for (const auto& [despesa, valor] : rows) {
    t.append();
    t.setAsString("Despesa", despesa);
    t.setAsFloat("Valor", valor);
    t.post();
  }
  t.close();
  t.setIndexName("ValorDesp");
  t.open();
}

QStringList rotulos(const QPieSeries* s) {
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
  for (const auto& [v, text] : cases) EXPECT_EQ(app::formataValorInteiro(v), text) << v;
}

TEST_F(WindowFixture, ChartShowsDespConsInIndexOrderAndClosesWithFecharGrafico) {
  marcador();
  abreJanela();
  form->dispatch().set(31, [](reports::ReportContext& c) {
    preencheDespCons(c.tables.DespCons, {{"Luz", 180.4}, {"Aluguel", 3600.5}, {"ALUGUEL", 25}});
    c.chart->showChart("Resumo das Despesas", c.tables.DespCons);
  });
  clica("BitBtn14");
  digita("DBEditDataInicial", "010324");
  digita("DBEditDataFinal", "310324");
  clica("BitBtn10");
  EXPECT_TRUE(sink.errors.isEmpty());

  app::ExpenseChartView* chart = form->chartView();
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
  EXPECT_FALSE(chart->isEnabled());  // takes no mouse or keyboard input
  EXPECT_EQ(chart->geometry(), QRect(2, 1, 628, 410));
  EXPECT_EQ(chart->titulo(), "Resumo das Despesas");
  EXPECT_EQ(rotulos(chart->series()), (QStringList{"ALUGUEL 25", "Luz 180", "Aluguel 3.601"}));
  for (const QPieSlice* s : chart->series()->slices()) EXPECT_TRUE(s->isLabelVisible());
  EXPECT_FALSE(chart->chart()->legend()->isVisible());
  EXPECT_TRUE(botao("BitBtn12")->isVisible());
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_TRUE(form->tables().DespCons.active());

  // A click where "Despesas por F. Pagto" lies behind the chart reaches nothing.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(200, 70));
  EXPECT_FALSE(widget("PainelPeriodo")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), botao("BitBtn12"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Enter closes the chart
  EXPECT_FALSE(chart->isVisible());
  EXPECT_FALSE(botao("BitBtn12")->isVisible());
  EXPECT_FALSE(form->tables().DespCons.active());
  ASSERT_EQ(calls.size(), 0u);

  // A second chart holds only its own rows; an empty one shows its title and no slices.
  form->dispatch().set(91, [](reports::ReportContext& c) {
    preencheDespCons(c.tables.DespCons, {});
    c.chart->showChart("Resumo das Contas a Pagar", c.tables.DespCons);
  });
  clica("BitBtn8");
  EXPECT_EQ(form->tables().DespCons.indexName(), "");  // the button selects the primary index
  clica("BitBtn10");
  EXPECT_TRUE(chart->isVisible());
  EXPECT_EQ(chart->titulo(), "Resumo das Contas a Pagar");
  EXPECT_EQ(chart->series()->count(), 0);
  EXPECT_TRUE(botao("BitBtn12")->isVisible());
}

TEST_F(WindowFixture, ChartRendersToAPicture) {
  store::Table despCons(*engine, "DespCons");
  despCons.setDatabaseName(data::kAliasDados);
  despCons.setTableName("DespCons.db");
  preencheDespCons(despCons, {{"Aluguel", 3000}, {"Luz", 1000}});
  const QString png = dir.filePath("grafico.png");
  app::renderExpenseChartPng("Resumo das Despesas", despCons, png);
  QImage img(png);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(628, 410));
  // The gradient runs from white at the top to blue at the bottom.
  const QColor top = img.pixelColor(2, 2);
  EXPECT_GT(top.red(), 245);
  EXPECT_GT(top.green(), 245);
  const QColor bottom = img.pixelColor(2, 407);
  EXPECT_LT(bottom.red(), 20);
  EXPECT_GT(bottom.blue(), 170);
  EXPECT_TRUE(despCons.active());  // left as it was found

  EXPECT_THROW(app::renderExpenseChartPng("x", despCons, dir.filePath("nao/existe/grafico.png")), std::runtime_error);
}

TEST(ExpenseChart, ALongDescriptionGivesWayToTheValue) {
  // 50 characters, the longest a payable's description holds: beside the pie it runs out of the chart.
  const QString longa = "Manutenção do ar-condicionado da loja e do depósit";
  ASSERT_EQ(longa.size(), 50);
  app::ExpenseChartView view;
  view.resize(628, 410);
  view.mostra("Resumo das Despesas", {{"Luz", 180000.4}, {longa, 229646.2}});
  const QStringList marks = rotulos(view.series());
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[0], "Luz 180.000");
  EXPECT_TRUE(marks[1].endsWith(" 229.646")) << marks[1].toStdString();
  EXPECT_TRUE(marks[1].startsWith("Manutenção")) << marks[1].toStdString();
  // The whole mark fits between the pie's left edge and the chart's.
  const QFontMetrics fm(view.series()->slices()[1]->labelFont());
  EXPECT_LT(fm.horizontalAdvance(marks[1]), 628 / 2 - 100);
}
