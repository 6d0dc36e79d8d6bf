// relcp-suite report, run as the outside checks run it: a process on a suite
// folder, its exit status, its stderr and the tables it leaves.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "helpers/SuiteFixture.h"
#include "helpers/XlsxCells.h"
#include "os/File.h"
#include "os/QtFile.h"

using namespace testutil;

namespace {

struct Result {
  int exit;
  QStringList errLines;
};

Result runSuiteTool(const QStringList& args, const QString& envSuite = {}, const QString& command = "report") {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (envSuite.isEmpty())
    env.remove("ZEDUZIRI_DIR");
  else
    env.insert("ZEDUZIRI_DIR", envSuite);
  p.setProcessEnvironment(env);
  p.start(QString(RELCP_BIN_DIR) + "/relcp-suite", QStringList{command} + args);
  EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
  QString err = QString::fromUtf8(p.readAllStandardError());
  QStringList lines = err.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, lines};
}

// The text of a PDF as pdftotext lays it out.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

void smallSuite(Suite& s) {
  s.payables = {{1, "P", "Imobiliária", "Aluguel", "Boleto", "Aluguel da loja"},
                {2, "P", "Cia Luz", "Luz", "Carnê", "Conta de luz"},
                {3, "P", "Sem forma", "X", "", "Y"}};
  s.forms = {{"Boleto", 2}};
  s.instalments = {{1, 1, 1500, jun(5)}, {2, 1, 90, jun(6)}, {3, 1, 10, jun(7)},
                   {1, 2, 1500, jun(8), 1500, jun(16)}, {1, 3, 1500, jun(9), 1500, jun(1)}};
  s.write();
}

}  // namespace

TEST(ReportCommand, ListingToPdfWithMessagesOnStderr) {
  Suite s;
  smallSuite(s);
  const QString pdf = s.path() + "/out.pdf";
  const Result r = runSuiteTool({"--suite", s.path(), "--today", "15/06/2026", "--pdf", pdf, "1", "01/06/2026",
                                 "30/06/2026"});
  EXPECT_EQ(r.exit, 0) << r.errLines.join('\n').toStdString();
  EXPECT_EQ(r.errLines, (QStringList{
                            "Erro de consistência. Código FP: Carnê. Ver Contas a Pagar (Código CPR:2",
                            "Erro de consistência. Forma de Pagamento não informada. Ver, em Contas a Pagar, o Código CPR:3",
                        }));
  // TabCPR as the builder left it: unpaid and scheduled, not the paid one.
  const auto rows = s.tabCPR();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].parcela, "1/2");
  EXPECT_EQ(rows[1].saldo, 3000);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(5).startsWith("%PDF"));
  // What the reader sees: the title, the period, both rows and the total.
  QStringList pdfLines;
  for (const QString& line : pdfText(pdf).split('\n')) pdfLines << line.simplified();
  for (const char* want : {"Forma de pagamento: (não informada)",
                           "05/06/26 Imobiliária Aluguel da loja 1/2 0,00 1.500,00",
                           "08/06/26 Imobiliária Aluguel da loja 2/2 16/06/26 1.500,00 1.500,00",
                           "Total geral a pagar (2 parcelas) 3.000,00"})
    EXPECT_TRUE(pdfLines.contains(QString::fromUtf8(want))) << want << "\n" << pdfLines.join('\n').toStdString();
  EXPECT_TRUE(pdfLines.contains("Contas a Pagar por Forma de Pagamento Página 1 de 1")) << pdfLines.join('\n').toStdString();
  EXPECT_EQ(pdfLines.filter(QRegularExpression("^Período: 01/06/26 a 30/06/26 Impresso em \\d\\d/\\d\\d/\\d{4} às \\d\\d:\\d\\d$")).size(), 1)
      << pdfLines.join('\n').toStdString();

  // As on the panel, an empty Periodo gets a new record that is not posted.
  auto periodTable = px::PxTable::open(os::fsPath(s.dados("Periodo.DB")), px::OpenMode::ReadOnly);
  EXPECT_EQ(periodTable->recordCount(), 0u);

  // --xlsx alone, and both files from one run (the viewer's tests read the workbook back).
  const QString xlsx = s.path() + "/out.xlsx";
  QFile::remove(pdf);
  for (const QStringList& files : {QStringList{"--xlsx", xlsx}, QStringList{"--pdf", pdf, "--xlsx", xlsx}}) {
    QFile::remove(xlsx);
    const Result x = runSuiteTool(QStringList{"--suite", s.path(), "--today", "15/06/2026"} + files +
                                  QStringList{"1", "01/06/2026", "30/06/2026"});
    EXPECT_EQ(x.exit, 0) << x.errLines.join('\n').toStdString();
    QFile w(xlsx);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly));
    EXPECT_TRUE(w.read(2).startsWith("PK"));  // a zip, as every .xlsx
    // The same report, cell by cell, as a spreadsheet reads it.
    QString why;
    const QVector<QStringList> cells = testutil::xlsxCells(xlsx, &why);
    EXPECT_EQ(cells, (QVector<QStringList>{
                         {"Contas a Pagar por Forma de Pagamento"},
                         {"Período: 01/06/26 a 30/06/26"},
                         {"Vencto.", "Fornecedor", "Descrição", "Parcela", "Documento", "Conta", "Pagto. Prog.",
                          "Valor Pago", "Valor"},
                         {"Forma de pagamento: (não informada)"},
                         {"2026-06-05", "Imobiliária", "Aluguel da loja", "1/2", "", "", "", "0.00", "1500.00"},
                         {"2026-06-08", "Imobiliária", "Aluguel da loja", "2/2", "", "", "2026-06-16", "1500.00", "1500.00"},
                         {"Total de (não informada) (2 parcelas)", "", "", "", "", "", "", "", "3000.00"},
                         {"Total geral a pagar (2 parcelas)", "", "", "", "", "", "", "", "3000.00"},
                     }))
        << why.toStdString();
  }
  EXPECT_TRUE(QFile::exists(pdf));
}

