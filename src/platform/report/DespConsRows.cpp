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

std::vector<FatiaDespesa> leDespConsSemMexer(store::Table& despCons) {
  const bool wasOpen = despCons.active();
  if (!wasOpen) despCons.open();
  std::vector<FatiaDespesa> fatias = leDespCons(despCons);
  if (!wasOpen) despCons.close();
  return fatias;
}

}  // namespace report
