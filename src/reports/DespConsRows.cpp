#include "reports/DespConsRows.h"

#include "store/Table.h"

namespace reports {

std::vector<ExpenseSlice> readDespCons(store::Table& despCons) {
  // A closed table is opened for the read and closed again, also when a read
  // fails, so that it is left as it was found. On a failed read the read's
  // error is the one told: a failing close then goes unheard.
  const bool opened = !despCons.active();
  if (opened) despCons.open();
  std::vector<ExpenseSlice> rows;
  try {
    despCons.first();
    while (!despCons.eof()) {
      rows.push_back({despCons.asString("Despesa"), despCons.asFloat("Valor")});
      despCons.next();
    }
    despCons.first();
  } catch (...) {
    if (opened) {
      try {
        despCons.close();
      } catch (...) {
      }
    }
    throw;
  }
  if (opened) despCons.close();
  return rows;
}

}  // namespace reports
