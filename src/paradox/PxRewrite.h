// Rewriting a whole table in place: the way to change a keyed table, whose
// records must stay in key order. The new file is written beside the old
// one and renamed over it, under the old file's exclusive lock, so a reader
// sees the old table or the new one and two rewriters never lose each
// other's change.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "paradox/PxTable.h"

namespace px {

using Records = std::vector<std::vector<Value>>;

// Reads every record of `file` and calls `change` with the table's layout and
// the records in file order; when it returns true, writes the table anew with
// the same fields, code page, block size, version and key holding the changed
// records (a keyed table's in key order: the caller's duty). An exception from
// `change` leaves the file untouched.
void rewriteTable(const std::filesystem::path& file, const std::function<bool(const TableInfo&, Records&)>& change);

}  // namespace px
