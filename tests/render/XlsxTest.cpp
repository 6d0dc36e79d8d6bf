// The Excel export read back by another program (Python's openpyxl): the type
// and number format of every cell, the frozen headings, the column widths.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"
#include "render/Renderer.h"

namespace render {
namespace {

// The runner's and the catalog's names, as the code under test takes them.
using namespace runner;
using namespace reports;

// Every cell as [type, value, number format, bold], row by row.
constexpr const char* kDump = R"py(
import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def cell(c):
    v = c.value
    kind = type(v).__name__
    if isinstance(v, (datetime.datetime, datetime.date)):
        v = v.strftime("%Y-%m-%d")
    elif isinstance(v, (int, float)) and not isinstance(v, bool):
        kind = "number"
    return [kind, v, c.number_format, bool(c.font.b)]
cached = openpyxl.load_workbook(sys.argv[1], data_only=True).active
ps = ws.page_setup
print(json.dumps({
    "sheet": ws.title,
    "freeze": ws.freeze_panes,
    "widths": {k: v.width for k, v in ws.column_dimensions.items()},
    "rows": [[cell(c) for c in row] for row in ws.iter_rows()],
    "cached": [[c.value if isinstance(c.value, (int, float)) else None for c in row] for row in cached.iter_rows()],
    "print": [ps.orientation, str(ps.paperSize), 1 if ps.fitToWidth is None else ps.fitToWidth, ps.fitToHeight,
              bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
              str(ws.print_title_rows), ws.oddFooter.center.text],
}))
)py";

class Xlsx : public testutil::SuiteFolderTest {
 protected:
  // Reads a workbook back; fails the test when the reader cannot.
  QJsonObject readBack(const QString& xlsx) {
    QProcess p;
    p.start(QStringLiteral(RELCP_PYTHON3), {"-c", kDump, xlsx});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  }
};

// [type, value, format] of a cell; bold apart.
QString typed(const QJsonArray& c) {
  const QJsonValue v = c.at(1);
  const QString value = v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'f', 2) : QString();
  return c.at(0).toString() + "|" + value + "|" + c.at(2).toString();
}

TEST_F(Xlsx, TypedCellsFromTheCommandLine) {
  const QString out = dir_.filePath("relatorio.xlsx");
  QProcess viewer;
  viewer.start(QStringLiteral(RELCP_BIN_DIR "/relcp-viewer"),
               {"--xlsx", out, QDir(rpt_).filePath("RelCP.rpt"), "--start", "01/03/2026", "--end", "31/03/2026"});
  viewer.waitForFinished(60000);
  ASSERT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
  const QJsonObject book = readBack(out);
  const QJsonArray rows = book["rows"].toArray();
  // The title and the period above the headings, which stay in view.
  EXPECT_EQ(typed(rows[0].toArray()[0].toArray()), "str|Contas a Pagar por Forma de Pagamento|@");
  EXPECT_TRUE(rows[0].toArray()[0].toArray().at(3).toBool());
  EXPECT_EQ(typed(rows[1].toArray()[0].toArray()), QString::fromUtf8("str|Período: 01/03/26 a 31/03/26|@"));
  EXPECT_EQ(book["freeze"].toString(), "A4");
  EXPECT_EQ(book["sheet"].toString(), "Contas a Pagar por Forma");  // 31 characters at most, whole words

  // Printed as the report: A4 landscape, one page wide, the headings on
  // every page, the page number at the foot.
  const QJsonArray print = book["print"].toArray();
  EXPECT_EQ(print[0].toString(), "landscape");
  EXPECT_EQ(print[1].toString(), "9");
  EXPECT_EQ(print[2].toInt(), 1);
  EXPECT_EQ(print[3].toInt(), 0);
  EXPECT_TRUE(print[4].toBool());
  EXPECT_EQ(print[5].toString(), "$3:$3");
  EXPECT_EQ(print[6].toString(), QString::fromUtf8("Página &P de &N"));

  // Title, period, headings, then Boleto's heading, two rows and footer,
  // Cheque's, the total.
  ASSERT_EQ(rows.size(), 3 + 4 + 4 + 1);
  const QJsonArray head = rows[2].toArray();
  EXPECT_EQ(typed(head[3].toArray()), "str|Parcela|@");
  EXPECT_TRUE(head[0].toArray().at(3).toBool());

  // Columns: Vencto. (date), Fornecedor, Descrição, Parcela, Documento, Conta,
  // Pagto. Prog. (date), Valor Pago (money), Valor (money).
  struct Case {
    int row;
    std::vector<const char*> cells;
  } cases[] = {
      {3, {"str|Forma de pagamento: Boleto|@"}},
      {4,
       {"datetime|2026-03-02|dd/mm/yyyy", "str|Imobiliária São João|@", "str|Aluguel da loja|@", "str|1/3|@", "str|4711|@",
        "str|001-1|@", "NoneType||General", "number|0.00|#,##0.00", "number|1234.56|#,##0.00"}},
      {6, {"str|Total de Boleto (2 parcelas)|@", "NoneType||General", "NoneType||General", "NoneType||General",
           "NoneType||General", "NoneType||General", "NoneType||General", "NoneType||General",
           "str|=SUBTOTAL(9,I5:I6)|#,##0.00"}},
      {8, {"datetime|2026-03-05|dd/mm/yyyy", "str|Companhia de Força e Luz|@", "str|Energia elétrica|@", "str|1/1|@",
           "str|850012|@", "str|002-7|@", "datetime|2026-03-05|dd/mm/yyyy", "number|250.00|#,##0.00", "number|250.00|#,##0.00"}},
      {11, {"str|Total geral a pagar (4 parcelas)|@"}},
  };
  for (const Case& c : cases) {
    const QJsonArray row = rows[c.row].toArray();
    for (size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(typed(row[int(i)].toArray()), QString::fromUtf8(c.cells[i])) << "row " << c.row << " column " << i;
  }
  EXPECT_TRUE(rows[3].toArray()[0].toArray().at(3).toBool());  // headings and sums in bold
  EXPECT_TRUE(rows[11].toArray()[8].toArray().at(3).toBool());
  // The sums are formulas over their rows, their printed values kept as results.
  EXPECT_EQ(typed(rows[11].toArray()[8].toArray()), "str|=SUBTOTAL(9,I4:I11)|#,##0.00");
  const QJsonArray cached = book["cached"].toArray();
  EXPECT_DOUBLE_EQ(cached[6].toArray()[8].toDouble(), 1324.46);
  EXPECT_DOUBLE_EQ(cached[11].toArray()[8].toDouble(), 2574.46);

  // Every column has a width, the long texts wider than the dates.
  const QJsonObject widths = book["widths"].toObject();
  for (const char* col : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
    EXPECT_GT(widths[col].toDouble(), 5) << col;
  EXPECT_GT(widths["B"].toDouble(), widths["A"].toDouble());
}

// A failed export leaves neither the file nor a temporary one, and an older
// file stays as it was.
TEST_F(Xlsx, FailureLeavesNothingBehind) {
  RunRequest req;
  req.layoutPath = QDir(rpt_).filePath("RelCP.rpt");
  req.tablePath = table_;
  EXPECT_THROW(renderToXlsx(req, dir_.filePath("nao/existe/saida.xlsx")), std::runtime_error);

  const QString old = dir_.filePath("velho.xlsx");
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("antigo");
  f.close();
  req.tablePath = dir_.filePath("DADOS/NADA.db");
  EXPECT_THROW(renderToXlsx(req, old), std::runtime_error);
  QFile back(old);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), "antigo");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"velho.xlsx"});
}

}  // namespace
}  // namespace render
