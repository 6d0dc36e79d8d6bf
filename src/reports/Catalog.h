// The report catalog: everything that names a report, one row per report
// code, and the builders it names. The menu, the window and the suite tool
// read it instead of keeping their own lists of codes, buttons and layouts.
#pragma once

#include <array>
#include <cstddef>

#include "reports/ReportContext.h"

namespace reports {

// The report builders (Builders.cpp), one per report of the menu. Each reads
// the report code and period from the context, fills the work table and runs
// the code's layout of the catalog (or, for the charts, fills DespCons and
// shows the chart).
void MontaContasAPagar(ReportContext& ctx);       // codes 1 and 7
void MontaContasPagas(ReportContext& ctx);        // codes 2 and 8
void MontaDespesas(ReportContext& ctx);           // code 3
void MontaChequesPre(ReportContext& ctx);         // code 4
void MontaContasAPagarConta(ReportContext& ctx);  // code 5
void MontaContasPagasConta(ReportContext& ctx);   // code 6
void MontaConsolidacao(ReportContext& ctx);       // code 9
void MontaConsolidDespesa(ReportContext& ctx);    // code 11
void MontaResumoDespesas(ReportContext& ctx);     // code 31
void MontaResumoContasAPagar(ReportContext& ctx); // code 91

using Builder = void (*)(ReportContext&);

struct ReportEntry {
  int code;             // PainelPeriodo.Tag
  const char* button;   // component name of the menu button
  const char* caption;  // its caption; the chart buttons show a picture only
  const char* layout;   // the layout it runs; nullptr for the charts
  Builder builder;
  bool chart;           // fills DespCons and shows the expense chart, no layout
  bool lockedByPanel;   // disabled while the period panel is open
};

// In the menu's order.
inline constexpr ReportEntry kCatalog[] = {
    {1, "BitBtn13", "Contas a Pagar por F. Pagto.", "RelCP.rpt", MontaContasAPagar, false, true},
    {2, "BitBtn1", "Contas Pagas por F. Pagto.", "RelCPF.rpt", MontaContasPagas, false, true},
    {3, "BitBtn3", "Despesas por F. Pagto", "RelCT.rpt", MontaDespesas, false, true},
    {4, "BitBtn22", "Cheques Pré-datados", "ChePreE.rpt", MontaChequesPre, false, true},
    {5, "BitBtn21", "Contas a Pagar por Conta", "RelCAPC.rpt", MontaContasAPagarConta, false, true},
    {6, "BitBtn5", "Contas Pagas por Conta", "RelCPC.rpt", MontaContasPagasConta, false, false},
    {7, "BitBtn7", "Contas a Pagar", "RelCPG.rpt", MontaContasAPagar, false, true},
    {8, "BitBtn6", "Contas Pagas", "RelCPFG.rpt", MontaContasPagas, false, true},
    {9, "BitBtn9", "Consolidação", "RelCPD.rpt", MontaConsolidacao, false, true},
    {11, "BitBtn11", "Consolid. p/ Desp.", "RelCPR.rpt", MontaConsolidDespesa, false, false},
    {31, "BitBtn14", "", nullptr, MontaResumoDespesas, true, false},
    {91, "BitBtn8", "", nullptr, MontaResumoContasAPagar, true, false},
};

inline constexpr std::array<int, std::size(kCatalog)> kReportCodes = [] {
  std::array<int, std::size(kCatalog)> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = kCatalog[i].code;
  return codes;
}();

// The row of a report code, nullptr for a code of no report.
constexpr const ReportEntry* findReport(int code) {
  for (const ReportEntry& e : kCatalog)
    if (e.code == code) return &e;
  return nullptr;
}

// The builder of a report code in the catalog, or nullptr for a code that calls none.
constexpr Builder builderFor(int code) {
  const ReportEntry* e = findReport(code);
  return e ? e->builder : nullptr;
}

constexpr bool isChart(int code) {
  const ReportEntry* e = findReport(code);
  return e && e->chart;
}

}  // namespace reports
