// The payment forms of a run, read once: what a findKey on FormasPg's index
// Descricao finds for a payable's CondPagto, without a search for each
// instalment. The table is small; the scan looks one up for every row.
#pragma once

#include <QHash>
#include <QString>

namespace store { class Table; }

namespace reports {

class PaymentForms {
 public:
  // `formas` open on its index Descricao; read at the first lookup.
  explicit PaymentForms(store::Table& formas) : formas_(formas) {}

  // QdeParcelas (as text) of the record that findKey({condPagto}) would
  // stand on: the same description, byte for byte (letter case counts), the
  // first in key order when several have it; an empty CondPagto finds a form
  // without description. Null when findKey finds none.
  const QString* quantity(const QString& condPagto);

 private:
  store::Table& formas_;
  bool read_ = false;
  QHash<QString, QString> byDescription_;
};

}  // namespace reports