TEST(ReportCommand, PeriodIsStoredInPeriodo) {
  Suite s;
  smallSuite(s);
  px::PxTable::create(os::fsPath(s.dados("Periodo.DB")), data::periodoFields(), {},
                      {{date(QDate(2025, 1, 1)), date(QDate(2025, 1, 31))}});
  const Result r = runSuiteTool({"--suite", s.path(), "--today", "15/06/2026", "--pdf", s.path() + "/p.pdf", "4",
                                 "01/06/2026", ""});
  EXPECT_EQ(r.exit, 0);
  auto periodTable = px::PxTable::open(os::fsPath(s.dados("Periodo.DB")), px::OpenMode::ReadOnly);
  ASSERT_EQ(periodTable->recordCount(), 1u);
  EXPECT_EQ(periodTable->record(0).date(periodTable->requireField("DataInicial")), calendar::paradoxDay(jun(1)));
  EXPECT_TRUE(periodTable->record(0).isBlank(periodTable->requireField("DataFinal")));
  // An empty end date is day 0: the scan stops at the first instalment.
  EXPECT_TRUE(s.tabCPR().empty());

  // Two-digit years, as on the period panel.
  const Result shortYears = runSuiteTool({"--suite", s.path(), "--today", "15/06/2026", "--pdf", s.path() + "/p.pdf", "4",
                                          "01/06/26", "30/6/26"});
  EXPECT_EQ(shortYears.exit, 0) << shortYears.errLines.join('\n').toStdString();
  auto again = px::PxTable::open(os::fsPath(s.dados("Periodo.DB")), px::OpenMode::ReadOnly);
  EXPECT_EQ(again->record(0).date(again->requireField("DataFinal")), calendar::paradoxDay(jun(30)));
}

TEST(ReportCommand, ChartFillsDespConsAndDrawsThePicture) {
  Suite s;
  smallSuite(s);
  const QString png = s.path() + "/chart.png";
  // The suite folder from the environment this time; empty dates are no dates.
  const Result r = runSuiteTool({"--today", "15/06/2026", "--png", png, "31", "01/06/2026", "30/06/2026"}, s.path());
  EXPECT_EQ(r.exit, 0) << r.errLines.join('\n').toStdString();
  EXPECT_EQ(r.errLines.size(), 2);
  EXPECT_EQ(s.despCons(), (std::vector<std::pair<QString, double>>{{"Aluguel", 4500}}));
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(4), QByteArray("\x89PNG"));
}

