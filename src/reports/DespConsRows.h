// The rows of DespCons as the expense chart shows them: plain values, so that
// a program can read them without the drawing libraries.
#pragma once

#include <QString>
#include <vector>

namespace store { class Table; }

namespace reports {

struct ExpenseSlice {
  QString despesa;
  double valor = 0;
};

// The rows of DespCons from its first to its end, in the table's order. An
// open table is left on its first row; a closed one is opened for the read
// and closed again, also when a read fails. Engine errors propagate.
std::vector<ExpenseSlice> readDespCons(store::Table& despCons);

}  // namespace reports
