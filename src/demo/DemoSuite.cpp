/*
 * Fills a suite with a repeatable set of invented records: payables and receivables with their
 * instalments, transfers between accounts, lookup tables and work tables. makeDemoSuite first
 * points the two aliases at the suite's own folders, because writeSuiteTable finds its folders
 * through them. One generator, seeded from the options, passes through makeAccounts and then
 * makeTransfers, so the order and number of draws are part of the result. Rows are built in memory
 * in key order and written a table at a time. The current period, the saved configuration and the
 * marker file come last.
 */
#include "demo/DemoSuite.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "calendar/Calendar.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/DateFormat.h"
#include "store/SuitePaths.h"

namespace demo {

using namespace data;

namespace {


using px::Value;

// Own distributions over mt19937 (whose output the standard fixes), so that a
// seed gives the same suite with every standard library.
struct Rng {
  std::mt19937 g;
  explicit Rng(uint32_t seed) : g(seed) {}
  // Scales a 32-bit draw to 0..n-1 by taking the high half of a 64-bit product: a draw of
  // 2147483648 with n = 10 gives 5. Without the cast to 64 bits the product would wrap.
  uint32_t below(uint32_t n) { return uint32_t((uint64_t(g()) * n) >> 32); }
  // Both ends are included, and lo must not exceed hi. For range(-3, 2), below(6) gives 0 to 5,
  // which becomes -3 to 2.
  int range(int lo, int hi) { return lo + int(below(uint32_t(hi - lo + 1))); }
  // The divisor is 2^32, one more than the largest draw, so the result is at least 0 and stays
  // below 1.
  double real() { return g() / 4294967296.0; }
  bool chance(double p) { return real() < p; }
  // Rounds to whole cents. A draw is used up even when lo equals hi, so giving a fixed bill a
  // price range leaves the later draws where they were.
  double money(double lo, double hi) {
    const double r = real();
    return std::round((lo + (hi - lo) * r) * 100) / 100;
  }
};

// An invalid date becomes null. Unpaid instalments rely on this: their payment date is a default
// QDate.
Value date(const QDate& d) { return d.isValid() ? Value::date(calendar::paradoxDay(d)) : Value::null(); }
Value text(const QString& s) { return s.isEmpty() ? Value::null() : Value::text(s.toStdString()); }

// Field positions by name, so that rows are filled by name.
struct Row {
  // Held by reference, so the layout must outlive the row. Layouts from suiteLayouts do, as that
  // list is static.
  const TableLayout& layout;
  std::vector<Value> v;
  explicit Row(const TableLayout& l) : layout(l), v(l.fields.size()) {}
  // An unknown name throws, so a field renamed in the schema stops the run instead of letting
  // values land in the wrong column.
  int at(const char* name) const {
    for (size_t i = 0; i < layout.fields.size(); ++i)
      if (layout.fields[i].name == name) return int(i);
    throw std::logic_error(std::string("campo inexistente no modelo: ") + name);
  }
};

// Looks the names up once, so that filling many rows costs no searches. The index counts places in
// the list given to the constructor, not fields of the table: inserting a name in the middle of a
// list shifts the numbers used with it.
struct Cols {
  std::vector<int> idx;
  Cols(const TableLayout& l, std::initializer_list<const char*> names) {
    Row r(l);
    for (const char* n : names) idx.push_back(r.at(n));
  }
  int operator[](size_t i) const { return idx[i]; }
};

// An interval of 0 makes a purchase fall due on its own date. Otherwise instalments follow at
// multiples of the interval, so 3 instalments of 28 days fall due after 28, 56 and 84 days.
struct Form {
  QString descricao;
  int instalmentCount;
  int intervalDays;
  QString meio;
};

struct Supplier {
  QString nome, fone, cnpj, endereco, cep;
};

// supplier and form are zero-based positions in suppliers() and forms(). Equal lo and hi make a
// fixed price. A recurring dayOfMonth should stay within 28, or the due date built from it would
// be invalid in a short February.
struct Expense {
  int supplier;
  QString descricao, observacao;
  double lo, hi;
  int dayOfMonth;  // recurring bills; 0 for purchases
  int form;        // index in the forms
  int weight = 1;  // how often a purchase of this kind happens
};

// The order matters: expenses refer to a form by position, and makeAccounts takes entry 1 for
// receivables. New forms belong at the end. The last column is compared as text when account,
// document number and bank collection are chosen, so its spelling matters too.
const std::vector<Form>& forms() {
  static const std::vector<Form> f = {
      {"À VISTA", 1, 0, "Dinheiro"},
      {"BOLETO À VISTA", 1, 0, "Boleto"},
      {"DÉBITO AUTOMÁTICO", 1, 0, "Débito Aut."},
      {"TRANSFERÊNCIA", 1, 0, "Transferência"},
      {"BOLETO 28 DIAS", 1, 28, "Boleto"},
      {"BOLETO 28/56", 2, 28, "Boleto"},
      {"BOLETO 28/56/84", 3, 28, "Boleto"},
      {"BOLETO 30/60/90/120", 4, 30, "Boleto"},
      {"CHEQUE PRÉ 30/60", 2, 30, "Cheque"},
      {"CHEQUE PRÉ 30/60/90", 3, 30, "Cheque"},
      {"CARTÃO CRÉDITO 3X", 3, 30, "Cartão"},
      {"PIX", 1, 0, "PIX"},
  };
  return f;
}

// The position plus one is the supplier's code, both in Forneced and in the payables, so moving an
// entry changes both. Empty strings end up as null fields.
const std::vector<Supplier>& suppliers() {
  static const std::vector<Supplier> s = {
      {"Imobiliária Central Ltda", "(31) 3221-4400", "12.345.678/0001-90", "Rua da Bahia, 1200", "30160-011 Centro Belo Horizonte MG"},
      {"Cia. Energética Estadual", "0800 721 0116", "17.155.730/0001-64", "Av. Barbacena, 1200", "30190-131 Santo Agostinho Belo Horizonte MG"},
      {"Águas Municipais S.A.", "115", "17.281.106/0001-03", "Rua Mar de Espanha, 525", "30330-900 Santo Antônio Belo Horizonte MG"},
      {"Conecta Telecom", "10315", "02.558.157/0001-62", "Av. Afonso Pena, 4000", "30130-009 Funcionários Belo Horizonte MG"},
      {"Escritório Contábil Silva & Souza", "(31) 3344-5566", "08.765.432/0001-10", "Rua Padre Eustáquio, 340", "30720-100 Padre Eustáquio Belo Horizonte MG"},
      {"Folha de Pagamento", "", "", "", ""},
      {"Receita Federal", "", "00.394.460/0001-41", "", ""},
      {"Limpa Bem Serviços Ltda", "(31) 3451-2020", "21.222.333/0001-44", "Rua Itapecerica, 88", "31210-000 Lagoinha Belo Horizonte MG"},
      {"Segura Mais Seguros", "0800 770 1234", "33.164.021/0001-00", "Av. do Contorno, 6000", "30110-110 Savassi Belo Horizonte MG"},
      {"Distribuidora Farmavida Ltda", "(31) 3295-1000", "05.111.222/0001-33", "Rod. BR-040, km 688", "32145-000 Distrito Industrial Contagem MG"},
      {"Distribuidora Bom Remédio S.A.", "(11) 4003-2211", "44.555.666/0001-77", "Av. Marginal, 9000", "06460-040 Tamboré Barueri SP"},
      {"Medfarma Distribuidora", "(31) 3555-7788", "09.876.543/0001-21", "Rua dos Expedicionários, 700", "32040-190 Eldorado Contagem MG"},
      {"Distribuidora Saúde Total", "(21) 3888-4545", "27.333.444/0001-55", "Av. Brasil, 22000", "21535-502 Irajá Rio de Janeiro RJ"},
      {"Perfumaria Aroma Distribuidora", "(31) 3412-9090", "14.789.123/0001-08", "Rua Guaicurus, 511", "30111-060 Centro Belo Horizonte MG"},
      {"Higiene & Cia Distribuidora", "(31) 3398-6060", "19.654.987/0001-12", "Av. Cristiano Machado, 3100", "31910-810 Cidade Nova Belo Horizonte MG"},
      {"Papelaria Estrela", "(31) 3224-1111", "03.210.654/0001-98", "Rua Tupinambás, 450", "30120-070 Centro Belo Horizonte MG"},
      {"Embalagens Rio Doce", "(31) 3361-7272", "11.987.654/0001-23", "Rua Formiga, 1020", "31110-430 São Cristóvão Belo Horizonte MG"},
      {"Rádio Cidade FM", "(31) 3280-9999", "16.444.555/0001-66", "Av. Raja Gabaglia, 2000", "30350-540 Estoril Belo Horizonte MG"},
      {"Frio Certo Refrigeração", "(31) 99876-5432", "24.101.202/0001-30", "Rua Itajubá, 1500", "31035-540 Sagrada Família Belo Horizonte MG"},
  };
  return s;
}

const std::vector<Expense>& recurring() {
  static const std::vector<Expense> e = {
      {0, "Aluguel", "Aluguel", 3200, 3200, 5, 1},
      {1, "Energia elétrica", "Luz", 380, 920, 12, 2},
      {2, "Água e esgoto", "Água", 90, 260, 15, 2},
      {3, "Telefone e internet", "Telefone/Internet", 189.9, 189.9, 10, 2},
      {4, "Honorários contábeis", "Contador", 850, 850, 10, 1},
      {5, "Salários", "Folha de pagamento", 9800, 11500, 5, 3},
      {6, "DAS - Simples Nacional", "Impostos", 2100, 4800, 20, 0},
      {7, "Serviço de limpeza", "Limpeza", 650, 650, 1, 11},
      {8, "Seguro da loja", "Seguro", 310, 310, 25, 1},
  };
  return e;
}

// The last number is the weight that pickPurchase uses. The weights add up to 52, so the first
// kind, with 12, is picked in about 23 of 100 purchases.
const std::vector<Expense>& purchases() {
  static const std::vector<Expense> e = {
      {9, "Compra de medicamentos", "Distribuidora Farmavida", 800, 12000, 0, 6, 12},
      {10, "Compra de medicamentos", "Distribuidora Bom Remédio", 1500, 18000, 0, 7, 10},
      {11, "Compra de medicamentos", "Medfarma", 600, 9000, 0, 5, 9},
      {12, "Compra de genéricos", "Distribuidora Saúde Total", 500, 7000, 0, 4, 8},
      {13, "Compra de perfumaria", "Perfumaria Aroma", 300, 4000, 0, 8, 4},
      {14, "Compra de higiene pessoal", "Higiene & Cia", 300, 3500, 0, 10, 4},
      {15, "Material de escritório", "Material de escritório", 60, 450, 0, 0, 1},
      {16, "Sacolas e embalagens", "Embalagens", 150, 900, 0, 9, 2},
      {17, "Anúncio em rádio", "Publicidade", 400, 1200, 0, 1, 1},
      {18, "Manutenção do ar-condicionado", "Manutenção", 180, 950, 0, 11, 1},
  };
  return e;
}

// Draws a number below the sum of the weights and walks the list, taking off each weight passed. A
// roll of 25 becomes 13 after the first entry and 3 after the second, which is below 9, so the
// third entry is chosen. Since the roll is below the sum, the walk finds an entry before the list
// ends.
const Expense& pickPurchase(Rng& rng) {
  int total = 0;
  for (const Expense& e : purchases()) total += e.weight;
  int roll = int(rng.below(uint32_t(total)));
  for (const Expense& e : purchases()) {
    if (roll < e.weight) return e;
    roll -= e.weight;
  }
  return purchases().front();
}

// Used by position: 0 is the cash box, 1 and 2 are the bank accounts. Contas.DB is filled from the
// same strings, so the codes in instalments and transfers agree with it.
const QStringList kAccounts = {"CAIXA", "BB-12345", "CEF-54321"};




// Turns the nullptr of layoutOf into an exception, so callers can use the reference without a
// check.
const TableLayout& layoutFor(const char* file) {
  const TableLayout* l = layoutOf(file);
  if (!l) throw std::logic_error(std::string("tabela sem modelo: ") + file);
  return *l;
}


// The payables and receivables with their instalments.
DemoCounts makeAccounts(store::Engine& engine, const DemoOptions& o, Rng& rng) {
  const TableLayout& lc = layoutFor("ContasPR.db");
  const TableLayout& lp = layoutFor("Parcelas.DB");
  const Cols c(lc, {"CodigoCPR", "Natureza", "ValorTotal", "CodigoPedido", "CodigoCompra", "EstacaoCliFor",
                    "CodigoCliFor", "NomeCliFor", "FoneCliFor", "DataRegistro", "HoraRegistro", "Data", "Estacao",
                    "Descricao", "NotaFiscal", "CNPJCliFor", "EnderecoCliFor", "CEPBaiCidEstCliFor", "CondPagto",
                    "Observacao"});
  const Cols p(lp, {"CodigoParc", "CodigoCPR", "NumParcela", "ValorParcela", "DataVencim", "ValorPago", "DataPagto",
                    "CobrancaBanc", "CodigoCta", "NumDocumento", "DataEmissaoDoc", "Estacao", "NPedido", "Meio",
                    "QAut"});
  std::vector<std::vector<Value>> payableRows, instalmentRows;
  instalmentRows.reserve(size_t(o.instalments));
  const QDate today = o.today;
  // The first day of the month 21 months back: from mid March this is the first of June two
  // calendar years earlier. makeTransfers computes the same start, and the two must stay equal for
  // transfers and accounts to cover one period.
  const QDate start = QDate(today.year(), today.month(), 1).addMonths(-21);
  const int windowDays = int(start.daysTo(today));

  // One account: `dates` are the due dates, the total is split among them.
  auto account = [&](QChar natureza, int supplier, const QString& nameOverride, const QString& descricao,
                     const QString& observacao, double total, const QDate& data, QString condPagto,
                     const Form& form, const std::vector<QDate>& dues) {
    // Codes count up from 1 in the order the rows are added, which keeps the rows sorted by key as
    // writeSuiteTable requires.
    const int code = int(payableRows.size()) + 1;
    const Supplier& s = suppliers()[size_t(supplier)];
    // These draws stand in separate statements, which fixes their order. Adding, removing or
    // moving one changes all random values after it for the same seed.
    const int nf = rng.range(10000, 999999);
    const int orderNo = rng.range(1000, 99999);
    const int timeOfDay = rng.range(8 * 3600, 19 * 3600);
    std::vector<Value> r(lc.fields.size());
    r[size_t(c[0])] = Value::integer(code);
    r[size_t(c[1])] = text(QString(natureza));
    r[size_t(c[2])] = Value::number(total);
    r[size_t(c[3])] = text(QString::number(orderNo));
    r[size_t(c[4])] = text(QString::number(orderNo) + "/" + QString::number(rng.range(1, 9)));
    r[size_t(c[5])] = text("01");
    r[size_t(c[6])] = Value::integer(supplier + 1);
    r[size_t(c[7])] = text(nameOverride.isEmpty() ? s.nome : nameOverride);
    r[size_t(c[8])] = text(s.fone);
    r[size_t(c[9])] = date(data);
    // timeOfDay is in seconds, between 8:00 and 19:00, and is stored in milliseconds.
    r[size_t(c[10])] = Value::time(int64_t(timeOfDay) * 1000);
    r[size_t(c[11])] = date(data);
    r[size_t(c[12])] = text("01");
    r[size_t(c[13])] = text(descricao);
    r[size_t(c[14])] = text(QString::number(nf));
    r[size_t(c[15])] = text(s.cnpj);
    r[size_t(c[16])] = text(s.endereco);
    r[size_t(c[17])] = text(s.cep);
    r[size_t(c[18])] = text(condPagto);
    r[size_t(c[19])] = text(observacao);
    payableRows.push_back(std::move(r));

    double rest = total;
    const int n = int(dues.size());
    for (int k = 0; k < n; ++k) {
      // Each instalment but the last is an equal share rounded to cents, and the last takes what
      // remains, so the parts add up to the total: 100.00 in three gives 33.33, 33.33 and 33.34.
      // Rounding the remainder clears the floating-point residue of the subtractions.
      const double amount = k == n - 1 ? std::round(rest * 100) / 100 : std::round(total / n * 100) / 100;
      rest -= amount;
      const QDate due = dues[size_t(k)];
      QDate pagto;
      double paid = 0;
      QString qaut;
      if (due < today) {
        // The other 7 percent of past instalments stay unpaid and so are overdue.
        if (rng.chance(0.93)) {
          pagto = due.addDays(rng.range(-3, 2));
          // An instalment due yesterday and paid two days late would otherwise carry a payment
          // date of tomorrow, which is how scheduled payments look.
          if (pagto > today) pagto = today;
          // Half of the late payments include a 2 percent surcharge: 150.00 becomes 153.00. The
          // second draw happens only when the payment is late.
          paid = pagto > due && rng.chance(0.5) ? std::round(amount * 102) / 100 : amount;
        }
      } else if (due == today) {
        if (rng.chance(0.5)) {
          pagto = today;
          paid = amount;
        }
      } else {
        // One roll splits the future instalments: below 0.18 scheduled, from there to 0.26 paid in
        // advance, the rest open. A roll in the middle band also leaves the instalment open when
        // it is due within two days.
        const double roll = rng.real();
        if (roll < 0.18) {  // scheduled with the bank
          pagto = due.addDays(-rng.range(0, 3));
          // A scheduled payment must lie after today. Tomorrow is never past the due date here,
          // because this branch handles only instalments due after today.
          if (pagto <= today) pagto = today.addDays(1);
          paid = amount;
          qaut = rng.chance(0.6) ? "S" : "";
        } else if (roll < 0.26 && today.daysTo(due) > 2) {  // paid in advance
          pagto = today.addDays(-rng.range(0, 10));
          paid = amount;
        }
      }
      // Scheduled payments cannot get the mark here, as their date is after today. The draw comes
      // last in the condition and is skipped when an earlier test fails, so reordering the tests
      // changes the random sequence.
      if (qaut.isEmpty() && pagto.isValid() && pagto <= today && rng.chance(0.15)) qaut = "S";
      const int cta = form.meio == "Dinheiro" ? 0 : rng.range(1, 2);
      std::vector<Value> q(lp.fields.size());
      q[size_t(p[0])] = Value::integer(int64_t(instalmentRows.size()) + 1);
      q[size_t(p[1])] = Value::integer(code);
      q[size_t(p[2])] = Value::integer(k + 1);
      q[size_t(p[3])] = Value::number(amount);
      q[size_t(p[4])] = date(due);
      // Without a payment date the amount paid is null, not zero, so both payment fields are empty
      // together.
      q[size_t(p[5])] = pagto.isValid() ? Value::number(paid) : Value::null();
      q[size_t(p[6])] = date(pagto);
      q[size_t(p[7])] = text(form.meio == "Boleto" ? "S" : "N");
      // Receivables go to account 1 whatever cta holds. cta is still drawn for them, so it counts
      // in the random sequence.
      q[size_t(p[8])] = text(natureza == 'P' ? kAccounts[cta] : kAccounts[1]);
      // Cheques get a number of their own, from 850000 to 949999 by instalment row; other means
      // repeat the invoice number on all instalments of the account.
      q[size_t(p[9])] = form.meio == "Cheque" ? Value::integer(850000 + int(instalmentRows.size() % 100000))
                                              : Value::integer(nf);
      q[size_t(p[10])] = date(data);
      q[size_t(p[11])] = text("01");
      q[size_t(p[12])] = Value::integer(orderNo);
      q[size_t(p[13])] = text(form.meio);
      q[size_t(p[14])] = text(qaut);
      instalmentRows.push_back(std::move(q));
    }
  };

  auto duesOf = [&](const Form& f, const QDate& from) {
    std::vector<QDate> dues;
    for (int k = 0; k < f.instalmentCount; ++k) dues.push_back(from.addDays(f.intervalDays * (k + 1)));
    return dues;
  };

  // Monthly bills, known up to two months ahead.
  for (QDate month = start; month <= today.addMonths(2); month = month.addMonths(1)) {
    for (const Expense& e : recurring()) {
      // The first supplier is the rent, with a fixed yearly rise instead of a random amount: 3200
      // in the starting calendar year and 3200 * 105 / 100 = 3360 in later years. It uses no draw.
      const double amount = e.supplier == 0 ? std::round(e.lo * (month.year() > start.year() ? 105.0 : 100.0)) / 100
                                            : rng.money(e.lo, e.hi);
      const QDate due(month.year(), month.month(), e.dayOfMonth);
      const Form& f = forms()[size_t(e.form)];
      // The bill is registered ten days before it is due. The empty name override keeps the
      // supplier's own name.
      account('P', e.supplier, {}, e.descricao, e.observacao, amount, due.addDays(-10), f.descricao, f, {due});
    }
    // Agreements billed to companies and credit sales: the receivables.
    const int received = rng.range(1, 3);
    for (int k = 0; k < received; ++k) {
      // month is the first of its month, so adding 0 to 27 days stays inside even the shortest
      // one.
      const QDate data = month.addDays(rng.range(0, 27));
      const double amount = rng.money(400, 3500);
      const Form& f = forms()[1];
      account('R', 5, k == 0 ? "Convênio Prefeitura Municipal" : "Convênio Sindicato dos Comerciários",
              "Convênio de medicamentos", "Convênio", amount, data, f.descricao, f, {data.addDays(30)});
    }
  }

  // Purchases from suppliers until the instalments reach the number asked for.
  long long inconsistent = 0;
  // Bills and receivables are written whatever number was asked for: 24 months with nine bills and
  // one to three receivables, of one instalment each, make 240 to 288 rows. A smaller request
  // therefore adds no purchases. Each pass adds at least one instalment, so the loop ends.
  while (instalmentRows.size() < size_t(o.instalments)) {
    const Expense& e = pickPurchase(rng);
    const QDate data = start.addDays(rng.range(0, windowDays));
    const double amount = rng.money(e.lo, e.hi);
    const Form& f = forms()[size_t(e.form)];
    QString cond = f.descricao;
    // A few payables are entered badly, as they are in real suites.
    const double roll = rng.real();
    // Only the text stored in the payable changes. Dates and means of payment still come from f,
    // so 0.9 percent of these payables carry a condition that matches no description in FormasPg
    // exactly.
    if (roll < 0.004) cond = "";
    else if (roll < 0.007) cond = "BOLETO 45 DIAS";
    else if (roll < 0.009) cond = f.descricao.toLower();
    if (cond != f.descricao) ++inconsistent;
    std::vector<QDate> dues = f.intervalDays ? duesOf(f, data) : std::vector<QDate>{data};
    const long long room = o.instalments - (long long)instalmentRows.size();
    // Cuts the last purchase so that the number asked for is met exactly. account divides the
    // total by the dates it receives, so a four-instalment purchase with room for two becomes two
    // halves.
    if ((long long)dues.size() > room) dues.resize(size_t(room));
    account('P', e.supplier, {}, e.descricao, e.observacao, amount, data, cond, f, dues);
  }

  writeSuiteTable(engine, lc, payableRows);
  writeSuiteTable(engine, lp, instalmentRows);
  // The transfer count is left at zero here, and makeDemoSuite fills it in after makeTransfers.
  return {payableRows.size(), instalmentRows.size(), 0};
}

size_t makeTransfers(store::Engine& engine, const DemoOptions& o, Rng& rng) {
  const TableLayout& l = layoutFor("Transfer.DB");
  const Cols c(l, {"CodigoTransf", "Data", "Valor", "Motivo", "CtaOrigem", "CtaDestino", "Meio", "NumDocumento"});
  std::vector<std::vector<Value>> recs;
  const QDate start = QDate(o.today.year(), o.today.month(), 1).addMonths(-21);
  auto add = [&](const QDate& d, double amount, const char* motivo, int from, int to, const char* meio) {
    std::vector<Value> r(l.fields.size());
    const int doc = rng.range(1000, 999999);
    r[size_t(c[0])] = Value::integer(int64_t(recs.size()) + 1);
    r[size_t(c[1])] = date(d);
    r[size_t(c[2])] = Value::number(amount);
    r[size_t(c[3])] = text(motivo);
    r[size_t(c[4])] = text(kAccounts[from]);
    r[size_t(c[5])] = text(kAccounts[to]);
    r[size_t(c[6])] = text(meio);
    r[size_t(c[7])] = Value::integer(doc);
    recs.push_back(std::move(r));
  };
  for (QDate d = start; d <= o.today; d = d.addDays(1)) {
    // Qt numbers the days from Monday as 1 to Sunday as 7. Sundays are not made up for, so when
    // the 3rd, 18th or 25th falls on one, its transfer is left out.
    if (d.dayOfWeek() == 7) continue;
    // The four tests are independent, so one day can yield several transfers. Their codes rise
    // with the date because the days are walked in order.
    if (rng.chance(0.45)) {
      const double v = rng.money(500, 4000);
      add(d, v, "Depósito do caixa", 0, 1, "Depósito");
    }
    if (d.dayOfWeek() == 1) {
      const double v = rng.money(150, 500);
      add(d, v, "Suprimento de caixa (troco)", 1, 0, "Saque");
    }
    if (d.day() == 3 || d.day() == 18) {
      const double v = rng.money(2000, 8000);
      add(d, v, "Transferência entre contas", 1, 2, rng.chance(0.5) ? "PIX" : "TED");
    }
    if (d.day() == 25 && rng.chance(0.5)) {
      const double v = rng.money(1000, 3000);
      add(d, v, "Cobertura de saldo", 2, 1, "PIX");
    }
  }
  writeSuiteTable(engine, l, recs);
  return recs.size();
}

void makeSmallTables(store::Engine& engine) {
  std::vector<std::vector<Value>> recs;
  // Codes are list positions counted from 1. The payables use the same numbering for CodigoCliFor,
  // so the supplier list must be written in its own order.
  int code = 0;
  for (const Form& f : forms())
    recs.push_back({Value::integer(++code), text(f.descricao), Value::integer(f.instalmentCount), Value::integer(f.intervalDays)});
  writeSuiteTable(engine, layoutFor("FormasPg.db"), recs);

  recs.clear();
  code = 0;
  for (const Supplier& s : suppliers())
    recs.push_back({Value::integer(++code), text(s.nome), text(s.fone), text(s.cnpj), text(s.endereco), text(s.cep)});
  writeSuiteTable(engine, layoutFor("Forneced.DB"), recs);

  writeSuiteTable(engine, layoutFor("Clientes.DB"),
            {{Value::integer(1), text("Convênio Prefeitura Municipal"), text("(31) 3277-4000"), text("18.715.383/0001-40"),
              text("Av. Afonso Pena, 1212")},
             {Value::integer(2), text("Convênio Sindicato dos Comerciários"), text("(31) 3201-5500"),
              text("17.432.001/0001-09"), text("Rua dos Caetés, 530")},
             {Value::integer(3), text("Maria Aparecida dos Santos"), text("(31) 98877-6655"), text("123.456.789-09"),
              text("Rua Pouso Alegre, 77")}});
  // The rows must be sorted by account code, which is the key, so account 1 (BB) comes before 0
  // (CAIXA) and 2 (CEF). A new account has to go in at its alphabetical place.
  writeSuiteTable(engine, layoutFor("Contas.DB"),
            {{text(kAccounts[1]), text("Banco do Brasil - conta movimento"), text("Banco do Brasil"), text("1234-5")},
             {text(kAccounts[0]), text("Caixa da loja"), Value::null(), Value::null()},
             {text(kAccounts[2]), text("Caixa Econômica - conta poupança"), text("Caixa Econômica Federal"),
              text("0987")}});
  writeSuiteTable(engine, layoutFor("ContaPad.DB"),
            {{text("DESP"), text("Despesas gerais")}, {text("MERC"), text("Mercadorias")}});
  // Writing with no records still creates the file, so the table exists and is empty.
  writeSuiteTable(engine, layoutFor("saldos.DB"), {});
  writeSuiteTable(engine, layoutFor("Parsist.DB"), {{Value::integer(0), Value::integer(1), text("Drogaria Modelo Ltda")}});
  writeSuiteTable(engine, layoutFor("Parsist2.DB"), {{text("10")}});
  writeSuiteTable(engine, layoutFor("PathCent.DB"),
            {{text("\\\\SERVIDOR\\ZEDUZIRI\\DADOS"), text("\\\\SERVIDOR\\ZEDUZIRI\\NET")}});
  writeSuiteTable(engine, layoutFor("Parlocal.DB"), {{text("01"), text("EPSON LX-300")}});
  writeSuiteTable(engine, layoutFor("Usuarios.DB"), {});
}

}  // namespace

DemoCounts makeDemoSuite(store::Engine& engine, const DemoOptions& o) {
  // Every table goes into this folder, whatever a configuration found there
  // says: an alias left pointing at another suite or a shared folder would
  // have its real tables replaced.
  const std::pair<const char*, const char*> own[] = {{kAliasDados, store::kLocalDataDir},
                                                     {kAliasZeduziri, store::kSuiteWindowsDir}};
  for (const auto& [alias, path] : own) {
    store::ParamList params = engine.aliasParams(alias);
    // Only the PATH entry is replaced, or added when absent, whatever its letter case; the alias
    // keeps its other parameters. This has to happen before any table is written.
    auto it = std::find_if(params.begin(), params.end(),
                           [](const auto& p) { return p.first.compare("PATH", Qt::CaseInsensitive) == 0; });
    if (it != params.end()) it->second = path;
    else params.push_back({"PATH", path});
    engine.setAliasParams(alias, params);
  }
  QDir().mkpath(engine.suitePath(store::kLocalDataFolder));
  // The generator is handed on by reference, so transfers continue where accounts stopped. Calling
  // the two in the other order would give a different suite for the same seed.
  Rng rng(o.seed);
  DemoCounts counts = makeAccounts(engine, o, rng);
  counts.transfers = makeTransfers(engine, o, rng);
  makeSmallTables(engine);
  createWorkTables(engine);
  // A real suite's Periodo holds one record, the last period used; the panel
  // edits it in place and so shows that period the next time. Here: this month.
  const QDate month(o.today.year(), o.today.month(), 1);
  // Must follow createWorkTables, which replaces Periodo with an empty table. The end date is the
  // day before the first of next month, so April gives the 1st to the 30th without a table of
  // month lengths.
  px::PxTable::create(os::fsPath(engine.tablePath(engine.resolveDatabase(store::kLocalDataDir), store::kPeriodTable)),
                      data::periodoFields(), {}, {{date(month), date(month.addMonths(1).addDays(-1))}});
  engine.saveConfig();
  const QString marker = engine.suitePath(store::kNoLoginMarker);
  // The marker file exists after the run only if bypass was asked for. Removing it otherwise
  // clears one left by an earlier run in the same folder. The file is empty, as its presence is
  // the whole message.
  if (o.bypass) {
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("não foi possível criar " + marker.toStdString());
  } else {
    QFile::remove(marker);
  }
  return counts;
}

}  // namespace demo
