// A report's pages written straight as PDF: the pages the painter draws for
// the preview and the printer (same geometry, pagination, texts and rules),
// with the faces the painter uses embedded (PdfFont). Qt's PDF engine laid
// out every glyph, which took seconds for a report of thousands of pages.
#pragma once

#include "render/PageGeometry.h"

class QIODevice;

namespace render {

// Writes the whole document to `out` and returns its number of pages; 0 as
// soon as a write fails (the rest is not written), the caller says why.
int writeReportPdf(const runner::ReportModel& model, QIODevice& out, const PageProgress& progress = {});

}  // namespace render
