// The demo suite: the tables of a small pharmacy over about two years around
// a date, deterministic for a seed (same seed and date, same records).
#pragma once

#include <QDate>
#include <cstddef>
#include <cstdint>

#include "store/Engine.h"

namespace demo {

struct DemoOptions {
  uint32_t seed = 1;
  long long instalments = 3000;  // scales to millions for benchmarks
  QDate today = QDate::currentDate();
  bool bypass = false;           // create the login bypass marker SaltaRelF.db
};

struct DemoCounts {
  size_t payables = 0, instalments = 0, transfers = 0;
};

// Writes into engine.suiteDir() every table the window names (the suite's
// business, parameter and user tables, and the empty work tables), the engine
// configuration and, with `bypass`, the marker; removes a marker otherwise.
// The report layouts are the caller's. Throws on a table that cannot be written.
DemoCounts makeDemoSuite(store::Engine& engine, const DemoOptions& o);

}  // namespace demo
