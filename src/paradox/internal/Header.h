// The .DB header: read into a TableInfo (checking that it adds up) and built
// for a new table; where the counters that every write changes lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "paradox/PxTypes.h"

namespace os {
class File;
}  // namespace os

namespace px {

class Codepage;
using os::File;

namespace header {

// Bytes of the header that tell whether another writer was here (every
// append, emptying or restructuring changes a counter among them).
constexpr size_t kWatchedBytes = 0x78;

// Every data block starts with its header: the next and previous block's
// numbers and the offset of its last record (2 bytes each); the records follow.
constexpr uint32_t kBlockHeaderSize = 6;
// Records a block of `blockSize` bytes holds when full.
constexpr uint32_t recordsPerBlock(uint32_t blockSize, uint32_t recordSize) {
  return (blockSize - kBlockHeaderSize) / recordSize;
}

// The counters after the records change, written in one piece.
struct Counts {
  uint32_t records = 0;
  uint16_t usedBlocks = 0;
  uint16_t fileBlocks = 0;
  uint16_t firstBlock = 0;
  uint16_t lastBlock = 0;
};
constexpr size_t kCountsOffset = 0x06;
constexpr size_t kCountsSize = 12;
void encodeCounts(const Counts& c, uint8_t out[kCountsSize]);
constexpr size_t kAutoIncOffset = 0x49;

// Reads and checks the header of `file` (`fileSize` bytes). Throws
// EngineError: Corrupt, NotSupported (an unknown field type), Password.
// `watched` gets the first kWatchedBytes bytes (fewer in a short header).
TableInfo read(const File& file, const std::filesystem::path& path, uint64_t fileSize, std::vector<uint8_t>& watched);

// A new table's header (no records yet); `fields` with their widths settled.
// Throws InvalidArgument / NotSupported for fields the format cannot hold.
std::vector<uint8_t> build(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                           const CreateOptions& opt, const Codepage& cp, uint16_t& recordSize);
// Sets the counters of a header made by build() for `records` records in
// `blocks` blocks numbered 1..blocks in file order.
void setCounts(std::vector<uint8_t>& h, uint32_t records, uint16_t blocks, int32_t autoInc);

}  // namespace header
}  // namespace px
