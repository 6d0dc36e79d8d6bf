#include "render/PageGeometry.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>

#include "platform/calendar/Calendar.h"

namespace report {

QFont reportFont(FontRole role) {
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  switch (role) {
    case FontRole::Title: f.setPointSizeF(13); f.setBold(true); break;
    case FontRole::Body: f.setPointSizeF(8.5); break;
    case FontRole::Bold: f.setPointSizeF(8.5); f.setBold(true); break;
    case FontRole::Group: f.setPointSizeF(9); f.setBold(true); break;
  }
  return f;
}

double heightOf(ReportLine::Kind k) {
  switch (k) {
    case ReportLine::Kind::Detail: return 1.0;
    case ReportLine::Kind::GroupHeader: return 1.6;
    case ReportLine::Kind::GroupFooter: return 1.6;
    case ReportLine::Kind::Total: return 2.2;
  }
  return 1.0;
}

Geometry measure(const ReportModel& m, QPagedPaintDevice& dev) {
  Geometry g;
  const QRect paint = dev.pageLayout().paintRectPixels(dev.logicalDpiX());
  g.width = paint.width();
  g.height = paint.height();
  const QFontMetricsF body(reportFont(FontRole::Body), &dev);
  const QFontMetricsF title(reportFont(FontRole::Title), &dev);
  g.line = body.height() * 1.35;
  g.pad = body.averageCharWidth() * 0.6;
  g.header = title.height() * 1.3 + body.height() * 1.3 * 2 + g.line * 1.6;
  double total = 0;
  for (const auto& c : m.layout.columns) total += c.width;
  double x = 0;
  for (const auto& c : m.layout.columns) {
    const double w = g.width * c.width / total;
    g.colX << x;
    g.colW << w;
    x += w;
  }
  return g;
}

QString pageNumberText(int page, int pages) {
  // While the viewer is still laying the report out the count is not known.
  return QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages > 0 ? QString::number(pages) : QStringLiteral("..."));
}

QString printedAtText(const ReportModel& m) {
  return QStringLiteral("Impresso em %1 às %2").arg(calendar::ddMmYyyy(m.printedAt.date()), m.printedAt.time().toString("HH:mm"));
}

QString continuedHeading(const QString& label) { return label + QStringLiteral(" (continuação)"); }

QString noRowsText() { return QStringLiteral("Nenhum lançamento no período."); }

}  // namespace report
