// One table as CSV (RFC 4180, UTF-8, CR LF): the field names, then every
// record in file order. The suite tool's dump and the tests share it.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "paradox/PxTable.h"

namespace px {

// A value as the dump writes it (without CSV quoting): dates YYYY-MM-DD,
// times HH:MM:SS, numbers in their shortest round-trip form, ...
std::string dumpText(const FieldDef& field, const Value& v);
// Throws EngineError when the table cannot be read; nothing is written then
// unless the failure comes in the middle of the records.
void dumpCsv(const std::filesystem::path& file, std::ostream& out);

}  // namespace px
