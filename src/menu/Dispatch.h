// The one table from report code to builder. The menu calls builders only
// through it; tests replace entries with builders of their own.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include <functional>
#include <map>

#include "reports/Catalog.h"
#include "reports/ReportContext.h"

namespace menu {

using BuilderFn = std::function<void(reports::ReportContext&)>;

class Dispatch {
 public:
  // Filled with the builder of every code of the catalog; a code without one
  // calls nothing.
  Dispatch();

  void set(int reportCode, BuilderFn builder);  // an empty function removes the entry
  BuilderFn find(int reportCode) const;         // empty for a code that calls no builder
  bool has(int reportCode) const { return bool(find(reportCode)); }

 private:
  std::map<int, BuilderFn> builders_;
};

// The report codes of the menu's buttons.
using reports::kReportCodes;

}  // namespace menu
