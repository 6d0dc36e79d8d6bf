// DBChart1: the expense pie over DespCons, one slice per row in the order the
// table delivers them, each marked with its label and value ("#,##0"). The
// view takes no mouse or keyboard input. The same chart is drawn to a PNG.
#pragma once

#include <QChartView>
#include <QString>
#include <vector>

class QChart;
class QPieSeries;
namespace store { class Table; }

namespace app {

struct FatiaDespesa {
  QString despesa;
  double valor = 0;
};

// The rows of DespCons from its first to its end, in the table's order;
// the table is left on its first row. Engine errors propagate.
std::vector<FatiaDespesa> leDespCons(store::Table& despCons);

// "#,##0": whole units, halves away from zero, "." between thousands.
QString formataValorInteiro(double valor);

class ExpenseChartView : public QChartView {
  Q_OBJECT
 public:
  explicit ExpenseChartView(QWidget* parent = nullptr);

  // Replaces the title lines and the slices.
  void mostra(const QString& titulo, const std::vector<FatiaDespesa>& fatias);

  QPieSeries* series() const { return series_; }  // Series2
  QString titulo() const;

 private:
  ExpenseChartView(QPieSeries* series, QWidget* parent);
  QString marca(const QString& despesa, double valor, double meio, const QFont& fonte) const;
  QPieSeries* series_;
};

}  // namespace app
