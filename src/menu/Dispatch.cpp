#include "menu/Dispatch.h"

#include "reports/Builders.h"

namespace menu {

Dispatch::Dispatch() {
  for (int code : kReportCodes)
    if (reports::Builder b = reports::builderFor(code)) builders_[code] = b;
}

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
