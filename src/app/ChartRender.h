// Draws the expense pie chart of DespCons (open on index ValorDesp) to a PNG
// file, without a window: the same chart the main window shows.
#pragma once

#include <QSize>
#include <QString>

namespace store { class Table; }

namespace app {

// Throws std::runtime_error with a Portuguese message when the file cannot be written.
void renderExpenseChartPng(const QString& title, store::Table& despCons, const QString& pngFile,
                           QSize size = QSize(628, 410));

}  // namespace app
