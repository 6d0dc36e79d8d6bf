// The PDF writer against what a reader sees: pdftotext's text and word boxes
// (-bbox), pdfinfo's view of the file, and the painter's own pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "helpers/FileLimit.h"
#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"
#include "render/Renderer.h"

namespace render {
namespace {

// The runner's and the catalog's names, as the code under test takes them.
using namespace runner;
using namespace reports;

using testutil::Row;

struct Word {
  double x0, y0, x1, y1;  // points, y downwards
  QString text;
};
using Page = std::vector<Word>;

struct Run {
  int exit = -1;
  QString out, err;
};

Run run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  Run r;
  if (!p.waitForFinished(60000)) return r;
  r.exit = p.exitCode();
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Every word of every page with its box, as pdftotext -bbox reports it.
std::vector<Page> wordsOf(const QString& pdf) {
  const Run r = run("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"});
  EXPECT_EQ(r.exit, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  std::vector<Page> pages;
  static const QRegularExpression tag(
      R"re(<page |<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  for (auto it = tag.globalMatch(r.out); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0) == "<page ") {
      pages.emplace_back();
      continue;
    }
    QString text = m.captured(5);
    text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
    pages.back().push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                            m.captured(4).toDouble(), text});
  }
  return pages;
}

QString layoutText(const QString& pdf) {
  const Run r = run("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  EXPECT_EQ(r.exit, 0) << r.err.toStdString();
  return r.out;
}

// pdfinfo reads the file without a complaint: its fields.
QString infoOf(const QString& pdf) {
  const Run r = run("pdfinfo", {"-enc", "UTF-8", pdf});
  EXPECT_EQ(r.exit, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  return r.out;
}

const Word* find(const Page& page, const QString& text) {
  for (const Word& w : page)
    if (w.text == text) return &w;
  return nullptr;
}

class PdfWriter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override {
    const QString keep = qEnvironmentVariable("RELCP_TEST_KEEP_PDF");  // to look at them by eye
    if (keep.isEmpty()) return;
    for (const QString& f : QDir(dir_.path()).entryList({"*.pdf"}, QDir::Files)) {
      QFile::remove(QDir(keep).filePath(f));
      QFile::copy(dir_.filePath(f), QDir(keep).filePath(f));
    }
  }

  ReportModel model(const std::vector<Row>& rows, const QString& layoutName = "RelCP.rpt") {
    const QString table = dir_.filePath("TABCPR.db");
    testutil::writeTabCpr(table, rows);
    RunRequest req;
    req.tablePath = table;
    req.periodStart = testutil::dayNumber(2026, 3, 1);
    req.periodEnd = testutil::dayNumber(2026, 3, 31);
    const Layout l = parseLayout(reports::stockLayoutText(layoutName), layoutName);
    return buildModel(l, readWorkTable(table, layoutFields(l)), req, QDateTime(QDate(2026, 3, 15), QTime(9, 5)));
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

Row row(const QString& cliFor, double valor, const QString& meio = "Boleto") {
  Row r;
  r.venc = QDate(2026, 3, 10);
  r.valor = valor;
  r.cliFor = cliFor;
  r.descricao = "Compra";
  r.parcela = "1/1";
  r.meio = meio;
  return r;
}

// Portuguese text comes out as typed; what WinAnsi cannot hold becomes '?'
// (one for a character outside the 16-bit range too), a control character
// a space. The title reaches the document's metadata whole.
TEST_F(PdfWriter, TextIsWinAnsiWithQuestionMarksForTheRest) {
  ReportModel m = model({row("x", 1), row("y", 2), row("z", 3), row("w", 4)});
  const QString title = QString::fromUtf8("Relatório de Ação — “Teste” 😀");
  m.title = title;
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"Ação Café Ñandú Ü", "Ação Café Ñandú Ü"},
      {"€ 10 – “ok” ‰ Œ", "€ 10 – “ok” ‰ Œ"},
      {"Emoji 😀 e 中文", "Emoji ? e ??"},
      {"a\tb (c) \\d", "a b (c) \\d"},
  };
  int detail = 0;
  for (ReportLine& l : m.lines)
    if (l.kind == ReportLine::Kind::Detail && detail < int(std::size(cases))) l.cells[1] = QString::fromUtf8(cases[detail++].given);
  ASSERT_EQ(detail, int(std::size(cases)));
  const QString pdf = path("texto.pdf");
  EXPECT_EQ(writePdf(m, pdf), 1);
  const QString text = layoutText(pdf);
  for (const auto& c : cases) EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << c.shown << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Relatório de Ação — “Teste” ?"))) << text.toStdString();
  const QString info = infoOf(pdf);
  EXPECT_TRUE(info.contains("Title:") && info.contains(title)) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+1\n)"))) << info.toStdString();
}

