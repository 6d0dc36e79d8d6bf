// The payment forms a run looks up, each description searched once: what a
// findKey on FormasPg's index Descricao finds for a payable's CondPagto,
// kept for the next instalment of a payable with the same one. A handful of
// descriptions serve a whole period.
#pragma once

#include <QHash>
#include <QString>

namespace store { class Table; }

namespace reports {

class PaymentForms {
 public:
  // `formas` open on its index Descricao.
  explicit PaymentForms(store::Table& formas) : formas_(formas) {}

  // Whether formas.findKey({condPagto}) finds a form (searched the first
  // time this text is asked for).
  bool find(const QString& condPagto);
  // formas.asString("QdeParcelas") of that form, read the first time it is
  // asked for. REQUIRES: find(condPagto) was true.
  const QString& quantity(const QString& condPagto);

 private:
  struct Found {
    bool found = false;
    bool read = false;
    QString quantity;
  };
  store::Table& formas_;
  QHash<QString, Found> searched_;
  QString standingOn_;  // the description of the form formas_ stands on
  bool standing_ = false;
};

}  // namespace reports
