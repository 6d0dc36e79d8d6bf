#include "reports/ConsolidaDespCons.h"

#include <algorithm>

#include "store/StoreError.h"

namespace reports {

namespace {

constexpr qsizetype kDespesaChars = 60;  // what the pass groups by: DespCons.Despesa's width

void appendRow(store::Table& desp, const QString& despesa, const Real48& valor) {
  desp.append();
  desp.setAsString("Despesa", despesa);
  desp.setAsFloat("Valor", valor.toDouble());
  desp.post();
}

}  // namespace

void ExpenseSums::add(const QString& despesa, double valor) {
  if (!usable_) return;
  if (despesa.size() > kDespesaChars) {
    usable_ = false;
    return;
  }
  auto it = at_.constFind(despesa);
  if (it == at_.cend()) {
    it = at_.insert(despesa, groups_.size());
    groups_.push_back({despesa.toStdString(), {despesa, Real48()}});
  }
  try {
    groups_[*it].row.valor.add(valor);
  } catch (const store::Error&) {
    usable_ = false;
  }
}

std::vector<ExpenseSums::Row> ExpenseSums::rows() const {
  std::vector<const Group*> order;
  order.reserve(groups_.size());
  for (const Group& g : groups_) order.push_back(&g);
  std::sort(order.begin(), order.end(), [](const Group* a, const Group* b) { return a->key < b->key; });
  std::vector<Row> out;
  out.reserve(order.size());
  for (const Group* g : order) out.push_back(g->row);
  return out;
}

void ConsolidaDespCons(ReportContext& ctx) {
  store::Table& desp = ctx.tables.DespCons;
  store::Table& tab = ctx.tables.TabCPR;
  desp.emptyTable();
  desp.open();
  store::Table::Fill fill(desp);
  tab.setIndexName("Descricao");
  tab.open();
  while (!tab.eof()) {
    const QString key = tab.asString("Descricao").left(kDespesaChars);
    Real48 sum;
    // A run ends at the first different description or at the end. The
    // comparison takes the same 60 characters as the key, so a longer text
    // still joins its run and the walk always moves on.
    while (!tab.eof() && tab.asString("Descricao").left(kDespesaChars) == key) {
      sum.add(tab.asFloat("Valor"));
      tab.next();
    }
    appendRow(desp, key, sum);
  }
  fill.end();
  desp.close();
  tab.close();
}

void ConsolidaDespCons(ReportContext& ctx, const ExpenseSums& sums) {
  if (!sums.usable() || sums.empty()) {
    ConsolidaDespCons(ctx);
    return;
  }
  store::Table& desp = ctx.tables.DespCons;
  desp.emptyTable();
  desp.open();
  store::Table::Fill fill(desp);
  // The work table's component is left as the pass leaves it.
  ctx.tables.TabCPR.setIndexName("Descricao");
  for (const ExpenseSums::Row& r : sums.rows()) appendRow(desp, r.despesa, r.valor);
  fill.end();
  desp.close();
}

}  // namespace reports
