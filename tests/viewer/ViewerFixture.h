// The viewer under test: a suite-like folder with the stock layouts and a
// work table, the program run from the command line, and the window, its
// page view and the server in this process.
#pragma once

#include <gtest/gtest.h>

#include <optional>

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
  // A CSV's lines after its byte order mark; nothing when it cannot be read.
  static std::optional<QStringList> csvLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
  }
  QTemporaryDir dir_;
  QString rpt_, table_;
};

using Headless = Suite;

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

}  // namespace viewer
