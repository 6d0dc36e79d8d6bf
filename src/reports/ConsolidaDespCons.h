// Second phase of the expense charts: sums TabCPR per description into
// DespCons, one row per run of equal descriptions along TabCPR's index
// Descricao, the sums kept in the 6-byte real of the report totals.
#pragma once

#include "reports/ReportContext.h"

namespace reports {

void ConsolidaDespCons(ReportContext& ctx);

}  // namespace reports
