#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QSet>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>

#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"
#include "render/ExpenseChartView.h"
#include "render/PageGeometry.h"
#include "render/Renderer.h"

namespace render {
namespace {

// The runner's and the catalog's names, as the code under test takes them.
using namespace runner;
using namespace reports;

using testutil::Row;

// The text of a PDF as pdftotext lays it out; pages split at form feeds.
QStringList pdfPages(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// The line of `text` that holds `needle` (spaces squeezed), or "".
QString lineWith(const QString& text, const QString& needle) {
  for (QString l : text.split('\n')) {
    l = l.simplified();
    if (l.contains(needle)) return l;
  }
  return {};
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    table_ = dir_.filePath("TABCPR.db");
    testutil::writeTabCpr(table_, testutil::sampleRows());
  }
  // Renders the stock layout over the table; returns the PDF's pages.
  QStringList render(const QString& layoutName, int* pageCount = nullptr) {
    RunRequest req;
    req.tablePath = table_;
    req.periodStart = testutil::dayNumber(2026, 3, 1);
    req.periodEnd = testutil::dayNumber(2026, 3, 31);
    const Layout l = parseLayout(reports::stockLayoutText(layoutName), layoutName);
    const ReportModel m = buildModel(l, readWorkTable(table_, layoutFields(l)), req, QDateTime(QDate(2026, 3, 15), QTime(9, 5)));
    const QString pdf = dir_.filePath(QFileInfo(layoutName).completeBaseName() + ".pdf");
    const int pages = writePdf(m, pdf);
    if (pageCount) *pageCount = pages;
    const QString keep = qEnvironmentVariable("RELCP_TEST_KEEP_PDF");  // to look at them by eye
    if (!keep.isEmpty()) {
      QFile::remove(QDir(keep).filePath(QFileInfo(pdf).fileName()));
      QFile::copy(pdf, QDir(keep).filePath(QFileInfo(pdf).fileName()));
    }
    return pdfPages(pdf);
  }
  QTemporaryDir dir_;
  QString table_;
};

// Each stock layout over the same four instalments: its title, the page
// header, its groups with their sums on the same line as the label, and the
// grand total.
TEST_F(Render, EveryStockLayoutPrintsItsGroupsAndTotals) {
  struct Case {
    const char* layout;
    const char* title;
    std::vector<std::pair<const char*, const char*>> lines;  // label -> amount on that line
    std::vector<const char*> texts;
  } cases[] = {
      {"RelCP.rpt", "Contas a Pagar por Forma de Pagamento",
       {{"Total de Boleto (2 parcelas)", "1.324,46"}, {"Total de Cheque (2 parcelas)", "1.250,00"},
        {"Total geral a pagar (4 parcelas)", "2.574,46"}},
       {"Forma de pagamento: Boleto", "Imobiliária São João", "Pagto. Prog."}},
      {"RelCPG.rpt", "Contas a Pagar",
       {{"Total geral a pagar (4 parcelas)", "2.574,46"}, {"Funcionários", "2.574,46"}},
       {"Acumulado", "Parcelas a vencer em ordem de vencimento"}},
      {"RelCPD.rpt", "Consolidação de Contas a Pagar por Despesa",
       {{"Total geral (4 parcelas)", "2.574,46"}},
       {"Despesa: Aluguel da loja", "Despesa: Energia elétrica", "Total da despesa (1 parcela)"}},
      {"RelCPR.rpt", "Valores Pagos por Despesa",
       {{"Total geral (4 parcelas)", "2.574,46 1.250,00"}},
       {"Despesa: Folha de pagamento", "Valor Pago"}},
      {"RelCAPC.rpt", "Contas a Pagar por Conta",
       {{"Total da conta 001-1 (2 parcelas)", "1.324,46"}, {"Total da conta 002-7 (2 parcelas)", "1.250,00"}},
       {"Conta: 001-1", "Conta: 002-7"}},
      {"ChePreE.rpt", "Cheques Pré-datados Emitidos",
       {{"Total de Cheque (2 parcelas)", "1.250,00"}, {"Total geral (2 parcelas)", "1.250,00"}},
       {"Nº Cheque", "850012", "Bom para", "Só cheques sem data de pagamento"}},
      {"RelCPF.rpt", "Contas Pagas por Forma de Pagamento",
       {{"Total pago em Cheque (2 parcelas)", "1.250,00 1.250,00"}, {"Total geral pago (4 parcelas)", "2.574,46 1.250,00"}},
       {"Saldo", "Forma de pagamento: Cheque"}},
      {"RelCPFG.rpt", "Contas Pagas",
       {{"Total geral pago (4 parcelas)", "2.574,46 1.250,00"}},
       {"Parcelas pagas em ordem de pagamento"}},
      {"RelCT.rpt", "Despesas por Forma de Pagamento",
       {{"Total de Boleto (2 parcelas)", "1.324,46 0,00"}, {"Total geral (4 parcelas)", "2.574,46 1.250,00"}},
       {"Situação", "Pago Antecipado", "VENCENDO HOJE", "Atrasado"}},
      {"RelCPC.rpt", "Contas Pagas por Conta",
       {{"Total da conta 002-7 (2 lançamentos)", "1.250,00"}, {"Total geral (4 lançamentos)", "2.574,46"}},
       {"Fornecedor / Histórico", "Conta: 001-1", "Pagamentos e transferências"}},
  };
  ASSERT_EQ(std::size(cases), size_t(reports::stockLayoutNames().size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const QStringList pages = render(c.layout);
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages[0];
    EXPECT_EQ(lineWith(text, QString::fromUtf8(c.title)).indexOf(QString::fromUtf8(c.title)), 0) << text.toStdString();
    EXPECT_FALSE(lineWith(text, QString::fromUtf8("Página 1 de 1")).isEmpty()) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Período: 01/03/26 a 31/03/26"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Impresso em 15/03/2026 às 09:05"))) << text.toStdString();
    for (const auto& [label, amount] : c.lines) {
      const QString line = lineWith(text, QString::fromUtf8(label));
      EXPECT_TRUE(line.endsWith(QString::fromUtf8(amount))) << label << " -> " << line.toStdString();
    }
    for (const char* t : c.texts) EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  }
}