// A text wider than its column is cut with "…" and stays inside the column;
// one that fits is left whole; a footer's label is cut before its sum.
TEST_F(PdfWriter, LongTextsAreElidedInsideTheirColumn) {
  const QString longName = QString::fromUtf8("Distribuidora Farmacêutica Internacional de Remédios");
  const QString fits = QString::fromUtf8("Drogaria Nova Esperança");
  ReportModel m = model({row(longName, 10), row(fits, 20), row("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 30)});
  QString longLabel = QString::fromUtf8("Total de");
  for (int i = 0; i < 12; ++i) longLabel += QString::fromUtf8(" transferência programada");
  for (ReportLine& l : m.lines)
    if (l.kind == ReportLine::Kind::GroupFooter) l.label = longLabel;
  const QString pdf = path("longo.pdf");
  writePdf(m, pdf);
  const std::vector<Page> pages = wordsOf(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const Page& p = pages[0];
  const Word* nextColumn = find(p, QString::fromUtf8("Descrição"));
  const Word* sum = find(p, "60,00");
  ASSERT_TRUE(nextColumn && sum);

  const QString text = layoutText(pdf);
  EXPECT_FALSE(text.contains(longName));
  EXPECT_TRUE(text.contains(fits));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Distribuidora Farmacêutica"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("WWWWWWWWWW"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Total de transferência programada"))) << text.toStdString();
  // The cut texts end in "…", left of the next column (the names) or of the sum (the label).
  int names = 0, labels = 0;
  for (const Word& w : p) {
    if (!w.text.endsWith(QChar(0x2026))) continue;
    if (w.x1 < nextColumn->x0) ++names;
    else if (w.x1 < sum->x0 && std::abs(w.y1 - sum->y1) < 1) ++labels;
    else ADD_FAILURE() << "out of its box: " << w.text.toStdString();
  }
  EXPECT_EQ(names, 2) << text.toStdString();
  EXPECT_EQ(labels, 1) << text.toStdString();
}

// Right-aligned money: every amount of a column ends where its heading ends,
// whatever its width, in rows, group sums and the grand total.
TEST_F(PdfWriter, MoneyColumnsEndOnTheSameLine) {
  ReportModel m = model({row("a", 0.5), row("b", 1234.56), row("c", 123456789.01), row("d", -50, "Cheque"), row("e", 7, "Cheque")});
  const QString pdf = path("valores.pdf");
  writePdf(m, pdf);
  const std::vector<Page> pages = wordsOf(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const Page& p = pages[0];
  const Word* heading = nullptr;
  for (const Word& w : p)
    if (w.text == "Valor" && (!heading || w.x1 > heading->x1)) heading = &w;  // "Valor", not "Valor Pago"
  ASSERT_TRUE(heading);
  int amounts = 0;
  for (const char* a : {"0,50", "1.234,56", "123.456.789,01", "-50,00", "7,00", "123.458.024,07", "-43,00", "123.457.981,07"}) {
    SCOPED_TRACE(a);
    int found = 0;
    for (const Word& w : p) {
      if (w.text != a) continue;
      ++found;
      EXPECT_NEAR(w.x1, heading->x1, 0.05);
    }
    EXPECT_GE(found, 1);
    amounts += found;
  }
  EXPECT_EQ(amounts, 8);
}

// The preview's painter and the writer put the same words at the same
// places on the same pages (Qt kerns some pairs, the writer does not: a
// point or so along a line), landscape and portrait, with a subtitle, with
// groups running over page breaks.
TEST_F(PdfWriter, SamePagesAsThePainter) {
  std::vector<Row> rows = testutil::sampleRows();
  for (int i = 0; i < 120; ++i) {
    Row r = row(QString::fromUtf8("Fornecedor nº %1 Ação").arg(i + 1), 10 + i * 1.25, i < 70 ? "Boleto" : "Cheque");
    r.numDocumento = QString::number(4000 + i);
    r.descricao = i % 2 ? "Aluguel" : QString::fromUtf8("Energia elétrica");
    rows.push_back(r);
  }
  for (const char* layout : {"RelCP.rpt", "RelCPG.rpt", "RelCPD.rpt", "ChePreE.rpt"}) {
    SCOPED_TRACE(layout);
    const ReportModel m = model(rows, layout);
    const QString ours = path("nosso.pdf"), qts = path("qt.pdf");
    const int pages = writePdf(m, ours);
    {
      QPdfWriter writer(qts);
      writer.setResolution(300);
      EXPECT_EQ(renderToDevice(m, writer), pages);
    }
    ASSERT_GE(pages, 2);
    const std::vector<Page> a = wordsOf(qts), b = wordsOf(ours);
    ASSERT_EQ(a.size(), size_t(pages));
    ASSERT_EQ(b.size(), size_t(pages));
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE(p + 1);
      EXPECT_EQ(a[p].size(), b[p].size());
      for (const Word& w : a[p]) {
        const Word* best = nullptr;
        double bestD = 1e9;
        for (const Word& v : b[p]) {
          if (v.text != w.text) continue;
          const double d = std::abs(v.y1 - w.y1) + std::min(std::abs(v.x0 - w.x0), std::abs(v.x1 - w.x1));
          if (d < bestD) bestD = d, best = &v;
        }
        ASSERT_TRUE(best) << w.text.toStdString();
        EXPECT_NEAR(best->y1, w.y1, 0.3) << w.text.toStdString();
        EXPECT_LT(std::min(std::abs(best->x0 - w.x0), std::abs(best->x1 - w.x1)), 2.0) << w.text.toStdString();
      }
    }
  }
}

// A report without rows is one well-formed page saying so.
TEST_F(PdfWriter, EmptyReportIsOneSoundPage) {
  const ReportModel m = model({}, "RelCPG.rpt");
  const QString pdf = path("vazio.pdf");
  EXPECT_EQ(writePdf(m, pdf), 1);
  EXPECT_TRUE(infoOf(pdf).contains(QRegularExpression(R"(Pages:\s+1\n)")));
  EXPECT_TRUE(layoutText(pdf).contains(QString::fromUtf8("Nenhum lançamento no período.")));
}

// A write that fails part way (the disk full) or cannot start: an error
// naming the file, the older PDF untouched, no temporary file left.
TEST_F(PdfWriter, FailedWriteLeavesTheOldFileAndNothingElse) {
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back(row(QStringLiteral("Fornecedor %1").arg(i), i * 3.7));
  const ReportModel m = model(rows);
  const QString pdf = path("saida.pdf");
  {
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
  }
  const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
  try {
    FileLimit full(64 * 1024);
    writePdf(m, pdf);
    ADD_FAILURE() << "a failed write was reported as done";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8("Não foi possível gravar"))) << e.what();
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(pdf)) << e.what();
  }
  QFile old(pdf);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "anterior");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), before);

  const QString nowhere = path("falta/saida.pdf");
  EXPECT_THROW(writePdf(m, nowhere), std::runtime_error);
  EXPECT_FALSE(QFile::exists(nowhere));
}

}  // namespace
}  // namespace render
