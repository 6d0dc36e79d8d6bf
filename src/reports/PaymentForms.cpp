#include "reports/PaymentForms.h"

#include "store/Table.h"

namespace reports {

const QString* PaymentForms::quantity(const QString& condPagto) {
  if (!read_) {
    // Walked in the index's order as the component shows it (its filter
    // included): the first record of each description is the one a search
    // stands on.
    for (formas_.first(); !formas_.eof(); formas_.next()) {
      const QString descricao = formas_.asString("Descricao");
      if (!byDescription_.contains(descricao)) byDescription_.insert(descricao, formas_.asString("QdeParcelas"));
    }
    read_ = true;
  }
  const auto it = byDescription_.constFind(condPagto);
  return it == byDescription_.cend() ? nullptr : &*it;
}

}  // namespace reports
