#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QProcess>
#include <QLocalSocket>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPrintDialog>
#include <QPrinter>

#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"
#include "helpers/Wait.h"
#include "helpers/XlsxCells.h"
#include "runner/Protocol.h"
#include "render/Renderer.h"
#include "viewer/PageView.h"
#include "viewer/ReportLoader.h"
#include "viewer/ViewerServer.h"
#include "viewer/ViewerWindow.h"

namespace viewer {
namespace {

// The runner's, the renderer's and the catalog's names, as the code under test takes them.
using namespace runner;
using namespace render;
using namespace reports;

// A suite-like folder: rpt/ with the stock layouts beside DADOS/TabCPR.db.
class Suite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Any letter case, as the suite's files come.
    const auto suite = testutil::makeSuiteFolder(dir_.path(), "dados", "TabCPR.DB");
    rpt_ = suite.rpt;
    table_ = suite.table;
  }
  struct Run {
    int code;
    QString out, err;
  };
  Run viewer(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(RELCP_BIN_DIR "/relcp-viewer"), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  QString pdfText(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  QTemporaryDir dir_;
  QString rpt_, table_;
};

using Headless = Suite;

TEST_F(Headless, PdfAndCsvFromTheCommandLine) {
  const QString pdf = dir_.filePath("saida.pdf");
  // No --table: the work table is found in the DADOS folder beside rpt.
  Run r = viewer({"--pdf", pdf, QDir(rpt_).filePath("RelCP.rpt"), "--start", "01/03/2026", "--end", "31/03/2026"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains("Contas a Pagar por Forma de Pagamento"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Período: 01/03/26 a 31/03/26")));
  EXPECT_TRUE(text.contains("2.574,46"));

  const QString csv = dir_.filePath("saida.csv");
  r = viewer({"--csv", csv, QDir(rpt_).filePath("RelCPG.rpt"), "--table", table_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QString::fromUtf8("Vencto.;Fornecedor;Descrição;Parcela;Forma Pagto.;Documento;Valor;Acumulado"));
  // Texts a spreadsheet would take for a date or a number go as formulas giving the text.
  EXPECT_EQ(lines[1], QString::fromUtf8("02/03/26;Imobiliária São João;Aluguel da loja;\"=\"\"1/3\"\"\";Boleto;"
                                        "\"=\"\"4711\"\"\";1234,56;1234,56"));

  // A grouped layout puts the group's key first: a spreadsheet has no group headings.
  r = viewer({"--csv", csv, QDir(rpt_).filePath("RelCAPC.rpt"), "--table", table_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QFile g(csv);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  const QStringList grouped = QString::fromUtf8(g.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(grouped.size(), 5);
  EXPECT_TRUE(grouped[0].startsWith(QString::fromUtf8("Conta;Vencto.;Fornecedor;"))) << grouped[0].toStdString();
  EXPECT_TRUE(grouped[1].startsWith(QString::fromUtf8("\"=\"\"001-1\"\"\";02/03/26;Imobiliária São João;")))
      << grouped[1].toStdString();
  EXPECT_TRUE(grouped[3].startsWith(QString::fromUtf8("\"=\"\"002-7\"\"\";05/03/26;"))) << grouped[3].toStdString();
}

// Failures: a message naming the file on stderr, exit status 1, no output file.
TEST_F(Headless, FailuresNameTheFileAndLeaveNothing) {
  QFile bad(QDir(rpt_).filePath("Ruim.rpt"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("{\n  \"title\": \"Ruim\",\n  \"columns\": [ {\"field\": \"Valor\" } ]\n  \"group\": {}\n}\n");
  bad.close();
  QTemporaryDir elsewhere;
  QFile::copy(QDir(rpt_).filePath("RelCP.rpt"), elsewhere.filePath("RelCP.rpt"));
  struct Case {
    QStringList args;
    QString expected;
  } cases[] = {
      {{QDir(rpt_).filePath("Ruim.rpt"), "--table", table_}, "Ruim.rpt"},
      {{QDir(rpt_).filePath("Sumiu.rpt"), "--table", table_}, "Sumiu.rpt"},
      {{QDir(rpt_).filePath("RelCP.rpt"), "--table", dir_.filePath("dados/OUTRA.db")}, "OUTRA.db"},
      {{elsewhere.filePath("RelCP.rpt")}, "--table"},
      {{QDir(rpt_).filePath("RelCP.rpt"), "--start", "32/13/2026"}, "32/13/2026"},
  };
  for (const Case& c : cases) {
    const QString out = dir_.filePath("nao.pdf");
    const Run r = viewer(QStringList{"--pdf", out} + c.args);
    EXPECT_NE(r.code, 0) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out)) << c.args.join(' ').toStdString();
  }
  const Run r = viewer({"--pdf", dir_.filePath("nao.pdf"), QDir(rpt_).filePath("Ruim.rpt"), "--table", table_});
  EXPECT_TRUE(r.err.contains("linha 4")) << r.err.toStdString();
}

// The window, its page view and the server, in this process.
class Window : public Suite {
 protected:
  RunRequest request(const QString& layout, const QString& table = {}) {
    RunRequest req;
    req.layoutPath = QDir(rpt_).filePath(layout);
    req.tablePath = table.isEmpty() ? table_ : table;
    req.periodStart = testutil::dayNumber(2026, 3, 1);
    req.periodEnd = testutil::dayNumber(2026, 3, 31);
    return req;
  }
  // A work table of `n` rows over two means of payment, beside the sample.
  QString longTable(int n, const QString& name = "LONGA.db") {
    std::vector<testutil::Row> rows;
    for (int i = 0; i < n; ++i) {
      testutil::Row r;
      r.venc = QDate(2026, 3, 1 + i % 28);
      r.valor = 10 + i;
      r.descricao = QStringLiteral("Compra %1").arg(i);
      r.cliFor = QStringLiteral("Fornecedor %1").arg(i % 17);
      r.parcela = "1/1";
      r.meio = i % 2 ? "Boleto" : "Cheque";
      r.numDocumento = QString::number(1000 + i);
      rows.push_back(r);
    }
    const QString path = dir_.filePath("dados/" + name);
    testutil::writeTabCpr(path, rows);
    return path;
  }
  // Loads take their time on a busy machine.
  static bool waitFor(const std::function<bool()>& done, int ms = 20000) { return testutil::waitUntil(done, ms); }
  // How many descriptors of this process have `file` open (the window's
  // loader reads in this process).
  static int openedHere(const QString& file) {
    const QString target = QFileInfo(file).canonicalFilePath();
    int n = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
      if (fd.symLinkTarget() == target) ++n;
    return n;
  }
  static void trigger(ViewerWindow& w, const QString& text) {
    for (QAction* a : w.findChild<QToolBar*>()->actions())
      if (a->text() == text) {
        a->trigger();
        return;
      }
    ADD_FAILURE() << "no action " << text.toStdString();
  }
};

TEST_F(Window, ShowsEachRequestAndKeepsTheLastGoodOne) {
  ViewerServer server(QStringLiteral("relcp-test-window-%1").arg(QCoreApplication::applicationPid()));
  ViewerWindow w(&server);
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  QSignalSpy shown(&w, &ViewerWindow::firstPageShown);
  const RunRequest req = request("RelCPF.rpt");
  EXPECT_EQ(w.showRequest(req), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_FALSE(server.busy());  // a request may come while a report is on screen
  EXPECT_EQ(w.pageCount(), 1);
  EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 1 de 1"));
  EXPECT_TRUE(w.windowTitle().startsWith("Contas Pagas por Forma de Pagamento"));
  EXPECT_TRUE(waitFor([&] { return shown.count() == 1; }));  // painted, the window being on screen

  RunRequest missing = req;
  missing.layoutPath = QDir(rpt_).filePath("Nada.rpt");
  EXPECT_TRUE(w.showRequest(missing).contains("Nada.rpt"));
  RunRequest noTable = req;
  noTable.tablePath = dir_.filePath("dados/SUMIU.db");
  EXPECT_TRUE(w.showRequest(noTable).contains("SUMIU.db"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");  // still the last good report
  EXPECT_EQ(w.pageCount(), 1);
  EXPECT_EQ(ready.count(), 1);

  // Saving from the window writes what is shown.
  w.savePdf(dir_.filePath("janela.pdf"));
  EXPECT_TRUE(pdfText(dir_.filePath("janela.pdf")).contains("Total pago em Cheque"));
  w.saveCsv(dir_.filePath("janela.csv"));
  QFile csv(dir_.filePath("janela.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll().count("\r\n"), 5);
  w.saveXlsx(dir_.filePath("janela.xlsx"));
  QFile xlsx(dir_.filePath("janela.xlsx"));
  ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
  EXPECT_TRUE(xlsx.read(2).startsWith("PK"));
  QString why;
  const QVector<QStringList> cells = testutil::xlsxCells(xlsx.fileName(), &why);
  ASSERT_FALSE(cells.isEmpty()) << why.toStdString();
  EXPECT_EQ(cells.front(), QStringList{"Contas Pagas por Forma de Pagamento"});
  EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [](const QStringList& row) {
    return !row.isEmpty() && row.front().startsWith("Total pago em Cheque");
  })) << "no cheque total among " << cells.size() << " rows";
  EXPECT_FALSE(server.busy());

  // While a dialog of the viewer is open the module is told it is busy.
  bool busyDuringDialog = false, dialogSeen = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogSeen = true;
      busyDuringDialog = server.busy();
      modal->close();
    }
  });
  closer.start(50);
  w.saveCsv();  // asks for a file name
  closer.stop();
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(busyDuringDialog);
  EXPECT_FALSE(server.busy());

  // A name typed without an extension is saved with the format's.
  for (const QString& typed : {QStringLiteral("mensal"), QStringLiteral("trimestral.v2")}) {
    bool typedIn = false;
    QTimer typer;
    QObject::connect(&typer, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg || typedIn) return;
      typedIn = true;
      dlg->setDirectory(dir_.path());
      // Typed into the name box, as the user does.
      auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(typed);
      static_cast<QDialog*>(dlg)->accept();
    });
    typer.start(50);
    w.savePdf();
    typer.stop();
    ASSERT_TRUE(typedIn);
    EXPECT_TRUE(pdfText(dir_.filePath(typed + ".pdf")).contains("Total pago em Cheque"))
        << typed.toStdString() << " " << w.statusBar()->currentMessage().toStdString();
    EXPECT_FALSE(QFile::exists(dir_.filePath(typed)));
  }
}

TEST(ProposedName, TitleAndPeriodMakeTheName) {
  const double dec1 = testutil::dayNumber(2026, 12, 1), dec31 = testutil::dayNumber(2026, 12, 31);
  EXPECT_EQ(ViewerWindow::proposedName("Contas a Pagar", "RelCPG", dec1, dec31), "Contas a Pagar 01-12-2026 a 31-12-2026");
  EXPECT_EQ(ViewerWindow::proposedName("Contas a Pagar", "RelCPG", 0, dec31), QString::fromUtf8("Contas a Pagar até 31-12-2026"));
  EXPECT_EQ(ViewerWindow::proposedName("Contas a Pagar", "RelCPG", 0, 0), "Contas a Pagar");
  EXPECT_EQ(ViewerWindow::proposedName("", "RelCPG", dec1, dec31), "RelCPG 01-12-2026 a 31-12-2026");
  EXPECT_EQ(ViewerWindow::proposedName("Pagas: Caixa/Banco", "X", 0, 0), "Pagas- Caixa-Banco");
}

// Once the next request's table is read the report shown can no longer be
// saved, but it is still whole on screen: its pages stay counted.
TEST_F(Window, TheReportShownKeepsItsCountWhileTheNextIsBuilt) {
  ViewerWindow w;
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  QStringList labels;
  QObject::connect(w.pageView(), &PageView::currentPageChanged, [&] { labels << w.pageLabel(); });
  // Told once the table is read: the old report is still the one on screen.
  bool told = false;
  w.load(request("RelCP.rpt", longTable(20000)), [&](const QString& error) {
    told = true;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(w.model());
    EXPECT_EQ(w.pageCount(), 1);
    w.pageView()->setCurrentPage(1);
    EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 1 de 1"));
  });
  ASSERT_TRUE(waitFor([&] { return told; }));
  ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }, 60000));
  // The first lines of the new one came in between, still uncounted.
  EXPECT_TRUE(labels.contains(QString::fromUtf8("Página 1 de ..."))) << labels.join('|').toStdString();
  EXPECT_GT(w.pageCount(), 1);
}

// A dialog runs its own event loop: a request accepted before it opened may
// drop the report shown (its table read) or replace it (built) meanwhile.
// What is saved or printed is still the report that was on screen, under its
// own name. The dialogs are answered at those very moments.
TEST_F(Window, DialogsKeepTheReportTheyWereOpenedFor) {
  ViewerWindow w;
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  const QString longa = longTable(20000);
  auto shortOneShown = [&] { return w.model() && w.model()->title == "Contas Pagas por Forma de Pagamento"; };
  // Whatever is left open goes, so that a fault fails instead of hanging.
  QTimer rescue;
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "dialog left open: " << modal->metaObject()->className();
      modal->close();
    }
  });
  rescue.start(30000);

  for (const bool whenBuilt : {false, true}) {
    SCOPED_TRACE(whenBuilt ? "replaced" : "dropped");
    if (!shortOneShown()) {
      ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
      ASSERT_TRUE(waitFor(shortOneShown));
    }
    QString proposed;
    bool answered = false;
    auto answer = [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg || answered) return;
      answered = true;
      proposed = dlg->selectedFiles().value(0);
      static_cast<QDialog*>(dlg)->accept();  // the name proposed
    };
    const auto built = QObject::connect(&w, &ViewerWindow::previewReady, [&] {
      if (whenBuilt) answer();
    });
    w.load(request("RelCP.rpt", longa), [&](const QString&) {
      if (!whenBuilt) answer();
    });
    w.saveCsv();
    QObject::disconnect(built);
    ASSERT_TRUE(answered);
    EXPECT_EQ(QFileInfo(proposed).fileName(), "Contas Pagas por Forma de Pagamento 01-03-2026 a 31-03-2026.csv");
    QFile csv(proposed);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("\r\n"), 5);
    csv.remove();
    ASSERT_TRUE(waitFor([&] { return !w.loading(); }, 60000));
  }

  // Printing, the dialog answered once the report was dropped.
  ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
  ASSERT_TRUE(waitFor(shortOneShown));
  const QString pdf = dir_.filePath("impresso.pdf");
  bool printed = false;
  w.load(request("RelCP.rpt", longa), [&](const QString&) {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    printed = true;
    static_cast<QDialog*>(dlg)->accept();
    dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
    dlg->printer()->setOutputFileName(pdf);
  });
  w.print();
  ASSERT_TRUE(printed);
  EXPECT_TRUE(pdfText(pdf).contains("Total pago em Cheque"));
  ASSERT_TRUE(waitFor([&] { return !w.loading(); }, 60000));
}

