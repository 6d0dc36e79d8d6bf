// The viewer's pages: the first lines, the page label and moves, zoom, the
// supplier box and summary, aged payables.

#include "viewer/ViewerFixture.h"

namespace viewer {
namespace {

// The model of the first lines holds only what it shows: no share of the
// builder's buffers, reserved for the whole report, and no CSV rows.
TEST_F(Window, FirstLinesHoldNoBufferOfTheWholeReport) {
  ReportLoader loader;
  ReportLoader::Model first, whole;
  QObject::connect(&loader, &ReportLoader::firstLines, [&](int, const ReportLoader::Model& m) { first = m; });
  QObject::connect(&loader, &ReportLoader::loaded, [&](int, const ReportLoader::Model& m) { whole = m; });
  loader.start(request("RelCP.rpt", longTable(4 * ReportLoader::kFirstLines)));
  ASSERT_TRUE(waitFor([&] { return whole != nullptr; }, 60000));
  ASSERT_TRUE(first);
  EXPECT_GE(first->lines.size(), ReportLoader::kFirstLines);
  EXPECT_LT(first->lines.size(), whole->lines.size());
  EXPECT_EQ(first->lines.capacity(), first->lines.size());
  EXPECT_TRUE(first->csvRows.isEmpty());
  EXPECT_EQ(whole->csvRows.size(), 4 * ReportLoader::kFirstLines);
  // Ordered from the keys' values alone and built from the first rows, they
  // are the whole report's first lines: the open group has no footer yet.
  for (int i = 0; i < first->lines.size(); ++i) {
    EXPECT_EQ(first->lines[i].kind, whole->lines[i].kind) << i;
    EXPECT_EQ(first->lines[i].label, whole->lines[i].label) << i;
    EXPECT_EQ(first->lines[i].cells, whole->lines[i].cells) << i;
  }
  EXPECT_EQ(first->lines.last().kind, runner::ReportLine::Kind::Detail);
  EXPECT_EQ(first->printedAt, whole->printedAt);
}

// A long report: "Página 1 de ..." while it is built, then the count; page
// moves stop at the ends; the label follows scrolling, keys and the wheel.
TEST_F(Window, PageLabelAndMovesThroughALongReport) {
  QStringList labels;
  ViewerWindow w;
  w.show();
  QObject::connect(w.pageView(), &PageView::currentPageChanged, [&] { labels << w.pageLabel(); });
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  EXPECT_EQ(w.showRequest(request("RelCP.rpt", longTable(3 * ReportLoader::kFirstLines))), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  const int pages = w.pageCount();
  ASSERT_GT(pages, 10);
  const QString of = QString::fromUtf8(" de %1").arg(pages);
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.first(), QString::fromUtf8("Página 1 de ..."));  // the first lines, before the count
  EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 1") + of);
  EXPECT_FALSE(w.loading());

  PageView* v = w.pageView();
  struct Move {
    const char* action;
    int page;
  } moves[] = {{"Anterior", 1}, {"Próxima", 2}, {"Próxima", 3}, {"Primeira", 1}, {"Última", pages},
               {"Próxima", pages}, {"Anterior", pages - 1}, {"Primeira", 1}, {"Anterior", 1}};
  for (const Move& m : moves) {
    trigger(w, QString::fromUtf8(m.action));
    EXPECT_EQ(v->currentPage(), m.page) << m.action;
    EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página %1").arg(m.page) + of) << m.action;
  }

  // Zoom keeps the page; scrolling moves the label with the page in view.
  trigger(w, QString::fromUtf8("Próxima"));
  trigger(w, "Ampliar");
  const double zoomed = v->scale();
  EXPECT_EQ(v->currentPage(), 2);
  trigger(w, "Largura");
  EXPECT_LT(v->scale(), zoomed);
  trigger(w, QString::fromUtf8("Página inteira"));
  EXPECT_EQ(v->currentPage(), 2);
  EXPECT_EQ(v->fit(), PageView::Fit::Page);
  trigger(w, "Largura");
  v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 2);
  const int middle = v->currentPage();
  fprintf(stderr, "DBG win %d x %d viewport %d x %d pages %d max %d step %d\n", w.width(), w.height(), v->viewport()->width(), v->viewport()->height(), pages, v->verticalScrollBar()->maximum(), v->verticalScrollBar()->singleStep());
  EXPECT_GT(middle, 2);
  EXPECT_LT(middle, pages);
  EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página %1").arg(middle) + of);
  QWheelEvent down(QPointF(50, 50), v->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * 20),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(v->viewport(), &down);
  EXPECT_GT(v->currentPage(), middle);
  v->setFocus();
  QTest::keyClick(&w, Qt::Key_Home);
  EXPECT_EQ(v->currentPage(), 1);
  QTest::keyClick(&w, Qt::Key_PageDown);
  EXPECT_EQ(v->currentPage(), 2);
  QTest::keyClick(&w, Qt::Key_End);
  EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página %1").arg(pages) + of);
}

// Zoomed out until every page is in view, then "Página inteira": the page
// shown at the top is the page the label names, and "Próxima" goes to the
// one after it.
TEST_F(Window, FitAfterZoomingOutShowsThePageTheLabelNames) {
  ViewerWindow w;
  w.resize(900, 700);
  w.show();
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  EXPECT_EQ(w.showRequest(request("RelCP.rpt", longTable(80))), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  ASSERT_EQ(w.pageCount(), 3);
  PageView* v = w.pageView();
  QScrollBar* bar = v->verticalScrollBar();
  // The page whose area holds the top of the view: the pages lie one under
  // the other, each with the view's gap (12 pixels) above it, and one more
  // gap below the last.
  auto pageAtTop = [&] {
    const double step = (bar->maximum() + bar->pageStep() - 12) / double(w.pageCount());
    return std::min(w.pageCount(), 1 + int((bar->value() + 1) / step));
  };
  for (int start : {1, 2}) {
    SCOPED_TRACE(start);
    v->setCurrentPage(start);
    for (int i = 0; i < 6; ++i) trigger(w, "Reduzir");
    EXPECT_EQ(bar->maximum(), 0);  // all three in view
    EXPECT_EQ(v->currentPage(), 1);
    EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 1 de 3"));
    trigger(w, QString::fromUtf8("Página inteira"));
    EXPECT_EQ(v->currentPage(), 1);
    EXPECT_EQ(pageAtTop(), 1);
    trigger(w, QString::fromUtf8("Próxima"));
    EXPECT_EQ(v->currentPage(), 2);
    EXPECT_EQ(pageAtTop(), 2);
    EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 2 de 3"));
  }
}

// The "Fornecedor" box and "Resumo" build the report shown again from the
// rows already read (the next report run may have emptied the table since):
// what is then saved is what is shown.
TEST_F(Window, SupplierBoxAndSummaryNarrowTheReportShown) {
  ViewerWindow w;
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  ASSERT_EQ(w.showRequest(request("RelCP.rpt")), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  EXPECT_EQ(w.model()->rowCount, 4);
  ASSERT_TRUE(QFile::remove(table_));

  w.supplierBox()->setText("*LUZ*");
  QTest::keyClick(w.supplierBox(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }));
  EXPECT_EQ(w.model()->rowCount, 1);
  EXPECT_EQ(w.model()->lines.last().cells.last(), "250,00");

  w.summaryBox()->setChecked(true);
  ASSERT_TRUE(waitFor([&] { return ready.count() == 3; }));
  for (const ReportLine& l : w.model()->lines) EXPECT_NE(l.kind, ReportLine::Kind::Detail);
  const QString csv = dir_.filePath("resumo.csv");
  w.saveCsv(csv);
  const std::optional<QStringList> read = csvLines(csv);
  ASSERT_TRUE(read);
  const QStringList& lines = *read;
  ASSERT_EQ(lines.size(), 3);  // headings, the footer of "Cheque", the total
  EXPECT_TRUE(lines[1].startsWith("Cheque;")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(";250,00")) << lines[2].toStdString();

  // Cleared, every supplier again.
  w.supplierBox()->clear();
  ASSERT_TRUE(waitFor([&] { return ready.count() == 4; }));
  EXPECT_EQ(w.model()->rowCount, 4);
}

// Aged payables come without a layout file: their ranges say what to build.
TEST_F(Window, ShowsAgedPayables) {
  ViewerWindow w;
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  RunRequest req = request({});
  req.layoutPath.clear();
  req.periodStart = req.periodEnd = testutil::dayNumber(2026, 3, 15);
  req.agingRanges = {10, 20};
  req.summary = true;
  ASSERT_EQ(w.showRequest(req), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  const ReportModel* m = w.model();
  EXPECT_EQ(m->csvHeader, (QStringList{"Fornecedor", "A vencer", "1\u201310", "11\u201320", "Acima de 20", "Total"}));
  ASSERT_EQ(m->csvRows.size(), 5);
  EXPECT_EQ(m->csvRows.last(), (QStringList{"Total geral", "1000,00", "339,90", "1234,56", "0,00", "2574,46"}));
  EXPECT_TRUE(w.summaryBox()->isChecked());
  w.summaryBox()->setChecked(false);  // the instalments under their suppliers
  ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }));
  EXPECT_EQ(w.model()->csvRows.size(), 9);
}

}  // namespace
}  // namespace viewer
