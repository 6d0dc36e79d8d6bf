// relcp-viewer run without a window: PDF and CSV written, failures told.

#include "viewer/ViewerFixture.h"

namespace viewer {
namespace {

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
  const std::optional<QStringList> read = csvLines(csv);
  ASSERT_TRUE(read);
  const QStringList& lines = *read;
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QString::fromUtf8("Vencto.;Fornecedor;Descrição;Parcela;Forma Pagto.;Documento;Valor;Acumulado"));
  // Texts a spreadsheet would take for a date or a number go as formulas giving the text.
  EXPECT_EQ(lines[1], QString::fromUtf8("02/03/26;Imobiliária São João;Aluguel da loja;\"=\"\"1/3\"\"\";Boleto;"
                                        "\"=\"\"4711\"\"\";1234,56;1234,56"));

  // A grouped layout puts the group's key first: a spreadsheet has no group headings.
  r = viewer({"--csv", csv, QDir(rpt_).filePath("RelCAPC.rpt"), "--table", table_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const std::optional<QStringList> readGrouped = csvLines(csv);
  ASSERT_TRUE(readGrouped);
  const QStringList& grouped = *readGrouped;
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

}  // namespace
}  // namespace viewer