// The model of the first lines holds only what it shows: no share of the
// builder's buffers, reserved for the whole report, and no CSV rows.
// The window fits the screen's free area whatever size it had, and comes
// back at the size and place it was left at.
TEST(WindowPlace, FitsTheScreenAndComesBackWhereItWasLeft) {
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  {
    ViewerWindow w;
    w.show();
    EXPECT_TRUE(free.contains(w.frameGeometry())) << free.width() << "x" << free.height();
  }
  QByteArray saved;
  QPoint was;
  {
    ViewerWindow w;
    w.resize(free.width() / 2, free.height() / 2);
    w.move(free.topLeft() + QPoint(30, 20));
    w.show();
    was = w.pos();
    saved = w.saveGeometry();
  }
  {
    ViewerWindow w;
    w.placeOnScreen(saved);
    w.show();
    EXPECT_EQ(w.size(), QSize(free.width() / 2, free.height() / 2));
    EXPECT_EQ(w.pos(), was);
  }
  {
    // Kept on a bigger screen than this one: made to fit.
    ViewerWindow w;
    w.resize(free.width() * 3, free.height() * 3);
    w.move(free.topLeft() + QPoint(free.width(), 0));
    const QByteArray big = w.saveGeometry();
    ViewerWindow again;
    again.placeOnScreen(big);
    again.show();
    EXPECT_TRUE(free.contains(again.frameGeometry()));
  }
}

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

