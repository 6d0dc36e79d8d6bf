// The due-date listings (codes 1, 4, 5, 7, 9, 11) on a small suite of real tables.
#include <gtest/gtest.h>

#include "helpers/SuiteFixture.h"
#include "reports/Real48.h"

using namespace testutil;

namespace {

QString describe(const WorkRow& r) {
  return QString("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
      .arg(r.dataVenc).arg(r.valor).arg(r.descricao, r.cliFor, r.parcela).arg(r.valorPago)
      .arg(r.dataPagto).arg(r.saldo).arg(r.meio, r.numCta, r.numDocumento);
}

std::vector<QString> describe(const std::vector<WorkRow>& rows) {
  std::vector<QString> out;
  for (const WorkRow& r : rows) out.push_back(describe(r));
  return out;
}

// Payables, a receivable, a payable without payment form and one whose form
// FormasPg does not hold, with instalments around the period and today.
void standardSuite(Suite& s) {
  s.payables = {
      {10, "P", "Imobiliária Sol", "Aluguel", "Boleto 3x", "Aluguel da loja"},
      {11, "P", "Cia Luz", "Luz", "À vista", "Conta de luz"},
      {20, "R", "Cliente X", "Venda", "À vista", "Venda a prazo"},
      {30, "P", "Sem forma", "Diversos", "", "Obs 30"},
      {31, "P", "Forma ruim", "Diversos", "Cheque 5x", "Obs 31"},
  };
  s.forms = {{"Boleto 3x", 3}, {"À vista", std::nullopt}};
  s.instalments = {
      {10, 1, 100, QDate(2026, 5, 31), {}, {}, "Boleto", "CX1", 1000},  // before the period
      {10, 2, 100, jun(1), {}, {}, "Boleto", "CX1", 1001},              // start date, unpaid
      {11, 1, 50.25, jun(10), 50.25, jun(14), "Dinheiro", "CX2", {}},    // paid yesterday
      {11, 1, 60, jun(10), 60, jun(15), "Dinheiro", "CX2", {}},          // paid today
      {10, 3, 100, jun(12), 100, jun(16), "Boleto", "CX1", 1003},       // scheduled tomorrow
      {20, 1, 70, jun(12), {}, {}, "Boleto", "CX1", {}},                 // receivable
      {99, 1, 80, jun(12), {}, {}, "Boleto", "CX1", {}},                 // no such account
      {30, 1, 10, jun(13), {}, {}, "", "", {}},                           // no payment form
      {30, 2, 10, jun(20), {}, {}, "", "", {}},
      {31, 1, 20, jun(21), {}, {}, "", "", {}},                           // unknown payment form
      {11, 2, 33.33, jun(30), {}, {}, "Pix", "CX2", 7},                  // end date
      {11, 3, 44, QDate(2026, 7, 1), {}, {}, "Pix", "CX2", {}},          // after the period
  };
  s.write();
}

const QStringList kStandardMessages = {
    "Erro de consistência. Forma de Pagamento não informada. Ver, em Contas a Pagar, o Código CPR:30",
    "Erro de consistência. Forma de Pagamento não informada. Ver, em Contas a Pagar, o Código CPR:30",
    "Erro de consistência. Código FP: Cheque 5x. Ver Contas a Pagar (Código CPR:31",
};

}  // namespace

// A flood of consistency messages: each comes in its own box until the user
// asks for the rest of the run's in one list, which comes once the scan is
// over and before the report runs; the rows are those of a run without it.
TEST(DueListing, ConsistencyMessagesGatheredIntoOneListOnRequest) {
  Suite s;
  standardSuite(s);
  for (int i = 0; i < 40; ++i) s.instalments.push_back({31, 2 + i, 1, jun(22), {}, {}, "", "", {}});
  s.write();
  QStringList all;
  std::vector<WorkRow> rowsAlone;
  {
    Window alone(s, kToday);
    alone.build(1, kStart, kEnd);
    all = alone.sink.messages;
    rowsAlone = s.tabCPR();
  }
  ASSERT_EQ(all.size(), 43);
  for (const int gatherAt : {1, 2, 43}) {
    SCOPED_TRACE(gatherAt);
    Window run(s, kToday);
    run.sink.gatherAt = gatherAt;
    std::size_t runsWhenListed = 99;
    run.sink.whenListed = [&] { runsWhenListed = run.launcher.runs.size(); };
    run.build(1, kStart, kEnd);
    EXPECT_EQ(run.sink.messages, all.mid(0, gatherAt));
    if (gatherAt == 43) {
      EXPECT_TRUE(run.sink.lists.isEmpty());  // nothing was left to gather
    } else {
      ASSERT_EQ(run.sink.lists.size(), 1);
      EXPECT_EQ(run.sink.lists[0].mid(1), all.mid(gatherAt));
      EXPECT_EQ(run.sink.lists[0][0], QString("Mais %1 mensagens deste relatório:").arg(43 - gatherAt));
      EXPECT_EQ(runsWhenListed, 0u);
    }
    EXPECT_EQ(run.launcher.runs.size(), 1u);
    EXPECT_EQ(describe(s.tabCPR()), describe(rowsAlone));
  }
}

TEST(DueListing, StandardScanRowByRow) {
  Suite s;
  standardSuite(s);
  Window run(s, kToday);
  run.build(1, kStart, kEnd);

  reports::Real48 total;
  const double saldo1 = total.add(100).toDouble();
  const double saldo2 = total.add(100).toDouble();
  const double saldo3 = total.add(33.33).toDouble();
  const std::vector<WorkRow> rows = s.tabCPR();
  ASSERT_EQ(rows.size(), 3u) << describe(rows).size();
  const WorkRow& a = rows[0];
  EXPECT_EQ(describe(a), describe(WorkRow{"01/06/2026", 100, "Aluguel da loja", "Imobiliária Sol", "2/3", 0, "", saldo1,
                                     "Boleto", "CX1", "1001"}));
  EXPECT_EQ(describe(rows[1]), describe(WorkRow{"12/06/2026", 100, "Aluguel da loja", "Imobiliária Sol", "3/3", 100,
                                            "16/06/2026", saldo2, "Boleto", "CX1", "1003"}));
  // An empty QdeParcelas leaves the number and the slash alone.
  EXPECT_EQ(describe(rows[2]), describe(WorkRow{"30/06/2026", 33.33, "Conta de luz", "Cia Luz", "2/", 0, "", saldo3,
                                            "Pix", "CX2", "7"}));
  EXPECT_EQ(rows[2].saldo, saldo3);  // the 6-byte total, exactly
  EXPECT_TRUE(rows[2].observacao.isEmpty());
  EXPECT_TRUE(rows[2].natureza.isEmpty());

  // One message per instalment, in scan order; nothing for the receivable or the unknown account.
  EXPECT_EQ(run.sink.messages, kStandardMessages);
  EXPECT_TRUE(run.sink.errors.isEmpty());

  ASSERT_EQ(run.launcher.runs.size(), 1u);
  EXPECT_TRUE(run.launcher.runs[0].layoutPath.endsWith("/RelCP.rpt")) << run.launcher.runs[0].layoutPath.toStdString();
  EXPECT_TRUE(run.launcher.runs[0].tablePath.endsWith("TABCPR.db", Qt::CaseInsensitive));
  EXPECT_EQ(run.launcher.runs[0].reportCode, 1);

  // Everything closed before the report runs; the settings of the scan stay.
  for (store::Table* t : {&run.tables.TabCPR, &run.tables.Parc, &run.tables.FormasPg, &run.tables.ContasPR})
    EXPECT_FALSE(t->active()) << t->name().toStdString();
  EXPECT_EQ(run.tables.ContasPR.filter(), "Natureza = 'P'");
  EXPECT_TRUE(run.tables.ContasPR.filtered());
  EXPECT_EQ(run.tables.ContasPR.indexName(), "CodigoCPR");
  EXPECT_EQ(run.tables.FormasPg.indexName(), "Descricao");
  EXPECT_EQ(run.tables.Parc.indexName(), "DataVenc");
}

TEST(DueListing, Codes1_5_7And9GiveTheSameRows) {
  Suite s;
  standardSuite(s);
  std::map<int, std::vector<WorkRow>> rows;
  std::map<int, QString> layout;
  for (int code : {1, 5, 7, 9}) {
    Window run(s, kToday);
    run.build(code, kStart, kEnd);
    rows[code] = s.tabCPR();
    ASSERT_EQ(run.launcher.runs.size(), 1u);
    layout[code] = QFileInfo(run.launcher.runs[0].layoutPath).fileName();
    EXPECT_EQ(run.sink.messages, kStandardMessages) << code;
  }
  EXPECT_EQ(layout[1], "RelCP.rpt");
  EXPECT_EQ(layout[5], "RelCAPC.rpt");
  EXPECT_EQ(layout[7], "RelCPG.rpt");
  EXPECT_EQ(layout[9], "RelCPD.rpt");
  EXPECT_EQ(describe(rows[5]), describe(rows[1]));
  EXPECT_EQ(describe(rows[7]), describe(rows[1]));
  // Code 9 differs only in the description: the payable's Descricao.
  ASSERT_EQ(rows[9].size(), rows[1].size());
  std::vector<WorkRow> nine = rows[9];
  EXPECT_EQ(nine[0].descricao, "Aluguel");
  EXPECT_EQ(nine[2].descricao, "Luz");
  for (size_t i = 0; i < nine.size(); ++i) nine[i].descricao = rows[1][i].descricao;
  EXPECT_EQ(describe(nine), describe(rows[1]));
}

TEST(DueListing, PaidAmountListingAgainstTheStandardTest) {
  Suite s;
  s.oneBoletoPayable(1);
  // {due, paid amount, payment date, in code 1, in code 11}
  struct Case {
    QDate due;
    std::optional<double> pago;
    QDate pagto;
    bool code1, code11;
  };
  const Case cases[] = {
      {jun(2), 40, jun(20), true, true},              // scheduled after today, paid amount
      {jun(3), 40, QDate(2026, 5, 1), false, true},   // paid long ago
      {jun(4), {}, {}, true, false},                  // nothing paid, no date
      {jun(5), 0, jun(10), false, false},             // a date but no amount
      {jun(6), 25, {}, true, true},                   // an amount but no date
      {jun(7), -5, QDate(2026, 5, 1), false, true},   // a negative amount counts too
  };
  for (const Case& c : cases) s.instalments.push_back({1, 1, 100 + c.due.day(), c.due, c.pago, c.pagto, "", "", {}});
  s.write();

  for (int code : {1, 11}) {
    Window run(s, kToday);
    run.build(code, kStart, kEnd);
    std::vector<QString> expected;
    reports::Real48 total;
    for (const Case& c : cases)
      if (code == 1 ? c.code1 : c.code11) expected.push_back(c.due.toString("dd/MM/yyyy"));
    std::vector<QString> got;
    for (const WorkRow& r : s.tabCPR()) {
      got.push_back(r.dataVenc);
      // The balance adds the amount due, never the amount paid.
      EXPECT_EQ(r.saldo, total.add(r.valor).toDouble()) << code;
    }
    EXPECT_EQ(got, expected) << code;
    EXPECT_TRUE(QFileInfo(run.launcher.runs.at(0).layoutPath).fileName() == (code == 1 ? "RelCP.rpt" : "RelCPR.rpt"));
  }
}

TEST(DueListing, PostDatedChequesListOnlyInstalmentsWithoutPaymentDate) {
  Suite s;
  s.payables = {{1, "P", "Fornecedor", "Compras", "Cheque", "Cheques"}};
  s.forms = {{"Cheque", 2}};
  s.instalments = {
      {1, 1, 10, jun(2), {}, {}, "Cheque", "B1", 501},      // listed
      {1, 2, 20, jun(3), 20, jun(16), "Cheque", "B1", 502},  // scheduled tomorrow: not here
      {1, 3, 30, jun(4), 30, jun(1), "Cheque", "B1", 503},   // paid
      {1, 4, 40, jun(5), 15, {}, "Dinheiro", "B1", {}},      // any means, amount kept
  };
  s.write();
  Window run(s, kToday);
  run.build(4, kStart, kEnd);
  const std::vector<WorkRow> rows = s.tabCPR();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(describe(rows[0]), describe(WorkRow{"02/06/2026", 10, "Cheques", "Fornecedor", "1/2", 0, "", 10, "Cheque",
                                            "B1", "501"}));
  EXPECT_EQ(rows[1].valorPago, 15);
  EXPECT_EQ(rows[1].saldo, 50);
  EXPECT_EQ(QFileInfo(run.launcher.runs.at(0).layoutPath).fileName(), "ChePreE.rpt");

  // Code 1 lists the scheduled one as well.
  Window one(s, kToday);
  one.build(1, kStart, kEnd);
  EXPECT_EQ(s.tabCPR().size(), 3u);
}

TEST(DueListing, PeriodBoundsAndRunsInARow) {
  Suite s;
  standardSuite(s);
  {
    Window run(s, kToday);
    run.build(1, kStart, kEnd);
    EXPECT_EQ(s.tabCPR().size(), 3u);
  }
  {
    // Start after end: nothing scanned, the table emptied, the report still run.
    Window run(s, kToday);
    run.build(1, kEnd, kStart);
    EXPECT_TRUE(s.tabCPR().empty());
    EXPECT_TRUE(run.sink.messages.isEmpty());
    EXPECT_EQ(run.launcher.runs.size(), 1u);
  }
  {
    // One day: only that day's instalments; the total starts again from 0.
    Window run(s, kToday);
    run.build(1, jun(30), jun(30));
    const auto rows = s.tabCPR();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].saldo, reports::Real48().add(33.33).toDouble());
  }
  {
    // No dates at all: the scan starts at the first instalment and stops at once.
    Window run(s, kToday);
    run.build(1, QDate(), QDate());
    EXPECT_TRUE(s.tabCPR().empty());
  }
}

TEST(DueListing, EngineErrorStopsTheScanWithoutReport) {
  Suite s;
  standardSuite(s);
  QFile::remove(s.dados("FormasPg.db"));
  Window run(s, kToday);
  EXPECT_THROW(run.build(1, kStart, kEnd), px::EngineError);
  EXPECT_TRUE(run.launcher.runs.empty());
}

TEST(DueListing, TotalOverflowIsTheEnginesError) {
  Suite s;
  s.payables = {{1, "P", "F", "D", "Boleto", "O"}};
  s.forms = {{"Boleto", 1}};
  s.instalments = {{1, 1, 10, jun(2)}, {1, 2, 1e300, jun(3)}, {1, 3, 10, jun(4)}};
  s.write();
  Window run(s, kToday);
  try {
    run.build(1, kStart, kEnd);
    FAIL() << "no error";
  } catch (const px::EngineError& e) {
    EXPECT_STREQ(e.what(), "Estouro de ponto flutuante.");
  }
  EXPECT_TRUE(run.launcher.runs.empty());
  // The rows posted before the error stay; the one being written does not.
  run.tables.TabCPR.close();
  const auto rows = s.tabCPR();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].valor, 10);
}