// Both charts go to a PDF (the chart, then a table of DespCons with its
// total) and to a PNG; each file is written whole.
TEST(ReportCommand, ChartsToPdfAndPng) {
  Suite s;
  smallSuite(s);
  struct Case {
    const char* code;
    const char* title;
    QStringList rows;  // as pdftotext lays them out
    const char* total;
  };
  const Case cases[] = {
      {"31", "Resumo das Despesas", {"Aluguel", "4.500,00"}, "Total (1 despesa)"},
      // Code 91 counts only what is unpaid as of "today": the instalment paid on 01/06 is left out.
      {"91", "Resumo das Contas a Pagar", {"Aluguel", "3.000,00"}, "Total (1 despesa)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const QString pdf = s.path() + "/grafico.pdf", png = s.path() + "/grafico.png";
    QFile::remove(pdf);
    QFile::remove(png);
    const Result r = runSuiteTool({"--suite", s.path(), "--today", "15/06/2026", "--pdf", pdf, "--png", png, c.code,
                                   "01/06/2026", "30/06/2026"});
    EXPECT_EQ(r.exit, 0) << r.errLines.join('\n').toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(c.title)) << text.toStdString();
    EXPECT_TRUE(text.contains("Período: 01/06/26 a 30/06/26")) << text.toStdString();
    EXPECT_TRUE(text.contains("Despesa")) << text.toStdString();
    for (const QString& cell : c.rows) EXPECT_TRUE(text.contains(cell)) << cell.toStdString();
    EXPECT_TRUE(text.contains(c.total)) << text.toStdString();
    QFile g(png);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.read(4), QByteArray("\x89PNG"));
    EXPECT_TRUE(QDir(s.path()).entryList({"grafico*"}, QDir::Files).size() == 2);  // no temporary left
  }

  // An empty period: the chart says so, the table totals nothing.
  const QString pdf = s.path() + "/vazio.pdf";
  const Result r = runSuiteTool({"--suite", s.path(), "--pdf", pdf, "31", "01/01/2020", "31/01/2020"});
  EXPECT_EQ(r.exit, 0);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains("Nenhuma despesa no período")) << text.toStdString();
  EXPECT_TRUE(text.contains("Total (0 despesas)")) << text.toStdString();

  // A picture only for the charts; a file that cannot be written is an error.
  EXPECT_EQ(runSuiteTool({"--suite", s.path(), "--png", s.path() + "/l.png", "1", "01/06/2026", "30/06/2026"}).exit, 2);
  EXPECT_FALSE(QFile::exists(s.path() + "/l.png"));
  const Result bad = runSuiteTool({"--suite", s.path(), "--pdf", s.path() + "/nao/existe.pdf", "31", "", ""});
  EXPECT_EQ(bad.exit, 1);
  ASSERT_FALSE(bad.errLines.isEmpty());
  EXPECT_TRUE(bad.errLines.back().contains("Não foi possível gravar")) << bad.errLines.back().toStdString();
}

TEST(ReportCommand, ExitStatusOfBadRequests) {
  Suite s;
  smallSuite(s);
  const QString dir = s.path();
  struct Case {
    QStringList args;
    int exit;
  };
  const Case cases[] = {
      {{"--suite", dir, "10", "01/06/2026", "30/06/2026"}, 2},           // a code that calls no builder
      {{"--suite", dir, "um", "01/06/2026", "30/06/2026"}, 2},           // not a number
      {{"--suite", dir, "1", "31/02/2026", "30/06/2026"}, 2},            // not a date
      {{"--suite", dir, "1", "01/06/026", "30/06/2026"}, 2},             // a year of three digits
      {{"--suite", dir, "1", "001/06/2026", "30/06/2026"}, 2},           // a day of three digits
      {{"--suite", dir, "1", "01 / 06 / 2026", "30/06/2026"}, 2},        // spaces inside
      {{"--suite", dir, "1", "01/06/2026/1", "30/06/2026"}, 2},          // a fourth part
      {{"--suite", dir, "1", "01/06/2026"}, 2},                          // an argument missing
      {{"--suite", dir, "--mystery", "1", "01/06/2026", "30/06/2026"}, 2},
      {{"--suite", dir, "--today", "ontem", "1", "", ""}, 2},
      {{"--suite", dir + "/nowhere", "1", "", ""}, 2},
  };
  for (const Case& c : cases) {
    const Result r = runSuiteTool(c.args);
    EXPECT_EQ(r.exit, c.exit) << c.args.join(' ').toStdString();
    EXPECT_FALSE(r.errLines.isEmpty());
  }
  // Nothing was built by any of them.
  EXPECT_TRUE(s.tabCPR().empty());
}

