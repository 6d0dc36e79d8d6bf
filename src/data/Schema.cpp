/*
 * Describes the field layout, place and key of the tables, and writes table files from those
 * descriptions. suiteLayouts is the central list: layoutOf searches it by file name, folderOf
 * turns an entry's place into a real folder, and writeSuiteTable joins the two to create a file
 * with its records. createWorkTables makes the three work tables directly from the same field
 * functions that the list uses, so both routes give the same columns.
 */
#include "data/Schema.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>

#include "data/Form1Tables.h"
#include "os/QtFile.h"
#include "store/Engine.h"
#include "store/SuitePaths.h"

namespace data {

namespace {

using px::FieldType;

// Only text takes a width from the caller; the helpers below fix the width that belongs to their
// type.
px::FieldDef A(const char* n, uint16_t w) { return {n, FieldType::Alpha, w}; }
px::FieldDef D(const char* n) { return {n, FieldType::Date, 4}; }
px::FieldDef N(const char* n) { return {n, FieldType::Number, 8}; }
px::FieldDef I(const char* n) { return {n, FieldType::Long, 4}; }
px::FieldDef S(const char* n) { return {n, FieldType::Short, 2}; }
px::FieldDef Inc(const char* n) { return {n, FieldType::AutoInc, 4}; }
px::FieldDef T(const char* n) { return {n, FieldType::Time, 4}; }

}  // namespace

std::vector<px::FieldDef> tabCprFields() {
  // Text widths hold their longest source: Observacao of a payable (60), a
  // supplier or "Transf. p/ a cta. " and an account (60), account codes (15).
  return {D("DataVenc"), N("Valor"),      A("Descricao", 60), A("CliFor", 60),       A("Parcela", 12),
          N("ValorPago"), D("DataPagto"), N("Saldo"),         A("Meio", 15),         A("NumCta", 15),
          A("NumDocumento", 12), A("Observacao", 17), A("Natureza", 1)};
}

std::vector<px::FieldDef> despConsFields() { return {A("Despesa", 60), N("Valor")}; }

std::vector<px::FieldDef> periodoFields() { return {D("DataInicial"), D("DataFinal")}; }

// Built on the first call and kept until the program ends, which is why layoutOf may hand out
// pointers into it. The closing number of each entry counts its leading key fields: saldos.DB has
// 2, so account and date form the key together, while 0 leaves a table without a key.
const std::vector<TableLayout>& suiteLayouts() {
  static const std::vector<TableLayout> layouts = {
      {"ContasPR.db", kAliasDados,
       {Inc("CodigoCPR"), A("Natureza", 1), N("ValorTotal"), A("CodigoPedido", 10), A("CodigoCompra", 100),
        A("EstacaoCliFor", 2), I("CodigoCliFor"), A("NomeCliFor", 40), A("FoneCliFor", 40), D("DataRegistro"),
        T("HoraRegistro"), D("Data"), A("Estacao", 2), A("Descricao", 50), A("NotaFiscal", 16), A("CNPJCliFor", 18),
        A("EnderecoCliFor", 60), A("CEPBaiCidEstCliFor", 60), A("CondPagto", 40), A("Observacao", 60)},
       1},
      {"Parcelas.DB", kAliasDados,
       {Inc("CodigoParc"), I("CodigoCPR"), I("NumParcela"), N("ValorParcela"), D("DataVencim"), N("ValorPago"),
        D("DataPagto"), A("CobrancaBanc", 1), A("CodigoCta", 15), I("NumDocumento"), D("DataEmissaoDoc"),
        A("Estacao", 2), I("NPedido"), A("Meio", 15), A("QAut", 1)},
       1},
      {"FormasPg.db", kAliasDados, {Inc("CodigoFP"), A("Descricao", 40), S("QdeParcelas"), S("Intervalo")}, 1},
      {"Transfer.DB", kAliasDados,
       {Inc("CodigoTransf"), D("Data"), N("Valor"), A("Motivo", 40), A("CtaOrigem", 15), A("CtaDestino", 15),
        A("Meio", 15), I("NumDocumento")},
       1},
      {"Clientes.DB", kAliasDados,
       {Inc("CodigoCli"), A("Nome", 40), A("Fone", 40), A("CPFCNPJ", 18), A("Endereco", 60)}, 1},
      {"Forneced.DB", kAliasDados,
       {Inc("CodigoFor"), A("Nome", 40), A("Fone", 40), A("CNPJ", 18), A("Endereco", 60), A("CEPBaiCidEst", 60)}, 1},
      {"ContaPad.DB", kAliasDados, {A("Codigo", 15), A("Descricao", 40)}, 1},
      {"Contas.DB", kAliasDados, {A("CodigoCta", 15), A("Descricao", 40), A("Banco", 30), A("Agencia", 10)}, 1},
      {"saldos.DB", kAliasDados, {A("CodigoCta", 15), D("Data"), N("Saldo")}, 2},
      {store::kExpenseTable, kAliasDados, despConsFields(), 0},
      {"Parsist.DB", kAliasZeduziri, {S("OP57"), S("Op16"), A("NomeEmpresa", 40)}, 0},
      {"Parsist2.DB", kAliasZeduziri, {A("Op109", 5)}, 0},
      {"PathCent.DB", kAliasZeduziri, {A("NUVFDADOS", 80), A("NetFileDir", 80)}, 0},
      {"Parlocal.DB", kAliasZeduziri, {A("Estacao", 2), A("Impressora", 60)}, 0},
      {"Usuarios.DB", kAliasZeduziri, {A("Nome", 60), A("Senha", 60), A("Acesso", 100)}, 1},
      {store::kWorkTable, store::kLocalDataFolder, tabCprFields(), 0},
      {store::kPeriodTable, store::kLocalDataFolder, periodoFields(), 0},
  };
  return layouts;
}

// Compares names without folder, extension or letter case, so "Parcelas.db" finds the entry
// "Parcelas.DB". Two entries that differ only in extension would collide, and the first would win.
const TableLayout* layoutOf(const QString& file) {
  const QString base = QFileInfo(file).completeBaseName();
  for (const TableLayout& l : suiteLayouts())
    if (QFileInfo(l.file).completeBaseName().compare(base, Qt::CaseInsensitive) == 0) return &l;
  return nullptr;
}

QString folderOf(store::Engine& engine, const TableLayout& l) {
  // The workstation place is a folder name rather than an alias, so it is exchanged for its
  // directory before the engine resolves it.
  const QString folder = engine.resolveDatabase(l.place == store::kLocalDataFolder ? QString(store::kLocalDataDir) : l.place);
  QDir().mkpath(folder);
  return folder;
}

void writeSuiteTable(store::Engine& engine, const TableLayout& l, const std::vector<std::vector<px::Value>>& records) {
  px::CreateOptions opt;
  opt.keyFieldCount = l.keyFields;
  // A table holds at most 65535 blocks: big tables need bigger blocks.
  size_t recordSize = 0;
  for (const px::FieldDef& f : l.fields) recordSize += size_t(px::fieldWidth(f));
  // The block count is estimated from whole records per block, and the limit of 60000 leaves a
  // margin below the maximum. With 100-byte records and 2048-byte blocks, 20 records fit;
  // 1,260,000 records would need 63000 blocks, so the size grows to 3072, where 30 fit and 42000
  // blocks are enough. The max keeps the divisor at 1 when a record is larger than a block.
  while (opt.blockSize < 32768 && records.size() / std::max<size_t>(1, (opt.blockSize - 6) / recordSize) > 60000)
    opt.blockSize += 1024;
  px::PxTable::create(os::fsPath(engine.tablePath(folderOf(engine, l), l.file)), l.fields, opt, records);
}

// Passes neither options nor records to create, unlike writeSuiteTable. Whoever wants a row in one
// of these tables must write it after this call, as makeDemoSuite does for the period.
void createWorkTables(store::Engine& engine) {
  const QString local = engine.resolveDatabase(store::kLocalDataDir);
  const QString shared = engine.resolveDatabase(kAliasDados);
  QDir().mkpath(local);
  QDir().mkpath(shared);
  px::PxTable::create(os::fsPath(engine.tablePath(local, store::kWorkTable)), tabCprFields());
  px::PxTable::create(os::fsPath(engine.tablePath(local, store::kPeriodTable)), periodoFields());
  px::PxTable::create(os::fsPath(engine.tablePath(shared, store::kExpenseTable)), despConsFields());
}

}  // namespace data