// A request that comes while a long report is still being built replaces it;
// the replaced one never comes back on screen.
TEST_F(Window, ASecondRequestReplacesOneStillLoading) {
  ViewerWindow w;
  w.show();
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  QStringList answers;
  w.load(request("RelCP.rpt", longTable(20000)), [&](const QString& e) { answers << "longo:" + e; });
  w.load(request("RelCPF.rpt"), [&](const QString& e) { answers << "curto:" + e; });
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2 && !w.loading(); }, 60000));
  EXPECT_TRUE(answers.contains("longo:") && answers.contains("curto:")) << answers.join(' ').toStdString();  // each read whole
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_EQ(w.pageCount(), 1);
  // Nothing of the long one arrives later: once no load runs, what any of
  // them told is handled.
  ReportLoader* loader = w.findChild<ReportLoader*>();
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(waitFor([&] { return loader->idle(); }, 60000));
  testutil::handleEventsFor(50);
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_EQ(ready.count(), 1);

  // A failing request while one loads leaves that one to finish.
  w.load(request("RelCP.rpt", longTable(2000, "OUTRA.db")));
  EXPECT_TRUE(w.showRequest(request("Nada.rpt")).contains("Nada.rpt"));
  ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }));
  EXPECT_EQ(w.model()->title, "Contas a Pagar por Forma de Pagamento");
  EXPECT_EQ(w.model()->rowCount, 2000);
}

