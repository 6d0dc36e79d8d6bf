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

[[noreturn]] void cannotWrite(const QSaveFile& f) {
  throw std::runtime_error(os::cannotWrite(f.fileName(), os::failureReason(f)).toStdString());
}

void shutDown(QSaveFile& f) {
  if (!os::commitWhole(f)) cannotWrite(f);
}

}  // namespace

void renderExpenseChartPng(const QString& title, const std::vector<ExpenseSlice>& fatias, const QString& pngFile,
                           const QString& periodo, QSize size) {
  ExpenseChartView view;
  view.resize(size);
  view.mostra(title, fatias, periodo);
  // The window's chart drawn three times finer: some 16 × 10 cm at 300 dpi,
  // sharp on paper, with every mark where the window puts it.
  constexpr int kEscala = 3;
  QImage pix(size * kEscala, QImage::Format_ARGB32_Premultiplied);
  pix.setDevicePixelRatio(kEscala);
  pix.fill(Qt::white);
  // QWidget's render (QGraphicsView's own draws the scene alone).
  static_cast<QWidget&>(view).render(&pix);
  pix.setDevicePixelRatio(1);
  const int dpm = int(std::lround(300 / 0.0254));
  pix.setDotsPerMeterX(dpm);
  pix.setDotsPerMeterY(dpm);
  QSaveFile f(pngFile);
  if (pix.isNull() || !f.open(QIODevice::WriteOnly) || !pix.save(&f, "PNG")) cannotWrite(f);
  shutDown(f);
}

void renderExpenseChartPdf(const QString& title, const QString& periodo, const std::vector<ExpenseSlice>& fatias,
                           const QString& pdfFile) {
  ExpenseChartView view;
  view.resize(628, 410);
  view.mostra(title, fatias);

  QSaveFile f(pdfFile);
  if (!f.open(QIODevice::WriteOnly)) cannotWrite(f);
  {
    QPdfWriter pdf(&f);
    pdf.setResolution(300);
    pdf.setTitle(title);
    pdf.setCreator("relcp");
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                  QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&pdf)) cannotWrite(f);
    const QRectF pagina(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));

    QFont titulo("Arial");
    titulo.setPointSizeF(14);
    titulo.setBold(true);
    QFont normal("Arial");
    normal.setPointSizeF(10);
    QFont negrito = normal;
    negrito.setBold(true);
    const QFontMetricsF fmN(normal, &pdf);
    const double linha = fmN.height() * 1.35;
    const QString impresso = QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm");

    // Pages: the first holds the heading, the chart and as many rows as fit;
    // the others only rows. The total comes after the last row.
    const double cabecalho = QFontMetricsF(titulo, &pdf).height() * 1.4 + linha * 1.5;
    const double alturaGrafico = pagina.width() * 410.0 / 628.0;
    const double rodape = linha * 1.5;
    const int linhas = int(fatias.size()) + 1;  // rows and the total
    const int naPrimeira =
        std::max(0, int((pagina.height() - cabecalho - alturaGrafico - linha * 2 - rodape) / linha) - 1);
    const int nasOutras = std::max(1, int((pagina.height() - rodape) / linha) - 1);
    int paginas = 1;
    for (int resto = linhas - naPrimeira; resto > 0; resto -= nasOutras) ++paginas;

    const double colValor = pagina.width() * 0.72;
    auto colunas = [&](double y) {
      p.setFont(negrito);
      p.drawText(QRectF(0, y, colValor, linha), Qt::AlignVCenter | Qt::AlignLeft, "Despesa");
      p.drawText(QRectF(colValor, y, pagina.width() - colValor, linha), Qt::AlignVCenter | Qt::AlignRight, "Valor");
      p.drawLine(QPointF(0, y + linha), QPointF(pagina.width(), y + linha));
      p.setFont(normal);
      return y + linha;
    };
    auto rodapeDaPagina = [&](int n) {
      p.setFont(normal);
      const QRectF r(0, pagina.height() - linha, pagina.width(), linha);
      p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, "Impresso em " + impresso);
      p.drawText(r, Qt::AlignVCenter | Qt::AlignRight, QString("Página %1 de %2").arg(n).arg(paginas));
    };

    p.setFont(titulo);
    double y = 0;
    p.drawText(QRectF(0, y, pagina.width(), cabecalho - linha * 1.5), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += cabecalho - linha * 1.5;
    p.setFont(normal);
    p.drawText(QRectF(0, y, pagina.width(), linha), Qt::AlignLeft | Qt::AlignVCenter, periodo);
    y += linha * 1.5;
    // Drawn as the window paints it, scaled to the page's width: vectors and text, not a picture.
    p.save();
    p.translate(0, y);
    p.scale(pagina.width() / view.width(), alturaGrafico / view.height());
    view.QWidget::render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
    y += alturaGrafico + linha;
    y = colunas(y);

    int pagina_ = 1;
    int naPagina = 0;
    double total = 0;
    for (int i = 0; i < linhas; ++i) {
      if (naPagina >= (pagina_ == 1 ? naPrimeira : nasOutras)) {
        rodapeDaPagina(pagina_);
        pdf.newPage();
        ++pagina_;
        naPagina = 0;
        y = colunas(0);
      }
      QString nome, valor;
      if (i < int(fatias.size())) {
        nome = fatias[size_t(i)].despesa;
        valor = runner::formatMoney(fatias[size_t(i)].valor);
        total += fatias[size_t(i)].valor;
        p.setFont(normal);
      } else {
        nome = QString("Total (%1 %2)").arg(fatias.size()).arg(fatias.size() == 1 ? "despesa" : "despesas");
        valor = runner::formatMoney(total);
        p.setFont(negrito);
        p.drawLine(QPointF(0, y), QPointF(pagina.width(), y));
      }
      p.drawText(QRectF(0, y, colValor - linha, linha), Qt::AlignVCenter | Qt::AlignLeft,
                 fmN.elidedText(nome, Qt::ElideRight, colValor - linha));
      p.drawText(QRectF(colValor, y, pagina.width() - colValor, linha), Qt::AlignVCenter | Qt::AlignRight, valor);
      y += linha;
      ++naPagina;
    }
    rodapeDaPagina(pagina_);
    if (!p.end()) cannotWrite(f);
  }
  shutDown(f);
}

}  // namespace render
