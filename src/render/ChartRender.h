// Draws the expense pie chart of DespCons's rows (read with readDespCons, in
// the order of index ValorDesp) without a window: the same chart the main
// window shows, to a PNG, or to a PDF with the rows and their total beneath
// it. Each file is written whole (a temporary file renamed over the old one).
#pragma once

#include <QSize>
#include <QString>
#include <vector>

#include "reports/DespConsRows.h"

namespace render {

// Both throw std::runtime_error with a Portuguese message when the file
// cannot be written.
// `period` shows beside the title ("01/12/26 a 31/12/26").
void renderExpenseChartPng(const QString& title, const std::vector<reports::ExpenseSlice>& slices,
                           const QString& pngFile, const QString& period = {}, QSize size = QSize(628, 410));
// `period` is the line printed under the title ("Período: 01/12/26 a 31/12/26").
void renderExpenseChartPdf(const QString& title, const QString& period,
                           const std::vector<reports::ExpenseSlice>& slices, const QString& pdfFile);

}  // namespace render