// A chart without a file: its sums are made and the user is told where the picture is.
TEST(ReportCommand, ChartWithoutAFileMakesItsSumsAndSaysWhereThePictureIs) {
  Suite s;
  smallSuite(s);
  const Result r = runSuiteTool({"--suite", s.path(), "--today", "15/06/2026", "31", "01/06/2026", "30/06/2026"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_TRUE(r.errLines.join('\n').contains("--png")) << r.errLines.join('\n').toStdString();
  EXPECT_FALSE(s.tabCPR().empty());
}

TEST(ReportCommand, EngineFailureGivesItsMessage) {
  Suite s;
  smallSuite(s);
  QFile::remove(s.dados("FormasPg.db"));
  const Result r = runSuiteTool({"--suite", s.path(), "--pdf", s.path() + "/x.pdf", "1", "", ""});
  EXPECT_EQ(r.exit, 1);
  ASSERT_EQ(r.errLines.size(), 1);
  EXPECT_TRUE(r.errLines[0].contains("FormasPg", Qt::CaseInsensitive)) << r.errLines[0].toStdString();
  EXPECT_FALSE(QFile::exists(s.path() + "/x.pdf"));
}

// A report for the preview starts without the window, chart and print
// libraries (they take longer to load than a week's report takes to build);
// only a run that draws loads them, from the module beside the program. Nor
// does it load Qt Network: the viewer's channel is a plain local socket here
// (on Windows it is Qt's named pipe).
// A table another program holds: the wait is said once on stderr, as the
// window says it on its status line, and after a few seconds the table is named.
TEST(ReportCommand, ATableAnotherProgramHoldsIsSaidWhileWaited) {
  struct Case {
    const char* table;
    bool exclusive;  // the other program's lock
    int releaseMs;   // let go after this; 0: held for good
    int exit;
  };
  const Case cases[] = {
      {"Parcelas.DB", true, 0, 1},
      {"TABCPR.db", false, 0, 1},
      {"Parcelas.DB", true, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.releaseMs ? " released" : " held"));
    Suite s;
    smallSuite(s);
    os::File other = os::File::openReadWrite(os::fsPath(s.dados(c.table)));
    std::optional<os::File::Lock> theirs;
    theirs.emplace(other, c.exclusive);
    std::thread release;
    if (c.releaseMs)
      release = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseMs));
        theirs.reset();
      });
    const Result r = runSuiteTool({"--suite", s.path(), "--today", "15/06/2026", "--pdf", s.path() + "/out.pdf", "1",
                                   "01/06/2026", "30/06/2026"});
    if (release.joinable()) release.join();
    theirs.reset();
    EXPECT_EQ(r.exit, c.exit) << r.errLines.join('\n').toStdString();
    const QStringList waits = r.errLines.filter("Aguardando outro programa liberar a tabela");
    ASSERT_EQ(waits.size(), 1) << r.errLines.join('\n').toStdString();
    EXPECT_TRUE(waits[0].contains(c.table)) << waits[0].toStdString();
    if (c.exit != 0) {
      EXPECT_TRUE(r.errLines.last().contains("outro programa está usando a tabela")) << r.errLines.join('\n').toStdString();
      EXPECT_TRUE(r.errLines.last().contains(c.table)) << r.errLines.last().toStdString();
    }
  }
}

