// The window's pictures, drawn at start rather than shipped as files: the
// menu's background and the small pie glyph of the two chart buttons.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace app {

QPixmap drawBackground(QSize size);  // Image1
QPixmap drawPie16();          // 16 x 16 pie, four colours
// The glyph with its greyed twin for the disabled state.
QIcon pieIcon();

}  // namespace app
