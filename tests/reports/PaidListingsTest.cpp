// The payment-date listings (codes 2, 8, 6) and the status listing (code 3).
#include <gtest/gtest.h>

#include <map>

#include "helpers/SuiteFixture.h"

using namespace testutil;

namespace {

// (document, Saldo) of every row, in the file's order.
std::vector<std::pair<QString, double>> saldos(const std::vector<WorkRow>& rows) {
  std::vector<std::pair<QString, double>> out;
  for (const WorkRow& r : rows) out.push_back({r.numDocumento, r.saldo});
  return out;
}

void paidSuite(Suite& s) {
  s.payables = {{1, "P", "Fornecedor", "Compras", "Boleto", "Obs"}, {2, "P", "Sem forma", "X", "", "Y"}};
  s.forms = {{"Boleto", 1}};
  // Every instalment on one account, so that an order by account mixes the means.
  s.instalments = {
      {1, 1, 11, jun(3), 20, jun(3), "A", "CX", 3},              // listed
      {1, 1, 12, jun(1), 10, jun(1), "A", "CX", 1},              // start date
      {1, 1, 13, jun(2), 5, jun(2), "B", "CX", 2},               // listed
      {1, 1, 14, jun(4), 0, jun(4), "A", "CX", 4},               // no amount
      {1, 1, 15, jun(5), -3, jun(5), "A", "CX", 5},              // negative amount
      {1, 1, 16, jun(6), 50, {}, "A", "CX", 6},                  // no payment date: never
      {1, 1, 17, jun(7), 7, jun(20), "", "CX", 7},               // after today, in the period
      {1, 1, 18, jun(8), 1, jun(30), "B", "CX", 8},              // end date
      {1, 1, 19, jun(9), 9, QDate(2026, 7, 1), "A", "CX", 9},    // after the period
      {1, 1, 20, jun(1), 9, QDate(2026, 5, 31), "A", "CX", 10},  // before it
      {2, 1, 21, jun(10), 0, jun(8), "A", "CX", 11},             // no payment form: message only
  };
  s.write();
}

// Start after end: the work table empty, the report still run.
void expectEmptyRunWhenStartIsAfterEnd(Suite& s, int code) {
  Window empty(s, kToday);
  empty.build(code, kEnd, kStart);
  EXPECT_TRUE(s.tabCPR().empty());
  EXPECT_EQ(empty.launcher.runs.size(), 1u);
}

}  // namespace

TEST(PaidByMeans, ScanOnPaymentDateAndBalancePerMeans) {
  Suite s;
  paidSuite(s);
  Window run(s, kToday);
  run.build(2, kStart, kEnd);
  const std::vector<WorkRow> rows = s.tabCPR();
  // Appended in payment-date order; the balance runs per means of payment
  // (the empty means is a group of its own) and adds the amount paid.
  EXPECT_EQ(saldos(rows), (std::vector<std::pair<QString, double>>{
                              {"1", 10}, {"2", 5}, {"3", 30}, {"7", 7}, {"8", 6}}));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].dataPagto, "20/06/2026");
  EXPECT_EQ(rows[3].valor, 17);
  EXPECT_EQ(run.sink.messages,
            QStringList{"Erro de consistência. Forma de Pagamento não informada. Ver, em Contas a Pagar, o Código CPR:2"});
  ASSERT_EQ(run.launcher.runs.size(), 1u);
  EXPECT_EQ(QFileInfo(run.launcher.runs[0].layoutPath).fileName(), "RelCPF.rpt");
  for (store::Table* t : {&run.tables.TabCPR, &run.tables.Parc, &run.tables.FormasPg, &run.tables.ContasPR})
    EXPECT_FALSE(t->active()) << t->name().toStdString();
  EXPECT_EQ(run.tables.Parc.indexName(), "DataPagto");

  // Code 8 fills the table the same way; only the layout differs.
  Window eight(s, kToday);
  eight.build(8, kStart, kEnd);
  EXPECT_EQ(saldos(s.tabCPR()), saldos(rows));
  EXPECT_EQ(QFileInfo(eight.launcher.runs.at(0).layoutPath).fileName(), "RelCPFG.rpt");

  // Start after end: empty, still run.
  expectEmptyRunWhenStartIsAfterEnd(s, 2);
}

