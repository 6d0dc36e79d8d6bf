/*
 * Keeps a hash entry per description and tracks which form the table stands on, so a repeated
 * description costs no new search while the table stays put.
 */
#include "reports/PaymentForms.h"

#include "store/Table.h"

namespace reports {

bool PaymentForms::find(const QString& condPagto) {
  auto it = searched_.constFind(condPagto);
  if (it != searched_.cend()) return it->found;
  const bool found = formas_.findKey({condPagto});
  // A search that finds nothing leaves the table where it was.
  if (found) {
    standingOn_ = condPagto;
    standing_ = true;
  }
  searched_.insert(condPagto, Found{found, false, {}});
  return found;
}

const QString& PaymentForms::quantity(const QString& condPagto) {
  Found& f = searched_[condPagto];
  if (!f.read) {
    // After find of A, then B, quantity of A must search again.
    if (!standing_ || standingOn_ != condPagto) {
      formas_.findKey({condPagto});
      standingOn_ = condPagto;
      standing_ = true;
    }
    f.quantity = formas_.asString("QdeParcelas");
    f.read = true;
  }
  return f.quantity;
}

}  // namespace reports
