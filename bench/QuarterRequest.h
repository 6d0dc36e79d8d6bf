// What the benchmarks over the quarter's listing read from their command
// line: --NAME VALUE options, and code 1's request over --table and --layout
// for --start to --end (the quarter 01/01/2027-31/03/2027 unless given).
#pragma once

#include <QString>
#include <QStringList>

#include "runner/Protocol.h"
#include "runner/Report.h"

namespace bench {

struct Options {
  QStringList args;

  // The value after --NAME; `def` when the option is absent or has none.
  QString operator()(const QString& name, const QString& def = {}) const {
    const int i = args.indexOf("--" + name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : def;
  }

  runner::RunRequest quarterRequest() const {
    runner::RunRequest req;
    req.tablePath = (*this)("table");
    req.layoutPath = (*this)("layout");
    req.reportCode = 1;
    req.periodStart = runner::proto::parseDayText((*this)("start", "01/01/2027")).value_or(0);
    req.periodEnd = runner::proto::parseDayText((*this)("end", "31/03/2027")).value_or(0);
    return req;
  }
};

}  // namespace bench
