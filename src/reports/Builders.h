// The report builders, one per report of the menu. Each reads the report code
// and period from the context, fills the work table and runs the code's layout
// of the catalog (or, for the charts, fills DespCons and shows the chart).
#pragma once

#include "reports/ReportContext.h"

namespace reports {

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
// The builder of a report code in the catalog, or nullptr for a code that calls none.
Builder builderFor(int reportCode);

}  // namespace reports
