/*
 * Copies the catalog's builders into a map by report code, where entries can be replaced, and
 * answers an unknown code with an empty function.
 */
#include "menu/Dispatch.h"

namespace menu {

Dispatch::Dispatch() {
  for (const reports::ReportEntry& e : reports::kCatalog)
    if (e.builder) builders_[e.code] = e.builder;
}

// Erasing on an empty function keeps every stored entry callable.
void Dispatch::set(int reportCode, BuilderFn builder) {
  if (builder)
    builders_[reportCode] = std::move(builder);
  else
    builders_.erase(reportCode);
}

BuilderFn Dispatch::find(int reportCode) const {
  auto it = builders_.find(reportCode);
  return it == builders_.end() ? BuilderFn{} : it->second;
}

}  // namespace menu
