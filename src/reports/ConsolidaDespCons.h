// Second phase of the expense charts: sums TabCPR per description into
// DespCons, one row per run of equal descriptions along TabCPR's index
// Descricao, the sums kept in the 6-byte real of the report totals.
#pragma once

#include <QHash>
#include <QString>
#include <string>
#include <vector>

#include "reports/Real48.h"
#include "reports/ReportContext.h"

namespace reports {

// The same sums gathered while the scan appends TabCPR's rows, so that the
// work table is not read again: each row's amount added to its
// description's sum in the order the rows are appended, which is the order
// the index keeps equal descriptions in.
class ExpenseSums {
 public:
  // A row as TabCPR holds it (the record being appended).
  void add(const QString& despesa, double valor);
  // False when a row is one the pass reads otherwise: a description longer
  // than the 60 characters it groups by, or a sum out of the real's range
  // (the pass then stops with the engine's message).
  bool usable() const { return usable_; }
  bool empty() const { return groups_.empty(); }

  struct Row {
    QString despesa;
    Real48 valor;
  };
  // In the order of the index Descricao: text byte by byte, the empty one first.
  std::vector<Row> rows() const;

 private:
  struct Group {
    std::string key;  // as the index compares it
    Row row;
  };
  QHash<QString, size_t> at_;
  std::vector<Group> groups_;
  bool usable_ = true;
};

// The pass over TabCPR.
void ConsolidaDespCons(ReportContext& ctx);
// DespCons from the scan's sums, the same rows as the pass; the pass itself
// when they are not usable, and after a scan without rows (an empty period
// costs the pass nothing, and its reading of the work table stays).
void ConsolidaDespCons(ReportContext& ctx, const ExpenseSums& sums);

}  // namespace reports