// A long table: page breaks, the page header and column headings on every
// page, a group running over a break carries its heading again, and the
// grand total comes once, on the last page.
TEST_F(Render, LongTableBreaksPagesAndRepeatsHeadings) {
  std::vector<Row> rows;
  double total = 0;
  for (int i = 0; i < 240; ++i) {
    Row r;
    r.venc = QDate(2026, 3, 1).addDays(i % 31);
    r.valor = 10 + i * 0.25;
    total += r.valor;
    r.cliFor = QString::fromUtf8("Fornecedor nº %1").arg(i + 1);
    r.descricao = QString::fromUtf8("Despesa de manutenção");
    r.meio = i < 150 ? "Boleto" : "Cheque";
    r.parcela = "1/1";
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  int pages = 0;
  const QStringList text = render("RelCP.rpt", &pages);
  ASSERT_GE(text.size(), 4);
  EXPECT_EQ(text.size(), pages);
  int continued = 0, details = 0;
  for (int p = 0; p < text.size(); ++p) {
    SCOPED_TRACE(p + 1);
    EXPECT_FALSE(lineWith(text[p], "Contas a Pagar por Forma de Pagamento").isEmpty());
    EXPECT_FALSE(lineWith(text[p], QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages)).isEmpty());
    EXPECT_FALSE(lineWith(text[p], "Vencto. Fornecedor").isEmpty());
    EXPECT_TRUE(text[p].contains(QString::fromUtf8("Período: 01/03/26 a 31/03/26")));
    continued += text[p].count(QString::fromUtf8("(continuação)"));
    details += text[p].count(QString::fromUtf8("Fornecedor nº"));
    EXPECT_EQ(text[p].contains("Total geral a pagar"), p == text.size() - 1);
  }
  EXPECT_EQ(details, 240);
  EXPECT_GE(continued, pages - 2);  // every page after the first but the Boleto->Cheque one, roughly
  EXPECT_TRUE(lineWith(text.last(), "Total geral a pagar (240 parcelas)").endsWith(formatMoney(total)));
}

