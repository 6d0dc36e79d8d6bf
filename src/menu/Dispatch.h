// The one table from report code to builder. The menu calls builders only
// through it; tests replace entries with builders of their own.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include <functional>
#include <map>

#include "reports/ReportContext.h"

namespace menu {

using BuilderFn = std::function<void(reports::ReportContext&)>;

class Dispatch {
 public:
  // Filled from reports::builderFor for every code of the menu that has a
  // builder; a code without one calls nothing.
  Dispatch();

  void set(int reportCode, BuilderFn builder);  // an empty function removes the entry
  BuilderFn find(int reportCode) const;         // empty for a code that calls no builder
  bool has(int reportCode) const { return bool(find(reportCode)); }

 private:
  std::map<int, BuilderFn> builders_;
};

// The report codes of the twelve report buttons.
inline constexpr int kReportCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 31, 91};

}  // namespace menu
