/*
 * Renders the expense chart off screen and saves it as a one-image PNG or a paged PDF report. Both
 * paths lay out a chart view that is never shown, paint it onto their own device and write through
 * a QSaveFile, which replaces the target only on commit. Any failure throws before that, so an
 * existing file keeps its content.
 */
#include "render/ChartRender.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QSaveFile>
#include <cmath>
#include <stdexcept>

#include "os/MessageText.h"
#include "os/QtFile.h"
#include "render/ExpenseChartView.h"
#include "runner/ReportModel.h"

namespace render {

namespace {

// Called while `f` is uncommitted: unwinding destroys it, and QSaveFile then discards what was
// written.
[[noreturn]] void cannotWrite(const QSaveFile& f) {
  throw std::runtime_error(os::cannotWrite(f.fileName(), os::failureReason(f)).toStdString());
}

void shutDown(QSaveFile& f) {
  if (!os::commitWhole(f)) cannotWrite(f);
}

}  // namespace

void renderExpenseChartPng(const QString& title, const std::vector<ExpenseSlice>& slices, const QString& pngFile,
                           const QString& period, QSize size) {
  ExpenseChartView view;
  // Size comes before data: showExpenses turns the pie according to how many marks fit the view's
  // present height.
  view.resize(size);
  view.showExpenses(title, slices, period);
  // The window's chart drawn three times finer: some 16 × 10 cm at 300 dpi,
  // sharp on paper, with every mark where the window puts it.
  constexpr int kScale = 3;
  QImage pix(size * kScale, QImage::Format_ARGB32_Premultiplied);
  // Lets the view paint in its own units: 628 × 410 of them fill 1884 × 1230 pixels.
  pix.setDevicePixelRatio(kScale);
  pix.fill(Qt::white);
  // QWidget's render (QGraphicsView's own draws the scene alone).
  static_cast<QWidget&>(view).render(&pix);
  pix.setDevicePixelRatio(1);
  // PNG stores density per metre: 300 / 0.0254 rounds to 11811.
  const int dpm = int(std::lround(300 / 0.0254));
  pix.setDotsPerMeterX(dpm);
  pix.setDotsPerMeterY(dpm);
  QSaveFile f(pngFile);
  // The null test comes first, so an image that could not be allocated never opens the file.
  if (pix.isNull() || !f.open(QIODevice::WriteOnly) || !pix.save(&f, "PNG")) cannotWrite(f);
  shutDown(f);
}

void renderExpenseChartPdf(const QString& title, const QString& period, const std::vector<ExpenseSlice>& slices,
                           const QString& pdfFile) {
  ExpenseChartView view;
  view.resize(628, 410);
  // No period is passed, because the page prints it under the title.
  view.showExpenses(title, slices);

  QSaveFile f(pdfFile);
  if (!f.open(QIODevice::WriteOnly)) cannotWrite(f);
  {
    // The writer and painter live in this block so that both are gone before the file is
    // committed.
    QPdfWriter pdf(&f);
    // Set before anything is measured: page sizes, font metrics and row heights below are all in
    // these 300 dpi units.
    pdf.setResolution(300);
    pdf.setTitle(title);
    pdf.setCreator("relcp");
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                  QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&pdf)) cannotWrite(f);
    const QRectF page(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));

    QFont titleFont("Arial");
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    QFont normal("Arial");
    normal.setPointSizeF(10);
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetricsF fmN(normal, &pdf);
    const double lineH = fmN.height() * 1.35;
    const QString printedAt = QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm");

    // Pages: the first holds the heading, the chart and as many rows as fit;
    // the others only rows. The total comes after the last row.
    const double heading = QFontMetricsF(titleFont, &pdf).height() * 1.4 + lineH * 1.5;
    const double chartHeight = page.width() * 410.0 / 628.0;
    const double footer = lineH * 1.5;
    const int rows = int(slices.size()) + 1;  // rows and the total
    // The two lines taken off are the gap under the chart and the column heads. Zero is allowed:
    // all rows then start on page two.
    const int onFirst =
        std::max(0, int((page.height() - heading - chartHeight - lineH * 2 - footer) / lineH) - 1);
    // At least one row, or the page count below would never end.
    const int onOthers = std::max(1, int((page.height() - footer) / lineH) - 1);
    int pages = 1;
    // Counted ahead because the first footer already names the last page. With 20 rows on the
    // first page, 40 on others and 70 in all, left runs 50, 10, -30: three pages.
    for (int left = rows - onFirst; left > 0; left -= onOthers) ++pages;

    const double valueColumn = page.width() * 0.72;
    auto columnHeads = [&](double y) {
      p.setFont(bold);
      p.drawText(QRectF(0, y, valueColumn, lineH), Qt::AlignVCenter | Qt::AlignLeft, "Despesa");
      p.drawText(QRectF(valueColumn, y, page.width() - valueColumn, lineH), Qt::AlignVCenter | Qt::AlignRight, "Valor");
      p.drawLine(QPointF(0, y + lineH), QPointF(page.width(), y + lineH));
      p.setFont(normal);
      return y + lineH;
    };
    auto pageFooter = [&](int n) {
      p.setFont(normal);
      const QRectF r(0, page.height() - lineH, page.width(), lineH);
      p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, "Impresso em " + printedAt);
      p.drawText(r, Qt::AlignVCenter | Qt::AlignRight, QString("Página %1 de %2").arg(n).arg(pages));
    };

    p.setFont(titleFont);
    double y = 0;
    p.drawText(QRectF(0, y, page.width(), heading - lineH * 1.5), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += heading - lineH * 1.5;
    p.setFont(normal);
    p.drawText(QRectF(0, y, page.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, period);
    y += lineH * 1.5;
    // Drawn as the window paints it, scaled to the page's width: vectors and text, not a picture.
    p.save();
    p.translate(0, y);
    p.scale(page.width() / view.width(), chartHeight / view.height());
    view.QWidget::render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
    y += chartHeight + lineH;
    y = columnHeads(y);

    int pageNo = 1;
    int onPage = 0;
    double total = 0;
    for (int i = 0; i < rows; ++i) {
      // Tested before a row is drawn, so a page is added only when a row needs it, matching the
      // count above.
      if (onPage >= (pageNo == 1 ? onFirst : onOthers)) {
        pageFooter(pageNo);
        pdf.newPage();
        ++pageNo;
        onPage = 0;
        y = columnHeads(0);
      }
      QString name, value;
      if (i < int(slices.size())) {
        name = slices[size_t(i)].despesa;
        value = runner::formatMoney(slices[size_t(i)].valor);
        // Signed, unlike the pie's shares: 100 and -20 total 80 here, but the slices divide 120.
        total += slices[size_t(i)].valor;
        p.setFont(normal);
      } else {
        name = QString("Total (%1 %2)").arg(slices.size()).arg(slices.size() == 1 ? "despesa" : "despesas");
        value = runner::formatMoney(total);
        p.setFont(bold);
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
      }
      p.drawText(QRectF(0, y, valueColumn - lineH, lineH), Qt::AlignVCenter | Qt::AlignLeft,
                 fmN.elidedText(name, Qt::ElideRight, valueColumn - lineH));
      p.drawText(QRectF(valueColumn, y, page.width() - valueColumn, lineH), Qt::AlignVCenter | Qt::AlignRight, value);
      y += lineH;
      ++onPage;
    }
    // The loop foots only the pages it leaves; the last is still open.
    pageFooter(pageNo);
    if (!p.end()) cannotWrite(f);
  }
  shutDown(f);
}

}  // namespace render