// The viewer paints pages one at a time, in any order, some from a model of
// the first lines only: each page is the page the whole run prints, and a
// model still being built says "de ..." for the count.
TEST_F(Render, PagesPaintedOneAtATimeAreThoseOfTheWholeRun) {
  std::vector<Row> rows;
  for (int i = 0; i < 240; ++i) {
    Row r;
    r.venc = QDate(2026, 3, 1).addDays(i % 31);
    r.valor = 10 + i;
    r.cliFor = QString::fromUtf8("Fornecedor nº %1").arg(i + 1);
    r.meio = i < 150 ? "Boleto" : "Cheque";
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  int pages = 0;
  const QStringList whole = render("RelCP.rpt", &pages);
  ASSERT_GE(pages, 4);

  const Layout l = parseLayout(reports::stockLayoutText("RelCP.rpt"), "RelCP.rpt");
  const WorkTable table = readWorkTable(table_, layoutFields(l));
  RunRequest req;
  req.periodStart = testutil::dayNumber(2026, 3, 1);
  req.periodEnd = testutil::dayNumber(2026, 3, 31);
  ReportModel first;
  int told = 0;
  BuildHooks hooks;
  hooks.firstLines = 100;
  hooks.first = [&](const ReportModel& m) {
    first = m;
    ++told;
  };
  const ReportModel m = buildModel(l, table, req, QDateTime(QDate(2026, 3, 15), QTime(9, 5)), hooks);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(first.lines.size(), 100);
  EXPECT_EQ(m.rowCount, 240);

  // Last page first, on a 300 dpi PDF as writePdf makes it.
  const QString pdf = dir_.filePath("avulsas.pdf");
  {
    QPdfWriter writer(pdf);
    writer.setResolution(300);
    const PageSet set(m, writer);
    ASSERT_EQ(set.pageCount(), pages);
    const PageSet partial(first, writer, false);
    QPainter p(&writer);
    // The set paints in the layout's pixels.
    p.scale(300.0 / kLayoutDpi, 300.0 / kLayoutDpi);
    for (int i = pages - 1; i >= 0; --i) {
      set.paint(p, i);
      writer.newPage();
    }
    partial.paint(p, 0);
  }
  const QStringList text = pdfPages(pdf);
  ASSERT_EQ(text.size(), pages + 1);
  for (int i = 0; i < pages; ++i) EXPECT_EQ(text[pages - 1 - i], whole[i]) << "página " << i + 1;
  EXPECT_FALSE(lineWith(text.last(), QString::fromUtf8("Página 1 de ...")).isEmpty());
  auto body = [](const QString& page) {
    QStringList out;
    for (const QString& line : page.split('\n'))
      if (!line.contains(QString::fromUtf8("Página"))) out << line.simplified();
    return out;
  };
  EXPECT_EQ(body(text.last()), body(whole[0]));

  // A build asked to stop ends early.
  int asked = 0;
  BuildHooks stop;
  stop.cancelled = [&] { return ++asked > 0; };
  EXPECT_LT(buildModel(l, table, req, QDateTime::currentDateTime(), stop).rowCount, 240);
}

// What is printed, on a printer of whatever resolution and margins, is the
// saved PDF: the same pages, each with the same lines.
TEST_F(Render, PrintedPagesAreThoseOfThePdf) {
  std::vector<Row> rows;
  for (int i = 0; i < 90; ++i) {
    Row r;
    r.venc = QDate(2026, 3, 1).addDays(i % 31);
    r.valor = 10 + i;
    r.cliFor = QString::fromUtf8("Fornecedor nº %1").arg(i + 1);
    r.descricao = QString::fromUtf8("Despesa de março %1").arg(i);
    r.parcela = "1/3";
    r.meio = i < 40 ? "Boleto" : "Cheque";
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  int pages = 0;
  const QStringList saved = render("RelCP.rpt", &pages);
  ASSERT_GE(pages, 2);
  const Layout l = parseLayout(stockLayoutText("RelCP.rpt"), "RelCP.rpt");
  RunRequest req;
  req.periodStart = testutil::dayNumber(2026, 3, 1);
  req.periodEnd = testutil::dayNumber(2026, 3, 31);
  const ReportModel m =
      buildModel(l, readWorkTable(table_, layoutFields(l)), req, QDateTime(QDate(2026, 3, 15), QTime(9, 5)));
  auto lines = [](const QString& page) {
    QStringList out;
    for (const QString& line : page.split('\n'))
      if (!line.simplified().isEmpty()) out << line.simplified();
    return out;
  };
  for (const int dpi : {300, 600, 1200}) {
    for (const bool widerMargins : {false, true}) {
      SCOPED_TRACE(dpi);
      const QString pdf = dir_.filePath(QStringLiteral("impresso-%1-%2.pdf").arg(dpi).arg(widerMargins));
      {
        QPdfWriter printer(pdf);
        printer.setResolution(dpi);
        if (widerMargins) {
          // A device whose printable area starts further in: the report
          // keeps its own place on the sheet.
          preparePage(printer, l);
          printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
        }
        EXPECT_EQ(renderToDevice(m, printer), pages);
      }
      const QStringList printed = pdfPages(pdf);
      ASSERT_EQ(printed.size(), pages);
      for (int i = 0; i < pages; ++i) EXPECT_EQ(lines(printed[i]), lines(saved[i])) << "página " << i + 1;
    }
  }
}

// The PDF carries its fonts: a reader shows the letters the preview shows.
TEST_F(Render, PdfEmbedsItsFonts) {
  render("RelCP.rpt");
  QProcess p;
  p.start("pdffonts", {dir_.filePath("RelCP.pdf")});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QStringList fonts = QString::fromUtf8(p.readAllStandardOutput()).split('\n').mid(2);
  int listed = 0;
  for (const QString& f : fonts) {
    if (f.trimmed().isEmpty()) continue;
    ++listed;
    const QStringList cols = f.simplified().split(' ');
    EXPECT_TRUE(f.contains("TrueType")) << f.toStdString();
    // name, type..., enc, emb, sub, uni, object, id: "emb" and "sub" are yes.
    ASSERT_GE(cols.size(), 7);
    EXPECT_EQ(cols[cols.size() - 5], "yes") << f.toStdString();
    EXPECT_EQ(cols[cols.size() - 4], "yes") << f.toStdString();
  }
  EXPECT_EQ(listed, 2);
}

// An expense keeps its slice colour from one chart to the next, whatever the
// others; two expenses of one chart never share one while colours last.
TEST(ChartColours, FollowTheExpenseNotItsRank) {
  const QStringList names = {"Aluguel", "Luz", "Telefone", "Contador", "Medfarma", "Seguro"};
  QVector<bool> a, b;
  QHash<QString, QColor> first;
  for (const QString& n : names) first[n] = render::expenseColour(n, a);
  QSet<QRgb> distinct;
  for (const QColor& c : first) distinct.insert(c.rgb());
  EXPECT_EQ(distinct.size(), names.size());
  for (auto it = names.rbegin(); it != names.rend(); ++it) EXPECT_EQ(render::expenseColour(*it, b), first[*it]) << it->toStdString();
  QVector<bool> alone;
  EXPECT_EQ(render::expenseColour("Luz", alone), first["Luz"]);
}

TEST_F(Render, EmptyTableSaysSoAndTotalsZero) {
  testutil::writeTabCpr(table_, {});
  const QStringList text = render("RelCPG.rpt");
  ASSERT_EQ(text.size(), 1);
  EXPECT_TRUE(text[0].contains(QString::fromUtf8("Nenhum lançamento no período."))) << text[0].toStdString();
  EXPECT_TRUE(lineWith(text[0], "Total geral a pagar (0 parcelas)").endsWith("0,00")) << text[0].toStdString();
}

// The rules of a page: a heading (first or continued) is never a page's last
// line and is followed on its page by a row of its group; a page never starts
// with a group's footer or with the grand total; every line once, in order.
void expectSoundPages(const ReportModel& m, const QVector<QVector<int>>& pages) {
  using K = ReportLine::Kind;
  QVector<int> seen;
  for (int p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    ASSERT_FALSE(pages[p].isEmpty());
    const int last = pages[p].last();
    EXPECT_TRUE(last >= 0 && m.lines[last].kind != K::GroupHeader);
    for (int i = 0; i + 1 < pages[p].size(); ++i) {
      const int e = pages[p][i];
      if (e < 0 || m.lines[e].kind == K::GroupHeader) {
        const int next = pages[p][i + 1];
        EXPECT_TRUE(next >= 0 && m.lines[next].kind == K::Detail) << "heading without a row under it";
      }
    }
    const int first = pages[p].first();
    if (first >= 0) {
      EXPECT_TRUE(m.lines[first].kind != K::GroupFooter && m.lines[first].kind != K::Total);
    }
    for (int e : pages[p])
      if (e >= 0) seen << e;
  }
  QVector<int> all(m.lines.size());
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(seen, all);
}

TEST(Paginate, KeepsHeadingsWithTheirLines) {
  ReportModel m;
  auto add = [&](ReportLine::Kind k) { m.lines.append(ReportLine{k, {}, {}, {}}); };
  for (int g = 0; g < 3; ++g) {
    add(ReportLine::Kind::GroupHeader);
    for (int i = 0; i < 7; ++i) add(ReportLine::Kind::Detail);
    add(ReportLine::Kind::GroupFooter);
  }
  add(ReportLine::Kind::Total);
  // From the smallest page that holds a heading, a row, a footer and the total.
  for (double body : {6.4, 7.0, 8.0, 9.6, 10.0, 11.2, 13.0, 40.0}) {
    SCOPED_TRACE(body);
    expectSoundPages(m, paginate(m, body, 1.0));
  }
  // Smaller pages still get every line once, in order.
  for (double body : {0.5, 2.0, 5.0}) {
    QVector<int> seen;
    for (const auto& page : paginate(m, body, 1.0))
      for (int e : page)
        if (e >= 0) seen << e;
    EXPECT_EQ(seen.size(), m.lines.size()) << body;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << body;
  }
}

// Groups sized to end exactly at a page foot (heading 1.6 + rows + footer
// 1.6 lines), at and around the foot, with and without groups: the footer
// takes its group's last row to the next page, the grand total its footer.
TEST(Paginate, GroupsEndingAtThePageFoot) {
  using K = ReportLine::Kind;
  const double body = 1.6 + 10 + 1.6;  // one group of 10 rows fills the page
  for (int rows = 8; rows <= 13; ++rows) {
    for (bool grouped : {true, false}) {
      SCOPED_TRACE(QStringLiteral("%1 rows, grouped %2").arg(rows).arg(grouped).toStdString());
      ReportModel m;
      auto add = [&](K k) { m.lines.append(ReportLine{k, {}, {}, {}}); };
      for (int g = 0; g < 2; ++g) {
        if (grouped) add(K::GroupHeader);
        for (int i = 0; i < rows; ++i) add(K::Detail);
        if (grouped) add(K::GroupFooter);
      }
      add(K::Total);
      for (double line : {1.0, 0.1, 17.3}) {  // sums of non-integral heights too
        const auto pages = paginate(m, body * line, line);
        expectSoundPages(m, pages);
        // The total's page holds the footer (or the row) before it.
        const QVector<int>& lastPage = pages.last();
        ASSERT_GE(lastPage.size(), 2);
        EXPECT_EQ(lastPage.last(), m.lines.size() - 1);
        EXPECT_EQ(lastPage[lastPage.size() - 2], m.lines.size() - 2);
      }
      if (grouped && rows == 10) {
        // The first group fills page 1 exactly; nothing of it moves.
        const auto pages = paginate(m, body, 1.0);
        EXPECT_EQ(pages[0].size(), 12);
      }
    }
  }
}

}  // namespace
}  // namespace render