TEST(PaidByAccount, InstalmentsReachedTransfersAndBalancePerAccount) {
  Suite s;
  s.oneBoletoPayable(2);
  s.instalments = {
      {1, 1, 100, jun(1), 100, jun(2), "Boleto", "A", 1},  // paid
      {1, 2, 30, jun(1), 0, jun(15), "Boleto", "B", 2},    // today, nothing paid: listed, counts 30
      {1, 3, 40, jun(1), 40, jun(16), "Boleto", "A", 3},   // tomorrow: not yet
      {1, 4, 60, jun(1), 60, {}, "Boleto", "A", 4},        // no payment date: never
  };
  s.transfers = {
      {QDate(2026, 5, 31), 1, "Antes", "A", "B", "TED", 90},
      {jun(5), 50, "Reforço de caixa", "A", "B", "TED", 91},
      {jun(25), 20, "Futura", "A", "C", "DOC", {}},  // after today, in the period
      {QDate(2026, 7, 1), 1, "Depois", "A", "B", "TED", 92},
  };
  s.write();
  Window run(s, kToday);
  run.build(6, kStart, kEnd);
  const std::vector<WorkRow> rows = s.tabCPR();
  ASSERT_EQ(rows.size(), 4u);
  // Instalments first, then transfers; balances per account in the order of
  // NConta: A runs 100, 150, 170 across instalment and transfers, B keeps 30.
  EXPECT_EQ(saldos(rows), (std::vector<std::pair<QString, double>>{{"1", 100}, {"2", 30}, {"91", 150}, {"", 170}}));
  const WorkRow& t = rows[2];
  EXPECT_EQ(t.natureza, "P");
  EXPECT_EQ(t.dataVenc, "05/06/2026");
  EXPECT_EQ(t.valor, 50);
  EXPECT_EQ(t.valorPago, 50);
  EXPECT_EQ(t.descricao, "Reforço de caixa");
  EXPECT_EQ(t.cliFor, "Transf. p/ a cta. B");
  EXPECT_EQ(t.parcela, "");
  EXPECT_EQ(t.dataPagto, "05/06/2026");
  EXPECT_EQ(t.meio, "TED");
  EXPECT_EQ(t.numCta, "A");
  EXPECT_TRUE(rows[0].natureza.isEmpty());
  EXPECT_EQ(rows[1].valorPago, 0);
  EXPECT_FALSE(run.tables.Transfer.active());
  EXPECT_EQ(QFileInfo(run.launcher.runs.at(0).layoutPath).fileName(), "RelCPC.rpt");

  // Start after end: no instalment and no transfer rows.
  expectEmptyRunWhenStartIsAfterEnd(s, 6);
}

TEST(PaidByAccount, MissingTransferTableStopsAfterTheInstalments) {
  Suite s;
  s.oneBoletoPayable(1);
  s.instalments = {{1, 1, 100, jun(1), 100, jun(2), "Boleto", "A", 1}};
  s.withTransferTable = false;
  s.write();
  Window run(s, kToday);
  EXPECT_THROW(run.build(6, kStart, kEnd), px::EngineError);
  EXPECT_TRUE(run.launcher.runs.empty());
  run.tables.TabCPR.close();  // left open by the failed builder
  EXPECT_EQ(s.tabCPR().size(), 1u);
}

TEST(PaymentStatus, StatusTableRowByRow) {
  Suite s;
  s.oneBoletoPayable(1);
  struct Case {
    QDate pagto;
    QString qaut;
    QDate due;
    std::optional<double> pago;
    QString status;
  };
  const Case cases[] = {
      {jun(15), "", jun(10), 10, "Pago"},                 // paid today
      {jun(14), "", jun(11), 0, "Pago"},                  // yesterday, nothing paid
      {jun(12), "", jun(5), 10, "Pago"},                  // late payment is not told apart
      {jun(16), "S", jun(22), {}, "Pagto. Programado"},   // authorised schedule
      {jun(16), "", jun(23), {}, "Pago Antecipado"},      // before its due date
      {jun(16), "", jun(16), {}, "Pagto. Programado"},    // equal dates are not early
      {jun(16), "s", jun(24), {}, "Pago Antecipado"},     // lower-case s is not S
      {{}, "", jun(14), {}, "Atrasado"},
      {{}, "", jun(15), {}, "VENCENDO HOJE"},
      {{}, "", jun(17), {}, ""},
  };
  int doc = 0;
  for (const Case& c : cases) s.instalments.push_back({1, 1, 10, c.due, c.pago, c.pagto, "", "", ++doc, c.qaut});
  s.write();
  Window run(s, kToday);
  run.build(3, kStart, kEnd);
  std::map<QString, WorkRow> byDoc;
  for (const WorkRow& r : s.tabCPR()) byDoc[r.numDocumento] = r;
  ASSERT_EQ(byDoc.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(byDoc[QString::number(i + 1)].observacao, cases[i].status) << "case " << i + 1;
  // Paid and unpaid instalments alike run into the balance.
  double last = 0;
  for (const WorkRow& r : s.tabCPR()) last = r.saldo;
  EXPECT_EQ(last, 10.0 * std::size(cases));
  EXPECT_EQ(QFileInfo(run.launcher.runs.at(0).layoutPath).fileName(), "RelCT.rpt");

  // A period wholly in the future is judged against today, not the period.
  Suite f;
  f.payables = s.payables;
  f.forms = s.forms;
  f.instalments = {{1, 1, 10, QDate(2026, 8, 3), {}, jun(1), "", "", 1}, {1, 2, 10, QDate(2026, 8, 4), {}, {}, "", "", 2}};
  f.write();
  Window later(f, kToday);
  later.build(3, QDate(2026, 8, 1), QDate(2026, 8, 31));
  const auto rows = f.tabCPR();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].observacao, "Pago");
  EXPECT_EQ(rows[1].observacao, "");
}
