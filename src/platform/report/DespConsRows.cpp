#include "platform/report/DespConsRows.h"

#include "platform/store/Table.h"

namespace report {

std::vector<FatiaDespesa> leDespCons(store::Table& despCons) {
  // A closed table is opened for the read and closed again, also when a read
  // fails, so that it is left as it was found. On a failed read the read's
  // error is the one told: a failing close then goes unheard.
  const bool opened = !despCons.active();
  if (opened) despCons.open();
  struct Fecha {
    store::Table* t;
    ~Fecha() {
      if (t) try {
          t->close();
        } catch (...) {
        }
    }
  } fecha{opened ? &despCons : nullptr};
  std::vector<FatiaDespesa> rows;
  despCons.first();
  while (!despCons.eof()) {
    rows.push_back({despCons.asString("Despesa"), despCons.asFloat("Valor")});
    despCons.next();
  }
  despCons.first();
  if (opened) {
    fecha.t = nullptr;
    despCons.close();
  }
  return rows;
}

}  // namespace report
