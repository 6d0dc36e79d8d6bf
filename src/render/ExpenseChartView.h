// DBChart1: the expense pie over DespCons, one slice per row in the order the
// table delivers them, each marked with its label, value ("#,##0") and share
// of the whole; the period beside the title. The
// view takes no mouse or keyboard input. The same chart is drawn to a PNG and
// into a PDF.
//
// The title sits on a dark band across the top of the gradient, so that its
// white letters read whatever the gradient's colours. The marks are laid out
// by this view, not by the chart library, which piles the marks of small
// neighbouring slices onto each other: see placeLabels.
#pragma once

#include <QChartView>
#include <QColor>
#include <QVector>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "reports/DespConsRows.h"

class QChart;
class QPieSeries;
namespace render {

using reports::ExpenseSlice;
using reports::readDespCons;

// "#,##0": whole units, halves away from zero, "." between thousands.
QString formatWholeValue(double value);

// A mark's value: "#,##0" and the slice's share of `total`, "4.500 (35%)";
// under one percent with a tenth, "(0,4%)".
QString labelValue(double value, double total);

// The slice colour of an expense: the same for the same name in every chart,
// unless another expense of the chart took it first (`taken`, one flag per
// colour of the palette, marks those taken).
QColor expenseColour(const QString& expense, QVector<bool>& taken);

// One slice's mark as laid out: the box with its text, and the arm from the
// slice's edge (anchor) out through the elbow to the box.
struct SliceLabel {
  int slice = -1;  // index of the slice
  QString text;
  QRectF box;
  QPointF anchor, elbow, tip;
};

// Where one slice lies: its middle as an angle in degrees from twelve o'clock,
// clockwise, and its value (which decides who keeps a mark when room runs out).
struct SlicePlace {
  QString expense;
  double value = 0;
  double middle = 0;
};

// Lays the marks out around the pie centred at `centre` with radius `radius`,
// inside `area`: the marks of the right half in a column beside the pie's
// right edge, those of the left half beside its left edge, each as near the
// height of its slice as the others let it be and in the slices' order, so
// that arms do not cross. No two boxes overlap and none leaves `area` or
// covers the pie. A side with more marks than room gives the other side,
// while it has room, the marks of the slices nearest the top and bottom of
// the pie; when both columns are full, the smallest slices lose theirs. A
// long description is shortened, the value always shows. The result is in
// slice order, without the marks left out.
std::vector<SliceLabel> placeLabels(const std::vector<SlicePlace>& slices, QPointF centre, double radius, QRectF area,
                                const QFont& font);

class ExpenseChartView : public QChartView {
  Q_OBJECT
 public:
  explicit ExpenseChartView(QWidget* parent = nullptr);

  // Replaces the title, the slices and the period shown beside the title
  // ("01/12/26 a 31/12/26"; none when empty).
  void showExpenses(const QString& title, const std::vector<ExpenseSlice>& slices, const QString& period = {});

  QPieSeries* series() const { return series_; }  // Series2; each slice's label is its mark's text
  QString title() const { return title_; }
  QString period() const { return period_; }

  // What the view draws at its present size, in its own coordinates.
  std::vector<SliceLabel> labels() const;
  QRectF titleBand() const;  // the dark band
  QRectF titleRect() const;  // the title's letters
  QRectF pieRect() const;    // the pie's bounding square
  bool isEmpty() const;      // no expense: the empty-period notice shows

  static QFont titleFont();
  static QFont labelFont();

 protected:
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  ExpenseChartView(QPieSeries* series, QWidget* parent);
  void labelSlices();
  QRectF labelArea() const;

  QPieSeries* series_;
  QString title_;
  QString period_;
  std::vector<ExpenseSlice> slices_;
  double startAngle_ = 0;  // where the first slice starts, degrees from twelve o'clock
};

}  // namespace render
