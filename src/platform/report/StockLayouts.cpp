/*
 * Reports an empty list of stock layouts, and installing them does nothing.
 */
#include "platform/report/StockLayouts.h"

namespace report {

QStringList stockLayoutNames() { return {}; }
void installStockLayouts(const QString&) {}

}  // namespace report
