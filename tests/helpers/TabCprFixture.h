// A work table on disk, written by our own table engine, for the runner and
// viewer tests.
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <filesystem>
#include <vector>

#include "calendar/Calendar.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "reports/StockLayouts.h"

namespace testutil {

struct Row {
  QDate venc;
  double valor = 0;
  QString descricao, cliFor, parcela;
  double valorPago = 0;
  QDate pagto;  // invalid: blank
  double saldo = 0;
  QString meio, numCta, numDocumento, observacao, natureza;
};

inline std::vector<px::FieldDef> tabCprFields() {
  using px::FieldType;
  auto A = [](const char* n, uint16_t w) { return px::FieldDef{n, FieldType::Alpha, w}; };
  auto D = [](const char* n) { return px::FieldDef{n, FieldType::Date, 4}; };
  auto N = [](const char* n) { return px::FieldDef{n, FieldType::Number, 8}; };
  return {D("DataVenc"),  N("Valor"),     A("Descricao", 60), A("CliFor", 60), A("Parcela", 12),
          N("ValorPago"), D("DataPagto"), N("Saldo"),         A("Meio", 15),   A("NumCta", 15),
          A("NumDocumento", 12), A("Observacao", 17), A("Natureza", 1)};
}

inline px::Value dateValue(const QDate& d) {
  if (!d.isValid()) return px::Value::null();
  return px::Value::date(calendar::paradoxDay(d));
}

inline px::Value textValue(const QString& s) { return s.isEmpty() ? px::Value::null() : px::Value::text(s.toStdString()); }

// Creates (replaces) TABCPR.db-like table `path` holding `rows` in this order.
inline void writeTabCpr(const QString& path, const std::vector<Row>& rows) {
  auto t = px::PxTable::create(os::fsPath(path), tabCprFields());
  for (const Row& r : rows) {
    t->append({dateValue(r.venc), px::Value::number(r.valor), textValue(r.descricao), textValue(r.cliFor),
               textValue(r.parcela), px::Value::number(r.valorPago), dateValue(r.pagto), px::Value::number(r.saldo),
               textValue(r.meio), textValue(r.numCta), textValue(r.numDocumento), textValue(r.observacao),
               textValue(r.natureza)});
  }
}

// Day number of the module (days from 30/12/1899).
inline double dayNumber(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// A small known table: two means of payment, two accounts, accents.
inline std::vector<Row> sampleRows() {
  std::vector<Row> rows;
  auto add = [&](QDate venc, double valor, const char* desc, const char* forn, const char* parc, double pago, QDate pagto,
                 const char* meio, const char* cta, const char* doc, const char* obs) {
    Row r;
    r.venc = venc;
    r.valor = valor;
    r.descricao = QString::fromUtf8(desc);
    r.cliFor = QString::fromUtf8(forn);
    r.parcela = QString::fromUtf8(parc);
    r.valorPago = pago;
    r.pagto = pagto;
    r.meio = QString::fromUtf8(meio);
    r.numCta = QString::fromUtf8(cta);
    r.numDocumento = QString::fromUtf8(doc);
    r.observacao = QString::fromUtf8(obs);
    double saldo = valor;
    if (!rows.empty()) saldo += rows.back().saldo;
    r.saldo = saldo;
    rows.push_back(r);
  };
  add(QDate(2026, 3, 2), 1234.56, "Aluguel da loja", "Imobiliária São João", "1/3", 0, QDate(), "Boleto", "001-1", "4711", "Atrasado");
  add(QDate(2026, 3, 5), 250.00, "Energia elétrica", "Companhia de Força e Luz", "1/1", 250.00, QDate(2026, 3, 5), "Cheque", "002-7",
      "850012", "Pago");
  add(QDate(2026, 3, 10), 89.90, "Medicamentos genéricos", "Distribuidora Ação Farma", "2/3", 0, QDate(), "Boleto", "001-1", "4712",
      "VENCENDO HOJE");
  add(QDate(2026, 3, 20), 1000.00, "Folha de pagamento", "Funcionários", "1/1", 1000.00, QDate(2026, 3, 19), "Cheque", "002-7",
      "850013", "Pago Antecipado");
  return rows;
}

// A suite-like folder inside `root`: rpt with the stock layouts, the work
// table `dados`/`tabela` holding the sample rows. Returns its paths.
struct SuiteFolder {
  QString rpt, table;
};
inline SuiteFolder makeSuiteFolder(const QString& root, const QString& dados = "DADOS",
                                   const QString& tabela = "TABCPR.db") {
  SuiteFolder f{QDir(root).filePath("rpt"), QDir(root).filePath(dados + "/" + tabela)};
  reports::installStockLayouts(f.rpt);
  QDir().mkpath(QDir(root).filePath(dados));
  writeTabCpr(f.table, sampleRows());
  return f;
}

// A test with its own suite-like folder: rpt with the stock layouts, DADOS
// with the sample work table.
class SuiteFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const SuiteFolder suite = makeSuiteFolder(dir_.path());
    rpt_ = suite.rpt;
    table_ = suite.table;
  }
  QTemporaryDir dir_;
  QString rpt_, table_;
};

}  // namespace testutil
