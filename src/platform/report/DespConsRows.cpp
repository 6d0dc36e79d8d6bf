#include "platform/report/DespConsRows.h"

#include "platform/store/Table.h"

namespace report {

std::vector<FatiaDespesa> leDespCons(store::Table& despCons) {
  std::vector<FatiaDespesa> rows;
  despCons.first();
  while (!despCons.eof()) {
    rows.push_back({despCons.asString("Despesa"), despCons.asFloat("Valor")});
    despCons.next();
  }
  despCons.first();
  return rows;
}

}  // namespace report