// "ok" goes to the module only once the work table has been read whole: the
// module holds the table until then. A fill holding the table's lock keeps
// the viewer reading, and the report holds what the fill wrote.
TEST_F(Window, OkOnlyOnceTheTableIsReadWhole) {
  ViewerServer server(QStringLiteral("relcp-test-ok-%1").arg(QCoreApplication::applicationPid()));
  QString why;
  ASSERT_TRUE(server.listen(&why)) << why.toStdString();
  ViewerWindow w(&server);
  server.setLoadHandler([&](const RunRequest& r, ViewerServer::Answer a) { w.load(r, std::move(a)); });
  QSignalSpy ready(&w, &ViewerWindow::previewReady);

  auto table = px::PxTable::open(std::filesystem::path(QFile::encodeName(table_).toStdString()), px::OpenMode::ReadWrite);
  const uint32_t before = table->recordCount();
  table->beginFill();
  QLocalSocket client;
  client.connectToServer(server.channel());
  ASSERT_TRUE(waitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000));
  proto::Message load;
  load.type = proto::Type::Load;
  load.request = request("RelCP.rpt");
  client.write(proto::encode(load));
  client.flush();
  QByteArray answer;
  QObject::connect(&client, &QLocalSocket::readyRead, [&] { answer += client.readAll(); });
  // The viewer has the table open (its read waits for our lock): no answer yet.
  const int ours = openedHere(table_);
  ASSERT_TRUE(waitFor([&] { return openedHere(table_) > ours; }));
  testutil::handleEventsFor(100);
  EXPECT_TRUE(answer.isEmpty()) << answer.constData();  // still waiting for the table
  std::vector<px::Value> row(testutil::tabCprFields().size(), px::Value::null());
  row[0] = testutil::dateValue(QDate(2026, 3, 9));
  row[1] = px::Value::number(77.5);
  row[8] = px::Value::text("Boleto");
  table->append(row);
  table->endFill();
  ASSERT_TRUE(waitFor([&] { return answer.endsWith('\n'); }, 20000));
  const auto reply = proto::decode(answer);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, proto::Type::Ok) << answer.constData();
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  EXPECT_EQ(w.model()->rowCount, int(before) + 1);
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
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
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
