/*
 * Paints the window's artwork in code: a layered background and a small pie icon. Each drawing is
 * made on a QImage and turned into a QPixmap at the end, which needs a running QGuiApplication.
 * pieIcon builds on drawPie16 and derives the disabled look from the same pixels, so a change to
 * the pie shows in both states.
 */
#include "app/Pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace app {

QPixmap drawBackground(QSize size) {
  // A new QImage holds undefined pixels; the opaque sky fill below covers them all, so it has to
  // come first.
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0.0, QColor(8, 38, 92));
  sky.setColorAt(0.55, QColor(24, 92, 150));
  sky.setColorAt(1.0, QColor(10, 54, 96));
  p.fillRect(img.rect(), sky);

  // Soft light behind the buttons.
  QRadialGradient glow(size.width() * 0.52, size.height() * 0.42, size.width() * 0.45);
  glow.setColorAt(0.0, QColor(255, 255, 255, 60));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.fillRect(img.rect(), glow);

  // Faint ledger lines, as on a sheet of accounts.
  p.setPen(QPen(QColor(255, 255, 255, 18), 1));
  for (int y = 48; y < size.height(); y += 14) p.drawLine(0, y, size.width(), y);
  p.setPen(QPen(QColor(255, 120, 120, 28), 1));
  p.drawLine(150, 0, 150, size.height());

  // A large cross on the left, the sign of the trade.
  QPainterPath cross;
  // A 100 by 100 square that ends 50 pixels above the bottom edge. Trimming 33 from two opposite
  // sides leaves bars 34 wide, which cross in the middle.
  const QRectF c(34, size.height() - 150, 100, 100);
  cross.addRect(c.adjusted(33, 0, -33, 0));
  cross.addRect(c.adjusted(0, 33, 0, -33));
  // With the default odd-even rule, the square where the bars overlap would be left as a hole.
  cross.setFillRule(Qt::WindingFill);
  p.fillPath(cross, QColor(120, 220, 140, 70));
  p.end();
  return QPixmap::fromImage(img);
}

QPixmap drawPie16() {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1.5, 1.5, 13, 13);
  const QColor colours[] = {QColor(220, 30, 30), QColor(250, 200, 0), QColor(20, 150, 40), QColor(30, 80, 220)};
  // The spans must add up to 360 to close the pie: 130 + 80 + 90 + 60.
  const int spans[] = {130, 80, 90, 60};  // degrees
  int start = 90;
  for (int i = 0; i < 4; ++i) {
    p.setBrush(colours[i]);
    p.setPen(QPen(QColor(40, 40, 40), 0.8));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so the first
    // slice starts at the top with 90 * 16 = 1440 and spans 2080.
    p.drawPie(r, start * 16, spans[i] * 16);
    start += spans[i];
  }
  p.end();
  return QPixmap::fromImage(img);
}

QIcon pieIcon() {
  const QPixmap pix = drawPie16();
  QIcon icon(pix);
  QImage grey = pix.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) {
      const QColor c = grey.pixelColor(x, y);
      // Squeezes the brightness into 128 to 213, pale and low in contrast: the yellow slice has a
      // qGray of 185 and becomes 128 + 61 = 189. Alpha is kept, so the surround stays transparent.
      const int g = 128 + qGray(c.rgb()) / 3;
      grey.setPixelColor(x, y, QColor(g, g, g, c.alpha()));
    }
  icon.addPixmap(QPixmap::fromImage(grey), QIcon::Disabled);
  return icon;
}

}  // namespace app
