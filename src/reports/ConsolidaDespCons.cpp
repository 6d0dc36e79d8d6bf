#include "reports/ConsolidaDespCons.h"

#include "reports/Real48.h"

namespace reports {

void ConsolidaDespCons(ReportContext& ctx) {
  store::Table& desp = ctx.tables.DespCons;
  store::Table& tab = ctx.tables.TabCPR;
  desp.emptyTable();
  desp.open();
  store::Table::Fill fill(desp);
  tab.setIndexName("Descricao");
  tab.open();
  while (!tab.eof()) {
    const QString key = tab.asString("Descricao").left(60);
    Real48 sum;
    // A run ends at the first different description or at the end. The
    // comparison takes the same 60 characters as the key, so a longer text
    // still joins its run and the walk always moves on.
    while (!tab.eof() && tab.asString("Descricao").left(60) == key) {
      sum.add(tab.asFloat("Valor"));
      tab.next();
    }
    desp.append();
    desp.setAsString("Despesa", key);
    desp.setAsFloat("Valor", sum.toDouble());
    desp.post();
  }
  fill.end();
  desp.close();
  tab.close();
}

}  // namespace reports
