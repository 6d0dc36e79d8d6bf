// The table components of the main window, each with its file, place,
// session, index and master link as the window declares them. The one
// definition of the module's tables: everything else names them from here.
#pragma once

#include "store/Engine.h"
#include "store/Table.h"

namespace data {

// Aliases and fixed folders.
inline constexpr const char* kAliasDados = "NUVFDADOS";
inline constexpr const char* kAliasZeduziri = "ZEDUZIRI";
inline constexpr const char* kSessao2 = "Sessao2";

struct Form1Tables {
  explicit Form1Tables(store::Engine& engine);

  store::Table ContasPR;
  store::Table Parcelas;
  store::Table FormasPg;
  store::Table Clientes;
  store::Table Forneced;
  store::Table ParLocal;
  store::Table Fpg;
  store::Table Parsist;
  store::Table PathCent;
  store::Table TabCPR;
  store::Table Periodo;
  store::Table Parc;
  store::Table ContaPad;
  store::Table Contas;
  store::Table Saldos;
  store::Table Transfer;
  store::Table Usuarios;
  store::Table Parsist2;
  store::Table DespCons;
};

// Registers the index definitions of every table the module orders by name.
void registerIndexes(store::Engine& engine);

}  // namespace data
