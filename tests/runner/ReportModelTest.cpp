/*
 * Checks the way from a work table on disk to the report's lines and its CSV. The fixture writes a
 * table, and its model helper parses a layout, reads the fields that layout names and builds the
 * model, which texts flattens into strings that can be compared. Tests needing other rows
 * overwrite the table first, because the helper reads it anew on each call. Apart from that, the
 * hand-written number formatting is held against Qt's, and the stored form of the table, decoded
 * later, against a direct read.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <iomanip>
#include <vector>

#include "calendar/Calendar.h"
#include "runner/ReportModel.h"
#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"

namespace runner {
namespace {

using testutil::Row;

// Each test gets its own temporary folder with a table of the four sample rows, so overwriting the
// table in one test does not reach another.
class ReportModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = dir_.filePath("TABCPR.db");
    testutil::writeTabCpr(table_, testutil::sampleRows());
  }
  // Dates left at 0 together with code 0 stand for a layout shown without a period. The moment of
  // printing is fixed, so the result does not depend on the clock.
  ReportModel model(const QByteArray& layoutText, double start = 0, double end = 0, int code = 0) {
    const Layout l = parseLayout(layoutText, "t.rpt");
    RunRequest req;
    req.reportCode = code;
    req.tablePath = table_;
    req.periodStart = start;
    req.periodEnd = end;
    return buildModel(l, readWorkTable(table_, layoutFields(l)), req, QDateTime(QDate(2026, 3, 15), QTime(9, 5)));
  }
  // One string per line: the label, a bar, then the cells joined by bars. A data row has no label
  // and starts with a bar, as in "|02/03/26|..."; a group header has no cells and ends with one; a
  // footer "Total Boleto (2)|||1.324,46|0,00" has its first two cells empty.
  static QStringList texts(const ReportModel& m) {
    QStringList out;
    for (const auto& l : m.lines) out << (l.label + "|" + l.cells.join("|"));
    return out;
  }
  QTemporaryDir dir_;
  QString table_;
};

TEST(Format, MoneyAndDates) {
  struct {
    double v;
    const char* text;
  } money[] = {{0, "0,00"},          {-0.0, "0,00"},        {1234.56, "1.234,56"}, {-1234.5, "-1.234,50"},
               {1234567.891, "1.234.567,89"}, {0.005, "0,01"}, {-0.001, "0,00"},    {999.999, "1.000,00"}};
  // The cases include results that change shape in rounding: -0.001 becomes zero and must lose its
  // sign, and 999.999 carries into a fourth digit and gains a thousands dot.
  for (const auto& m : money) EXPECT_EQ(formatMoney(m.v), QString(m.text)) << m.v;
  EXPECT_EQ(formatDate(QDate(2026, 3, 5)), "05/03/26");
  EXPECT_EQ(formatDate(QDate()), "");

  Cell text;
  text.kind = Cell::Kind::Text;
  text.text = "05/03/2026";  // a date handed over as text
  EXPECT_EQ(formatCell(text, ColumnFormat::Date), "05/03/26");
  // Text that is no date is printed as it came rather than dropped.
  text.text = "amanhã";
  EXPECT_EQ(formatCell(text, ColumnFormat::Date), QString::fromUtf8("amanhã"));
  Cell blank;
  // A blank amount prints nothing, which keeps it apart from a real zero, "0,00".
  EXPECT_EQ(formatCell(blank, ColumnFormat::Money), "");
  // The periods in the tests below are built with dayNumber, so it has to agree with the
  // calendar's own conversion.
  EXPECT_EQ(calendar::date(testutil::dayNumber(2026, 3, 1)), QDate(2026, 3, 1));
}

// Money is written by hand: the same text as the Brazilian QLocale writes
// for the rounded value, from cents to the fallback past a hundred billion.
TEST(Format, MoneyAsTheBrazilianLocaleWritesIt) {
  const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  // Rounds to cents first, then swaps a negative zero for a plain one: -0.001 rounds to -0.0,
  // which equals 0, and is written "0,00" without a sign.
  auto expected = [&](double v) {
    v = std::round(v * 100) / 100;
    return brazil.toString(v == 0 ? 0.0 : v, 'f', 2);
  };
  // Chosen where the text gains a digit or a dot, such as 999.99 against 1000, and on both sides
  // of 1e11, where formatMoney changes its method.
  std::vector<double> values = {0.01, -0.01, 0.994, 0.995, 9.999, 99.99, 100, 999.99, 1000, 12345.675, 999999.99,
                                1e6, -1e6 - 0.5, 99999999999.99, -99999999999.99, 1e11, 123456789012.34, -4.2e14};
  // Steps through the magnitudes below 1e11, with both signs.
  for (double v = 0.37; v < 1e11; v *= 3.7) values.push_back(v), values.push_back(-v);
  // Seventeen digits identify a double exactly, so a failing value can be reproduced from the log.
  for (double v : values) EXPECT_EQ(formatMoney(v), expected(v)) << std::setprecision(17) << v;
}

// The CSV's sums are written by hand: the text QString::number writes, to
// the half cents and the negative values that round to zero.
TEST(Format, CsvNumberAsQtWritesIt) {
  // Half cents are the delicate part: 0.125 is an exact tie in binary, while 1.005 is held
  // slightly below what is written here, so rounding has to follow the stored value.
  std::vector<double> values = {0.001, -0.001, -0.004, -0.005, 0.005, 0.015, 0.125, 1.005, 2.675, 4.015, 1234.5,
                                -1234.565, 99999999.995, 1e10 + 0.125, 1e12, -3e14, 0.1 + 0.2};
  for (double v = 0.0037; v < 1e13; v *= 3.3) values.push_back(v), values.push_back(-v);
  // Thousandths from -1 to 1, which takes in the half cents of that range and the small negatives
  // that round to zero. Only an exact zero is stripped of its sign in the expected text; -0.004 is
  // to come out just as Qt writes it.
  for (int c = -1000; c <= 1000; ++c) values.push_back(c / 1000.0);
  for (double v : values)
    EXPECT_EQ(csvNumber(v), QString::number(v == 0 ? 0.0 : v, 'f', 2).replace('.', ',')) << std::setprecision(17) << v;
}

TEST_F(ReportModelTest, ReadsTheTableInRecordOrder) {
  // Cells follow the order of the names asked for, not the table's, so index 1 is the amount. The
  // lower-case "valor" finds the field all the same.
  const WorkTable w = readWorkTable(table_, {"CliFor", "valor", "DataPagto"});
  ASSERT_EQ(w.rows.size(), 4);
  EXPECT_EQ(w.rows[0][0].text, QString::fromUtf8("Imobiliária São João"));
  EXPECT_DOUBLE_EQ(w.rows[0][1].number, 1234.56);
  // An empty date in the table is a cell of kind Blank, not a Date holding an invalid value.
  EXPECT_EQ(w.rows[0][2].kind, Cell::Kind::Blank);
  EXPECT_EQ(w.rows[1][2].date, QDate(2026, 3, 5));
}

// The viewer copies the records and decodes them afterwards: the same rows
// as a read, even once another run has rewritten the table; the order from
// the keys' values alone is the one the report prints.
TEST_F(ReportModelTest, StoredRowsDecodeAsReadAfterTheTableChanges) {
  const QStringList fields = {"CliFor", "valor", "DataPagto", "Meio"};
  const WorkTable read = readWorkTable(table_, fields);
  // The last list names further fields needed as keys. Only "Descricao" is added to the stored
  // fields, since "valor" is already among them.
  const StoredWorkTable stored = storeWorkTable(table_, fields, {"Descricao", "valor"});
  // Emptying the table after both reads shows that the stored rows no longer depend on the file;
  // what follows must decode from the copy.
  testutil::writeTabCpr(table_, {});
  EXPECT_EQ(stored.fields, fields + QStringList{"Descricao"});
  ASSERT_EQ(stored.rowCount(), read.rows.size());
  const WorkTable all = stored.all();
  for (int r = 0; r < read.rows.size(); ++r)
    for (int f = 0; f < fields.size(); ++f) {
      EXPECT_EQ(all.rows[r][f].kind, read.rows[r][f].kind) << r << f;
      EXPECT_EQ(all.rows[r][f].text, read.rows[r][f].text) << r << f;
      EXPECT_EQ(all.rows[r][f].number, read.rows[r][f].number) << r << f;
      EXPECT_EQ(all.rows[r][f].date, read.rows[r][f].date) << r << f;
    }
  // Rows come back in the order asked for, so record 2 is first and record 0 second.
  const WorkTable some = stored.rows({2, 0});
  ASSERT_EQ(some.rows.size(), 2);
  EXPECT_EQ(some.rows[0][0].text, read.rows[2][0].text);
  EXPECT_EQ(some.rows[1][0].text, read.rows[0][0].text);

  const Layout l = parseLayout(R"~({"title": "T", "columns": [{"field": "CliFor"}],
      "group": {"field": "Meio", "header": "{value}", "footer": "{value}"}})~", "t.rpt");
  RunRequest req;
  // The order must be the same whether taken from the stored bytes or from decoded rows.
  EXPECT_EQ(orderRows(l, stored, req), orderRows(l, all, req));
  EXPECT_EQ(orderRows(l, stored, req), (QVector<int>{0, 2, 1, 3}));  // Boleto, then Cheque; the table's order kept
}

// The viewer orders the stored records by their keys' distinct values
// alone: the order the decoded rows give, for keys that differ only in
// accents, letter case or blanks, blank keys, numbers, dates, ties, the
// filter and the supplier.
TEST_F(ReportModelTest, StoredOrderIsTheDecodedRowsOrder) {
  const char* means[] = {"Boleto", "BOLETO", "boleto", "Bolêto", "", " Boleto", "Cartão", "Cartao", "cartão", "Cheque", "Água", "agua"};
  const char* suppliers[] = {"Ótica Sul", "otica sul", "Otica Sul", "", "Zeta", "Ábaco", "abaco"};
  // 0 and -0.0 are equal although their bits differ, and 10 is listed twice to give more ties.
  const double values[] = {0, -0.0, 10, -10, 10.005, 2.5, 1e9, 10};
  std::vector<Row> rows;
  // The steps 7, 5 and 3 share no factor with the list lengths 12, 7 and 8, so all entries get
  // used, in mixed order. Changing the length of a list can break that: with 14 means, a step of 7
  // would reach only two of them.
  for (int i = 0; i < 96; ++i) {
    Row r;
    r.meio = QString::fromUtf8(means[(i * 7) % std::size(means)]);
    r.cliFor = QString::fromUtf8(suppliers[(i * 5) % std::size(suppliers)]);
    r.valor = values[(i * 3) % std::size(values)];
    if (i % 5) r.venc = QDate(2026, 1 + i % 3, 1 + (i * 11) % 28);  // some blank
    // Three rows in four stay unpaid, which leaves many ties for the next key, or the table's
    // order, to settle.
    if (i % 4 == 1) r.pagto = QDate(2026, 2, 1 + i % 2);
    r.parcela = QString::number(i % 4) + "/3";
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  const QStringList fields = {"Meio", "CliFor", "Valor", "DataVenc", "DataPagto", "Parcela"};
  const StoredWorkTable stored = storeWorkTable(table_, fields);
  // The decoded rows are the yardstick: ordering them compares real cells, and the stored order
  // has to match it.
  const WorkTable all = stored.all();
  const struct {
    const char* layout;
    const char* supplier;
  } cases[] = {
      {R"~({"group": {"field": "Meio"}})~", ""},
      {R"~({"group": {"field": "Meio"}, "sort": ["DataVenc", "CliFor"]})~", ""},
      {R"~({"sort": ["Valor", "DataPagto"]})~", ""},
      {R"~({"sort": ["DataPagto", "Meio", "Valor"]})~", ""},
      {R"~({"group": {"field": "CliFor"}, "sort": ["Parcela", "Meio"]})~", ""},
      {R"~({"group": {"field": "Meio"}, "sort": ["Meio", "CliFor"], "filter": {"field": "Meio", "patterns": ["b*", "C?rt*"]}})~", ""},
      {R"~({"group": {"field": "Meio"}, "sort": ["Valor"]})~", "*sul"},
      {R"~({"sort": []})~", "ábaco"},
  };
  for (const auto& c : cases) {
    QByteArray text(c.layout);
    // The cases state only what affects the order; the columns a layout must have are slipped in
    // right after the opening brace. The text ends in a comma, so a case needs at least one key of
    // its own.
    text.insert(1, R"~("columns": [{"field": "Valor"}], )~");
    const Layout l = parseLayout(text, "t.rpt");
    RunRequest req;
    req.supplier = QString::fromUtf8(c.supplier);
    const QVector<int> order = orderRows(l, stored, req);
    EXPECT_EQ(order, orderRows(l, all, req)) << c.layout << " " << c.supplier;
    // Two empty orders would be equal and prove nothing, so a filter or supplier that matches no
    // row counts as a failure.
    EXPECT_FALSE(order.isEmpty()) << c.layout << " " << c.supplier;
  }
  // A field the table was not read with is named, as for the decoded rows.
  const Layout l = parseLayout(R"~({"columns": [{"field": "Valor"}], "sort": ["Natureza"]})~", "t.rpt");
  try {
    orderRows(l, stored, RunRequest{});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Natureza")) << e.what();
  }
}

TEST_F(ReportModelTest, MissingTableOrFieldIsNamed) {
  // The second case uses a good table and one good field, so the message has to single out the
  // unknown one.
  for (auto [path, fields, expected] : {std::tuple{dir_.filePath("NADA.db"), QStringList{"Valor"}, QString("NADA.db")},
                                        std::tuple{table_, QStringList{"Valor", "Inexistente"}, QString("Inexistente")}}) {
    try {
      readWorkTable(path, fields);
      // Does not end the test, so the other case still runs.
      ADD_FAILURE() << expected.toStdString();
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(expected)) << e.what();
    }
  }
}

TEST_F(ReportModelTest, GroupsSortedWithSumsAndGrandTotal) {
  const ReportModel m = model(R"~({"title": "T", "columns": [
      {"field": "DataVenc", "format": "date"}, {"field": "CliFor"}, {"field": "Valor", "format": "money"},
      {"field": "ValorPago", "format": "money"}],
    "group": {"field": "Meio", "header": "Forma: {value}", "footer": "Total {value} ({count})", "sum": ["Valor", "ValorPago"]},
    "totals": {"label": "Geral ({count})", "sum": ["Valor"]}})~",
                              testutil::dayNumber(2026, 3, 1), testutil::dayNumber(2026, 3, 31));
  EXPECT_EQ(m.periodText, QString::fromUtf8("Período: 01/03/26 a 31/03/26"));
  EXPECT_EQ(m.rowCount, 4);
  // Boleto before Cheque; within a group the table's order stays.
  const QStringList expected = {
      "Forma: Boleto|",
      QString::fromUtf8("|02/03/26|Imobiliária São João|1.234,56|0,00"),
      QString::fromUtf8("|10/03/26|Distribuidora Ação Farma|89,90|0,00"),
      "Total Boleto (2)|||1.324,46|0,00",
      "Forma: Cheque|",
      QString::fromUtf8("|05/03/26|Companhia de Força e Luz|250,00|250,00"),
      QString::fromUtf8("|20/03/26|Funcionários|1.000,00|1.000,00"),
      "Total Cheque (2)|||1.250,00|1.250,00",
      "Geral (4)|||2.574,46|",
  };
  // Boleto adds 1.234,56 and 89,90 to 1.324,46, Cheque adds 250,00 and 1.000,00 to 1.250,00, and
  // both make 2.574,46. The last cell of the grand total is empty because totals sums only Valor,
  // though the groups sum ValorPago too.
  EXPECT_EQ(texts(m), expected);
}

TEST_F(ReportModelTest, BlankGroupKeyAndSortKeys) {
  // Written in falling order of due date, 9, 8 and 7 March, so neither the grouped nor the sorted
  // result can come from the table's order alone.
  Row a, b, c;
  a.meio = "Cheque", a.valor = 1, a.venc = QDate(2026, 3, 9);
  b.valor = 2, b.venc = QDate(2026, 3, 8);  // no means of payment
  c.meio = QString::fromUtf8("Água"), c.valor = 4, c.venc = QDate(2026, 3, 7);
  testutil::writeTabCpr(table_, {a, b, c});
  // The footer's {count|item|itens} picks its word by the number: one row gives "1 item". The
  // blank key takes the "empty" text in both header and footer.
  const ReportModel m = model(R"~({"columns": [{"field": "DataVenc", "format": "date"}, {"field": "Valor", "format": "money"}],
    "group": {"field": "Meio", "header": "{value}", "footer": "T {value} {count|item|itens}", "sum": ["Valor"], "empty": "(nenhuma)"}})~");
  // Blank first, then letters in Portuguese order (Á with A, before C).
  EXPECT_EQ(texts(m), (QStringList{"(nenhuma)|", "|08/03/26|2,00", "T (nenhuma) 1 item||2,00", QString::fromUtf8("Água|"), "|07/03/26|4,00",
                                   QString::fromUtf8("T Água 1 item||4,00"), "Cheque|", "|09/03/26|1,00", "T Cheque 1 item||1,00"}));

  // Without a group there are neither headers nor footers, only the rows by date.
  const ReportModel sorted = model(R"~({"sort": ["DataVenc"], "columns": [{"field": "DataVenc", "format": "date"}]})~");
  EXPECT_EQ(texts(sorted), (QStringList{"|07/03/26", "|08/03/26", "|09/03/26"}));
}

// Keys that differ only in letter case or blanks are different groups, as the
// work table's index and the builders' balances take them; the sort keeps
// every exact key's rows together and the table's order inside it.
TEST_F(ReportModelTest, GroupKeysAreEqualOnlyWhenExactlyEqual) {
  std::vector<Row> rows;
  // The amounts are powers of two, so a sum tells which rows went into it: 18 can only be 2 and
  // 16, the two "Boleto" rows.
  for (auto [meio, valor] : std::initializer_list<std::pair<const char*, double>>{
           {"BOLETO", 1}, {"Boleto", 2}, {"BOLETO", 4}, {"boleto", 8}, {"Boleto", 16}, {"Cheque", 32}}) {
    Row r;
    r.meio = meio;
    r.valor = valor;
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  const ReportModel m = model(R"~({"columns": [{"field": "Valor", "format": "money"}],
    "group": {"field": "Meio", "header": "{value}", "footer": "T {value} {count}", "sum": ["Valor"]}})~");
  EXPECT_EQ(texts(m), (QStringList{"BOLETO|", "|1,00", "|4,00", "T BOLETO 2|5,00", "Boleto|", "|2,00", "|16,00",
                                   "T Boleto 2|18,00", "boleto|", "|8,00", "T boleto 1|8,00", "Cheque|", "|32,00",
                                   "T Cheque 1|32,00"}));
  // The footer's sums are typed for a spreadsheet.
  EXPECT_EQ(m.lines[3].values.value(0).kind, Cell::Kind::Number);
  // Index 3 is the BOLETO footer, after its header and two rows, and its sum is 1 + 4.
  EXPECT_DOUBLE_EQ(m.lines[3].values.value(0).number, 5);
}

// The row filter: patterns with * and ?, letter case ignored, the whole value;
// totals and counts over the printed rows only.
TEST_F(ReportModelTest, FilterPrintsOnlyMatchingRows) {
  std::vector<Row> rows;
  for (auto m : {"Cheque", "CHEQUE PRÉ 3/6", "Boleto", "chq", "Cartão", "", "pré-cheque", "Cheq"}) {
    Row r;
    r.meio = QString::fromUtf8(m);
    r.valor = 1;
    // The supplier repeats the filtered text, so the printed column shows which rows came through.
    r.cliFor = QString::fromUtf8(m);
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  const ReportModel m = model(R"~({"columns": [{"field": "CliFor"}, {"field": "Valor", "format": "money"}],
    "totals": {"label": "Total ({count})", "sum": ["Valor"]},
    "filter": {"field": "meio", "patterns": ["*cheque*", "ch?"]}})~");
  // "chq" fits "ch?", which wants exactly three characters. "Cheq" has four and lacks the full
  // "cheque", so neither pattern takes it. Four rows of 1 are left, and count and sum follow them.
  EXPECT_EQ(texts(m), (QStringList{"|Cheque|1,00", QString::fromUtf8("|CHEQUE PRÉ 3/6|1,00"), "|chq|1,00",
                                   QString::fromUtf8("|pré-cheque|1,00"), "Total (4)||4,00"}));
  // The CSV is filtered as well, not just the printed lines.
  EXPECT_EQ(m.csvRows.size(), 4);

  // As a character class "[PIX]" would accept "P", and as a regular expression "a.b" would accept
  // "axb"; both must be taken literally.
  LayoutFilter f{"Meio", {"[PIX]", "a.b"}};
  EXPECT_TRUE(f.matches("[pix]"));  // only * and ? are special
  EXPECT_FALSE(f.matches("P"));
  EXPECT_FALSE(f.matches("axb"));
  // A filter with no field set lets everything through.
  EXPECT_TRUE(LayoutFilter{}.matches("qualquer"));
}

TEST_F(ReportModelTest, PeriodLineNamesAReversedOrMissingDate) {
  const QByteArray layout = R"~({"columns": [{"field": "Valor", "format": "money"}]})~";
  const double mar1 = testutil::dayNumber(2026, 3, 1), mar31 = testutil::dayNumber(2026, 3, 31);
  const struct {
    double start, end;
    const char* line;
  } cases[] = {
      {mar31, mar1, "Período: 31/03/26 a 01/03/26 (data inicial posterior à final)"},
      {mar1, mar1, "Período: 01/03/26 a 01/03/26"},
      // An empty date (day 0) prints as nothing, never as 30/12/99.
      {mar1, 0, "Período: 01/03/26 a (data final não informada: nenhuma parcela entra no período)"},
      {0, mar31, "Período: a 31/03/26 (data inicial não informada: desde a primeira parcela)"},
      {0, 0, ""},  // no period asked for (a layout shown by hand)
  };
  for (const auto& c : cases) EXPECT_EQ(model(layout, c.start, c.end).periodText, QString::fromUtf8(c.line)) << c.line;
  // Once a report code is given, two missing dates get a line of their own, unlike the last case
  // above, where code 0 leaves the line empty.
  EXPECT_EQ(model(layout, 0, 0, 1).periodText,
            QString::fromUtf8("Período não informado: nenhuma parcela entra no relatório"));
}

TEST_F(ReportModelTest, EmptyTableStillHasTotals) {
  testutil::writeTabCpr(table_, {});
  const ReportModel m = model(R"~({"columns": [{"field": "Valor", "format": "money"}], "group": {"field": "Meio", "sum": ["Valor"]},
    "totals": {"label": "Total ({count|parcela|parcelas})", "sum": ["Valor"]}})~");
  // With no rows there are no groups, so neither header nor footer appears and the grand total
  // stands alone. Zero takes the plural word.
  EXPECT_EQ(texts(m), QStringList{"Total (0 parcelas)|0,00"});
}

TEST_F(ReportModelTest, CsvIsSemicolonSeparatedWithPlainNumbers) {
  Row r;
  r.cliFor = "=HYPERLINK(\"x\")";
  r.descricao = "Compra; parcelada";
  // Comes out as -1234,50: a decimal comma but no thousands dot, unlike the printed amount.
  r.valor = -1234.5;
  testutil::writeTabCpr(table_, {r});
  const ReportModel m = model(R"~({"columns": [{"field": "CliFor", "heading": "Fornecedor"}, {"field": "Descricao", "heading": "Descrição"},
    {"field": "Valor", "format": "money"}]})~");
  // The supplier is quoted twice. As a formula that yields text it becomes ="=HYPERLINK(""x"")";
  // as a CSV field its quotes are doubled again and the whole is wrapped in a further pair. The
  // description is quoted merely because it contains the separator.
  const QByteArray csv = toCsv(m);
  // The UTF-8 byte order mark takes three bytes, which is why the comparison starts at 3.
  EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
  // The formula is text for the spreadsheet: a formula giving its text.
  EXPECT_EQ(QString::fromUtf8(csv.mid(3)),
            QString::fromUtf8("Fornecedor;Descrição;Valor\r\n\"=\"\"=HYPERLINK(\"\"\"\"x\"\"\"\")\"\"\";\"Compra; parcelada\";-1234,50\r\n"));
}

// Text cells that a spreadsheet's import would read as a date, a number or a
// formula stay text; other texts, dates and amounts go as they are.
TEST_F(ReportModelTest, CsvTextCellsStayText) {
  const struct {
    const char* parcela;
    // The cell before CSV quoting, which the loop below adds where it is needed.
    const char* csv;
  } cases[] = {
      {"3/3", "=\"3/3\""},        {"1/", "=\"1/\""},
      {"000123", "=\"000123\""},  {"(31) 3277-40", "=\"(31) 3277-40\""},
      {"12:30", "=\"12:30\""},    {"-5", "=\"-5\""},
      {"@x", "=\"@x\""},          {"Boleto 3/3", "Boleto 3/3"},
      {"BB-12345", "BB-12345"},   {"", ""},
  };
  std::vector<Row> rows;
  for (const auto& c : cases) {
    Row r;
    r.parcela = c.parcela;
    r.valor = 10;
    r.venc = QDate(2026, 3, 3);
    rows.push_back(r);
  }
  testutil::writeTabCpr(table_, rows);
  const ReportModel m = model(R"~({"columns": [{"field": "Parcela"}, {"field": "DataVenc", "format": "date"},
    {"field": "Valor", "format": "money"}]})~");
  const QStringList lines = QString::fromUtf8(toCsv(m).mid(3)).split("\r\n");
  // Two more than the rows: the headings at the top and the empty piece that split leaves after
  // the last line end.
  ASSERT_EQ(lines.size(), int(std::size(cases)) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    QString cell = QString::fromUtf8(cases[i].csv);
    // The CSV quoting step: ="3/3" holds quotes and becomes "=""3/3""", while Boleto 3/3 has none
    // and stays bare.
    if (cell.contains('"')) cell = '"' + cell.replace("\"", "\"\"") + '"';
    EXPECT_EQ(lines[int(i) + 1], cell + ";03/03/26;10,00") << cases[i].parcela;
  }
}

TEST_F(ReportModelTest, LoadReportNamesTheBrokenLayout) {
  const QString rpt = dir_.filePath("Quebrado.rpt");
  QFile f(rpt);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\n  \"title\": \"x\",\n  \"columns\": [\n  {\"field\": \"Valor\"\n]\n}\n");
  // Closing writes out the buffered text before loadReport opens the file by its path.
  f.close();
  RunRequest req;
  req.layoutPath = rpt;
  // The table is a good one, so the layout is the only thing that can fail.
  req.tablePath = table_;
  try {
    loadReport(req);
    FAIL();
  } catch (const LayoutError& e) {
    const QString msg = QString::fromUtf8(e.what());
    EXPECT_TRUE(msg.contains("Quebrado.rpt")) << e.what();
    EXPECT_TRUE(msg.contains("linha 5")) << e.what();
  }
}

}  // namespace
}  // namespace runner
