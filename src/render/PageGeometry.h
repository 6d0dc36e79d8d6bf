// The places of a report page, shared by the painter (preview, printing)
// and the PDF writer so that both put every text and rule at the same spot:
// fonts, line heights, column boxes and the texts of the page header.
#pragma once

#include <QFont>
#include <QString>
#include <QVector>

#include "platform/report/ReportModel.h"

class QPagedPaintDevice;

namespace report {

enum class FontRole { Title, Body, Bold, Group };
QFont reportFont(FontRole role);

// Line heights in units of a detail line.
double heightOf(ReportLine::Kind k);

struct Geometry {
  double width = 0, height = 0;    // paintable area, device pixels
  double line = 0;                 // one detail line
  double header = 0;               // page header + column headings
  QVector<double> colX, colW;      // column boxes
  double pad = 0;
};

// The page of `dev` (preparePage first) measured for the model's columns.
Geometry measure(const ReportModel& m, QPagedPaintDevice& dev);

QString pageNumberText(int page, int pages);  // page counts from 0; "..." for pages not yet known (0)
QString printedAtText(const ReportModel& m);
QString continuedHeading(const QString& label);
QString noRowsText();

}  // namespace report
