/*
 * Binds the main window's table components to their databases, files, sessions and access modes,
 * and gives the engine the index definitions they are ordered by. The constructor registers the
 * indexes first, so the names later passed to setIndexName are already known to the engine. It
 * then sets up the components one by one through declare, adding an index or a master link where
 * one is needed. Parcelas and Fpg both take ContasPR as their master.
 */
#include "data/Form1Tables.h"

#include "store/SuitePaths.h"

namespace data {

namespace {

// Filled by position in the calls below. The three strings have the same type, so swapping two of
// them still compiles and points a table at the wrong place.
struct Decl {
  const char* database;
  const char* file;
  const char* session;
  bool readOnly;
};

void declare(store::Table& t, const Decl& d) {
  t.setDatabaseName(d.database);
  t.setTableName(d.file);
  t.setSessionName(d.session);
  t.setReadOnly(d.readOnly);
}

}  // namespace

Form1Tables::Form1Tables(store::Engine& engine)
    : ContasPR(engine, "ContasPR"),
      Parcelas(engine, "Parcelas"),
      FormasPg(engine, "FormasPg"),
      Clientes(engine, "Clientes"),
      Forneced(engine, "Forneced"),
      ParLocal(engine, "ParLocal"),
      Fpg(engine, "Fpg"),
      Parsist(engine, "Parsist"),
      PathCent(engine, "PathCent"),
      TabCPR(engine, "TabCPR"),
      Periodo(engine, "Periodo"),
      Parc(engine, "Parc"),
      ContaPad(engine, "ContaPad"),
      Contas(engine, "Contas"),
      Saldos(engine, "Saldos"),
      Transfer(engine, "Transfer"),
      Usuarios(engine, "Usuarios"),
      Parsist2(engine, "Parsist2"),
      DespCons(engine, "DespCons") {
  registerIndexes(engine);
  // The module never writes the suite's tables: only its three work tables
  // (TabCPR, Periodo, DespCons) are writable.
  declare(ContasPR, {kAliasDados, "ContasPR.db", kSessao2, true});
  ContasPR.setFiltered(true);
  declare(Parcelas, {kAliasDados, "Parcelas.db", kSessao2, true});
  Parcelas.setIndexName("CodCPR");
  // The link value is the master's CodigoCPR, and the index CodCPR chosen just before is defined
  // over the field of that name in Parcelas.
  Parcelas.setMasterSource(&ContasPR, "CodigoCPR");
  declare(FormasPg, {kAliasDados, "FormasPg.db", kSessao2, true});
  FormasPg.setIndexFieldNames("CodigoFP");
  declare(Clientes, {kAliasDados, "Clientes.DB", kSessao2, true});
  declare(Forneced, {kAliasDados, "Forneced.DB", kSessao2, true});
  declare(ParLocal, {kAliasZeduziri, "Parlocal.DB", "", true});
  declare(Fpg, {kAliasDados, "FormasPg.DB", kSessao2, true});
  Fpg.setIndexName("Descricao");
  // This link goes by text, not by code: CondPagto of the payable is matched against the Descricao
  // index, so a payable must carry the description exactly as FormasPg spells it.
  Fpg.setMasterSource(&ContasPR, "CondPagto");
  declare(Parsist, {kAliasZeduziri, "Parsist.DB", "", true});
  declare(PathCent, {kAliasZeduziri, "PathCent.DB", "", true});
  declare(TabCPR, {store::kLocalDataDir, store::kWorkTable, "", false});
  declare(Periodo, {"c:\\zeduziri\\dados", "Periodo.DB", "", false});
  // A second component on the file that Parcelas uses. No index or master is set on it here, so it
  // is independent of the current ContasPR record.
  declare(Parc, {kAliasDados, "Parcelas.DB", kSessao2, true});
  declare(ContaPad, {kAliasDados, "ContaPad.DB", "", true});
  declare(Contas, {kAliasDados, "Contas.DB", "", true});
  Contas.setIndexFieldNames("CodigoCta");
  declare(Saldos, {kAliasDados, "saldos.DB", kSessao2, true});
  declare(Transfer, {kAliasDados, "Transfer.DB", "", true});
  declare(Usuarios, {kAliasZeduziri, "Usuarios.DB", "", true});
  declare(Parsist2, {kAliasZeduziri, "Parsist2.DB", "", true});
  declare(DespCons, {kAliasDados, store::kExpenseTable, "", false});
}

void registerIndexes(store::Engine& engine) {
  const store::IndexDef defs[] = {
      {"ContasPR.db", "CodigoCPR", {"CodigoCPR"}},
      {"Parcelas.DB", "CodCPR", {"CodigoCPR"}},
      {"Parcelas.DB", "DataVenc", {"DataVencim"}},
      {"Parcelas.DB", "DataPagto", {"DataPagto"}},
      {"FormasPg.db", "Descricao", {"Descricao"}},
      {store::kWorkTable, "Descricao", {"Descricao"}},
      // One account's rows together and in date order, instalments and
      // transfers interleaved: the balance per account runs in that order.
      {store::kWorkTable, "NConta", {"NumCta", "DataPagto"}},
      {store::kWorkTable, "Meio", {"Meio"}},
      {store::kExpenseTable, "ValorDesp", {"Valor"}},
      {"Transfer.DB", "DataTransf", {"Data"}},
  };
  for (const auto& d : defs) engine.registerIndex(d);
}

}  // namespace data