TEST(ReportCommand, DrawingLibrariesLoadOnlyForFiles) {
  QFile exe(QString(RELCP_BIN_DIR) + "/relcp-suite");
  ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
  const QByteArray bytes = exe.readAll();
  if (bytes.startsWith("\x7f" "ELF")) {
    const char* const libs[] = {"libQt6Widgets", "libQt6Gui", "libQt6Charts", "libQt6PrintSupport", "libQt6Network"};
    for (const char* lib : libs) EXPECT_FALSE(bytes.contains(lib)) << lib;
    // Nor through a library it loads: the loader's own list of what it maps.
    QProcess trace;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_TRACE_LOADED_OBJECTS", "1");
    trace.setProcessEnvironment(env);
    trace.start(exe.fileName(), {"--help"});
    ASSERT_TRUE(trace.waitForFinished(60000));
    const QByteArray loaded = trace.readAllStandardOutput();
    ASSERT_TRUE(loaded.contains("libQt6Core")) << loaded.constData();
    for (const char* lib : libs) EXPECT_FALSE(loaded.contains(lib)) << lib << "\n" << loaded.constData();
  }

  // Without the module a run that draws says so and writes nothing.
  Suite s;
  smallSuite(s);
  QTemporaryDir alone;
  const QString copy = alone.filePath("relcp-suite");
  ASSERT_TRUE(QFile::copy(exe.fileName(), copy));
  const QString pdf = s.path() + "/out.pdf";
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(copy, {"report", "--suite", s.path(), "--today", "15/06/2026", "--pdf", pdf, "1", "01/06/2026", "30/06/2026"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                  .startsWith("Não foi possível carregar o módulo de desenho dos relatórios (relcp-suite-draw)"));
  EXPECT_FALSE(QFile::exists(pdf));
}

// relcp-suite aging: the CSV a spreadsheet opens, the files drawn, the refusals.
TEST(AgingCommand, CsvPdfAndWorkbook) {
  Suite s;
  smallSuite(s);
  const QString csv = s.path() + "/aging.csv", pdf = s.path() + "/aging.pdf", xlsx = s.path() + "/aging.xlsx";
  Result r = runSuiteTool({"--suite", s.path(), "--date", "15/06/2026", "--csv", csv, "--pdf", pdf, "--xlsx", xlsx},
                          {}, "aging");
  ASSERT_EQ(r.exit, 0) << r.errLines.join('\n').toStdString();
  EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join('\n').toStdString();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The payables without a known payment form count too; the paid one does not.
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            QString::fromUtf8("\xEF\xBB\xBF"
                              "Fornecedor;A vencer;1\u201330;31\u201360;61\u201390;Acima de 90;Total\r\n"
                              "Cia Luz;0,00;90,00;0,00;0,00;0,00;90,00\r\n"
                              "Imobiliária;0,00;3000,00;0,00;0,00;0,00;3000,00\r\n"
                              "Sem forma;0,00;10,00;0,00;0,00;0,00;10,00\r\n"
                              "Total geral;0,00;3100,00;0,00;0,00;0,00;3100,00\r\n"));
  for (const auto& [file, magic] : {std::pair{pdf, QByteArray("%PDF")}, std::pair{xlsx, QByteArray("PK")}}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(out.read(4).startsWith(magic)) << file.toStdString();
  }
  // The PDF and the workbook say what the CSV says.
  QStringList pdfLines;
  for (const QString& line : pdfText(pdf).split('\n')) pdfLines << line.simplified();
  for (const char* want : {"Posição em 15/06/2026", "Fornecedor A vencer 1–30 31–60 61–90 Acima de 90 Total",
                           "Cia Luz 0,00 90,00 0,00 0,00 0,00 90,00", "Imobiliária 0,00 3.000,00 0,00 0,00 0,00 3.000,00",
                           "Sem forma 0,00 10,00 0,00 0,00 0,00 10,00", "Total geral 0,00 3.100,00 0,00 0,00 0,00 3.100,00"})
    EXPECT_TRUE(pdfLines.contains(QString::fromUtf8(want))) << want << "\n" << pdfLines.join('\n').toStdString();
  QString why;
  EXPECT_EQ(testutil::xlsxCells(xlsx, &why),
            (QVector<QStringList>{
                {"Contas a Pagar em Aberto por Faixa de Atraso"},
                {"Resumo por fornecedor"},
                {"Posição em 15/06/2026"},
                {"Fornecedor", "A vencer", "1–30", "31–60", "61–90", "Acima de 90", "Total"},
                {"Cia Luz", "0.00", "90.00", "0.00", "0.00", "0.00", "90.00"},
                {"Imobiliária", "0.00", "3000.00", "0.00", "0.00", "0.00", "3000.00"},
                {"Sem forma", "0.00", "10.00", "0.00", "0.00", "0.00", "10.00"},
                {"Total geral", "0.00", "3100.00", "0.00", "0.00", "0.00", "3100.00"},
            }))
      << why.toStdString();
  r = runSuiteTool({"--suite", s.path(), "--date", "15/06/2026", "--supplier", "i*", "--csv", csv}, {}, "aging");
  ASSERT_EQ(r.exit, 0);
  QFile again(csv);  // written whole anew: a new file
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(again.readAll()).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(lines.mid(1), (QStringList{"Imobiliária;0,00;3000,00;0,00;0,00;0,00;3000,00",
                                       "Total geral;0,00;3000,00;0,00;0,00;0,00;3000,00"}));
}

TEST(AgingCommand, ExitStatusOfBadRequests) {
  Suite s;
  smallSuite(s);
  const QString csv = s.path() + "/aging.csv";
  for (const QStringList& bad : {QStringList{"--ranges", "30,20"}, QStringList{"--ranges", "0"},
                                 QStringList{"--ranges", "1,2,3,4,5,6,7"}, QStringList{"--ranges", "x"},
                                 QStringList{"--date", "32/01/2026"}, QStringList{"demais"}}) {
    const Result r = runSuiteTool(QStringList{"--suite", s.path(), "--csv", csv} + bad, {}, "aging");
    EXPECT_EQ(r.exit, 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(r.errLines.join('\n').contains("uso: relcp-suite aging")) << bad.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(csv));
  }
  const QString nowhere = s.path() + "/nao/existe/aging.csv";
  const Result r = runSuiteTool({"--suite", s.path(), "--csv", nowhere}, {}, "aging");
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(r.errLines.join('\n').contains(QDir::toNativeSeparators(nowhere))) << r.errLines.join('\n').toStdString();
}
