#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QProcess>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include "platform/report/StockLayouts.h"
#include "platform/report/TabCprFixture.h"
#include "viewer/ViewerServer.h"
#include "viewer/ViewerWindow.h"

namespace report {
namespace {

// A suite-like folder: rpt/ with the stock layouts beside DADOS/TabCPR.db.
class Suite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Any letter case, as the suite's files come.
    const auto suite = testing_report::makeSuiteFolder(dir_.path(), "dados", "TabCPR.DB");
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
  EXPECT_EQ(lines[1], QString::fromUtf8("02/03/26;Imobiliária São João;Aluguel da loja;1/3;Boleto;4711;1234,56;1234,56"));

  // A grouped layout puts the group's key first: a spreadsheet has no group headings.
  r = viewer({"--csv", csv, QDir(rpt_).filePath("RelCAPC.rpt"), "--table", table_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QFile g(csv);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  const QStringList grouped = QString::fromUtf8(g.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(grouped.size(), 5);
  EXPECT_TRUE(grouped[0].startsWith(QString::fromUtf8("Conta;Vencto.;Fornecedor;"))) << grouped[0].toStdString();
  EXPECT_TRUE(grouped[1].startsWith(QString::fromUtf8("001-1;02/03/26;Imobiliária São João;"))) << grouped[1].toStdString();
  EXPECT_TRUE(grouped[3].startsWith(QString::fromUtf8("002-7;05/03/26;"))) << grouped[3].toStdString();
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

using Window = Suite;

TEST_F(Window, ShowsEachRequestAndKeepsTheLastGoodOne) {
  ViewerServer server(QStringLiteral("relcp-test-window-%1").arg(QCoreApplication::applicationPid()));
  ViewerWindow w(&server);
  RunRequest req;
  req.layoutPath = QDir(rpt_).filePath("RelCPF.rpt");
  req.tablePath = table_;
  req.periodStart = testing_report::dayNumber(2026, 3, 1);
  req.periodEnd = testing_report::dayNumber(2026, 3, 31);
  EXPECT_EQ(w.showRequest(req), "");
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_TRUE(server.busy());  // until the pages are drawn
  QCoreApplication::processEvents();
  EXPECT_FALSE(server.busy());
  EXPECT_EQ(w.pageCount(), 1);
  EXPECT_TRUE(w.windowTitle().startsWith("Contas Pagas por Forma de Pagamento"));
  EXPECT_FALSE(server.busy());

  RunRequest missing = req;
  missing.layoutPath = QDir(rpt_).filePath("Nada.rpt");
  EXPECT_TRUE(w.showRequest(missing).contains("Nada.rpt"));
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");  // still the last good report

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
}

}  // namespace
}  // namespace report
