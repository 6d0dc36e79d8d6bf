/*
 * Checks the parser that turns layout text into a Layout, and the stock layouts that go through
 * it. Broken text is run through messageOf, which hands back the wording of the LayoutError, so
 * tables of cases can search it for the file name and a fragment telling the fault; loadLayout is
 * tried apart, on paths that cannot be read. The stock layouts are parsed the same way and their
 * field names held against the fixture's list of work table fields. The expected fragments are
 * Portuguese, as the user reads them, so rewording a message in the parser means changing its
 * fragment here.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "runner/Layout.h"
#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"

namespace runner {
namespace {

// Gives an empty string when the text parses, so a layout accepted by mistake fails the search for
// the file name instead of slipping through. An exception of another type is not caught and fails
// the test.
std::string messageOf(const QByteArray& text) {
  try {
    parseLayout(text, "Teste.rpt");
  } catch (const LayoutError& e) {
    return e.what();
  }
  return {};
}

TEST(Layout, ParsesEveryPart) {
  const Layout l = parseLayout(R"~({
    "version": 1, "title": "Contas Pagas", "subtitle": "Sub", "orientation": "landscape",
    "sort": ["DataPagto"],
    "columns": [
      {"field": "DataVenc", "heading": "Vencto.", "width": 8, "format": "date"},
      {"field": "CliFor"},
      {"field": "Valor", "heading": "Valor", "format": "money"}
    ],
    "group": {"field": "Meio", "header": "Forma: {value}", "footer": "Total {value}", "sum": ["valor"], "empty": "-"},
    "totals": {"sum": ["Valor"]}
  })~",
                               "x.rpt");
  EXPECT_EQ(l.title, "Contas Pagas");
  EXPECT_TRUE(l.landscape);
  ASSERT_EQ(l.columns.size(), 3);
  EXPECT_EQ(l.columns[0].format, ColumnFormat::Date);
  EXPECT_EQ(l.columns[1].heading, "CliFor");  // heading defaults to the field
  EXPECT_EQ(l.columns[1].format, ColumnFormat::Text);
  EXPECT_EQ(l.group.field, "Meio");
  // The group sums "valor" while the column is "Valor": the parser finds the column whatever the
  // letter case, but keeps the name as the layout spelled it.
  EXPECT_EQ(l.group.sum, QStringList{"valor"});
  EXPECT_TRUE(l.hasTotals);
  // The layout's totals give no label, so this is the default one.
  EXPECT_EQ(l.totalsLabel, "Total geral");
  EXPECT_EQ(l.sort, QStringList{"DataPagto"});
}

// Each bad layout gives a message naming the file and telling what is wrong.
TEST(Layout, RefusesBadLayoutsWithAClearMessage) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{\n  \"title\": \"x\",\n  \"columns\": [\n    {\"field\": \"Valor\"},,\n  ]\n}", "linha 4"},
      {"{\n\"title\": \"x\"\n\"columns\": []}", "linha 3"},
      {"", "linha 1"},
      {"[1, 2]", "objeto JSON"},
      {R"~({"columns": []})~", "ao menos uma coluna"},
      {R"~({"columns": [{"heading": "x"}]})~", "não tem \"field\""},
      {R"~({"columns": [{"field": "Valor", "format": "moeda"}]})~", "formato \"moeda\""},
      {R"~({"columns": [{"field": "Valor", "width": -3}]})~", "\"width\""},
      {R"~({"orientation": "deitado", "columns": [{"field": "Valor"}]})~", "orientação"},
      {R"~({"version": 2, "columns": [{"field": "Valor"}]})~", "versão"},
      {R"~({"columns": [{"field": "Valor"}], "group": {"field": "Meio", "sum": ["Saldo"]}})~", "\"Saldo\""},
      {R"~({"columns": [{"field": "CliFor"}], "totals": {"sum": ["CliFor"]}})~", "não é uma coluna de valor"},
      {R"~({"title": 5, "columns": [{"field": "Valor"}]})~", "\"title\""},
      {R"~({"colums": [{"field": "Valor"}], "columns": [{"field": "Valor"}]})~", "chave \"colums\" desconhecida"},
      {R"~({"columns": [{"field": "Valor", "formato": "money"}]})~", "chave \"formato\" desconhecida na coluna 1"},
      {R"~({"columns": [{"field": "Valor"}], "totals": {"soma": ["Valor"]}})~", "chave \"soma\" desconhecida no total geral"},
      {R"~({"columns": [{"field": "Valor"}], "filter": {"patterns": ["x"]}})~", "\"filter\" não tem \"field\""},
      {R"~({"columns": [{"field": "Valor"}], "filter": {"field": "Meio", "patterns": []}})~", "ao menos um padrão"},
      {R"~({"columns": [{"field": "Valor"}], "filter": {"field": "Meio", "patterns": "x"}})~", "\"patterns\""},
      {R"~({"columns": [{"field": "Valor"}], "filter": {"field": "Meio", "padroes": ["x"]}})~", "chave \"padroes\" desconhecida no filtro"},
  };
  for (const Case& c : cases) {
    const std::string msg = messageOf(c.text);
    EXPECT_NE(msg.find("Teste.rpt"), std::string::npos) << c.text << "\n" << msg;
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.text << "\n" << msg;
  }
}

TEST(Layout, LineOfOffsetCountsNewlines) {
  const QByteArray t("a\nbc\n\nd");
  EXPECT_EQ(lineOfOffset(t, 0), 1);
  EXPECT_EQ(lineOfOffset(t, 2), 2);
  EXPECT_EQ(lineOfOffset(t, 6), 4);
  EXPECT_EQ(lineOfOffset(t, 999), 4);
}

TEST(Layout, MissingFileIsNamed) {
  try {
    loadLayout("/nao/existe/RelCP.rpt");
    FAIL();
  } catch (const LayoutError& e) {
    EXPECT_NE(std::string(e.what()).find("/nao/existe/RelCP.rpt"), std::string::npos);
  }
}

// What Qt or the system would say in English reaches the user in Portuguese,
// naming the file; an echoed value is cut, however long it came.
TEST(Layout, MessagesArePortugueseNameTheFileAndCutEchoes) {
  QTemporaryDir dir;
  const QString big = QString(1000000, QChar('p'));
  struct Case {
    const char* name;
    // Bytes rather than a literal, since two cases are built at run time: 5000 nested brackets and
    // a value of a million letters.
    QByteArray text;
    const char* words;
  } cases[] = {
      {"illegal value", R"~({"title": tru})~", "valor inválido"},
      {"too deeply nested", QByteArray(5000, '[') + QByteArray(5000, ']'), "aninhamento profundo demais"},
      {"unterminated string", R"~({"title": "abc)~", "texto sem aspas de fechamento"},
      {"50 MB-like orientation", R"~({"columns":[{"field":"A"}],"orientation":")~" + big.toUtf8() + R"~("})~",
       "orientação"},
  };
  for (const Case& c : cases) {
    const QString msg = QString::fromStdString(messageOf(c.text));
    EXPECT_TRUE(msg.contains(QString::fromUtf8(c.words))) << c.name << ": " << msg.left(300).toStdString();
    EXPECT_TRUE(msg.contains("Teste.rpt")) << c.name;
    // The million-letter orientation would burst this limit if the message echoed it whole.
    EXPECT_LT(msg.size(), 500) << c.name;
  }
  // Read from disk: a folder and a missing file, named, in Portuguese.
  const QString folder = dir.filePath("Pasta.rpt");
  // A folder with a layout's name exists but cannot be read as a file, a different failure from
  // the missing path beside it.
  QDir().mkpath(folder);
  for (const QString& path : {folder, dir.filePath("Sumiu.rpt")}) {
    // Stays empty if nothing is thrown, and then the search for the path fails.
    QString msg;
    try {
      loadLayout(path);
    } catch (const LayoutError& e) {
      msg = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(msg.contains(path)) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QString::fromUtf8("é uma pasta")) || msg.contains(QString::fromUtf8("não encontrado")))
        << msg.toStdString();
    // The system's own texts for both failures, "Is a directory" and "No such file or directory",
    // hold this word, so one search catches either.
    EXPECT_FALSE(msg.contains("directory", Qt::CaseInsensitive)) << msg.toStdString();
  }
}

// The stock layouts parse and only name fields of the work table.
TEST(StockLayouts, ParseAndNameOnlyWorkTableFields) {
  const QStringList names = reports::stockLayoutNames();
  // Names and order are both pinned: a new stock layout has to be added here too.
  EXPECT_EQ(names, (QStringList{"RelCP.rpt", "RelCPG.rpt", "RelCPD.rpt", "RelCPR.rpt", "RelCAPC.rpt", "ChePreE.rpt",
                                "RelCPF.rpt", "RelCPFG.rpt", "RelCT.rpt", "RelCPC.rpt"}));
  QStringList fields;
  for (const auto& f : testutil::tabCprFields()) fields << QString::fromStdString(f.name);
  for (const QString& n : names) {
    const Layout l = parseLayout(reports::stockLayoutText(n), n);
    EXPECT_FALSE(l.title.isEmpty()) << n.toStdString();
    QStringList used;
    for (const auto& c : l.columns) used << c.field;
    // A layout without a group or filter leaves an empty name, skipped below. Sums are not
    // gathered, because the parser already refuses a sum that is not one of the columns. The
    // lookup minds letter case, so stock layouts must spell fields exactly as the table does.
    used << l.group.field << l.sort << l.filter.field;
    for (const QString& u : used)
      if (!u.isEmpty()) {
        EXPECT_TRUE(fields.contains(u)) << n.toStdString() << ": " << u.toStdString();
      }
  }
}

TEST(StockLayouts, InstallWritesEveryFile) {
  QTemporaryDir dir;
  const QString rpt = dir.filePath("rpt");
  // The folder does not exist yet; installing has to create it.
  reports::installStockLayouts(rpt);
  for (const QString& n : reports::stockLayoutNames()) {
    QFile f(QDir(rpt).filePath(n));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n.toStdString();
    EXPECT_EQ(f.readAll(), reports::stockLayoutText(n));
  }
  reports::installStockLayouts(rpt);  // replaces without complaint
}

}  // namespace
}  // namespace runner
