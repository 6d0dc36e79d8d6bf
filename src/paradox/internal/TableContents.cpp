// What a table's blocks hold, told by a check value per block: read whole in
// large reads (two halves at once), for the key orders kept beside a table.
#include "paradox/PxTable.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "paradox/Checksum.h"

#include "paradox/internal/PxTableImpl.h"

namespace px {

namespace fs = std::filesystem;

namespace {

// Where `fields` lie in a record: offset and width of each.
std::vector<std::pair<uint32_t, uint32_t>> fieldSpans(const TableInfo& info, const std::vector<int>& fields) {
  std::vector<uint32_t> offsets;
  uint32_t at = 0;
  for (const FieldDef& f : info.fields) {
    offsets.push_back(at);
    at += uint32_t(fieldWidth(f));
  }
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (int f : fields)
    if (f >= 0 && size_t(f) < info.fields.size())
      out.push_back({offsets[size_t(f)], uint32_t(fieldWidth(info.fields[size_t(f)]))});
  return out;
}

// Records a block's header says it holds (its last record's offset + 1).
uint32_t recordsIn(const uint8_t* block, const TableInfo& info) {
  const int16_t add = int16_t(codec::le16(block + 4));
  return add < 0 ? 0 : uint32_t(add) / info.recordSize + 1;
}

// The bytes of one field of `n` records, `stride` apart, one after another
// at `to`: a width the compiler knows moves in one load and store.
template <size_t W>
uint8_t* gatherFixed(uint8_t* to, const uint8_t* from, size_t stride, uint32_t n) {
  for (uint32_t r = 0; r < n; ++r, from += stride, to += W) std::memcpy(to, from, W);
  return to;
}
uint8_t* gather(uint8_t* to, const uint8_t* from, size_t stride, uint32_t n, uint32_t width) {
  switch (width) {
    case 1: return gatherFixed<1>(to, from, stride, n);
    case 2: return gatherFixed<2>(to, from, stride, n);
    case 4: return gatherFixed<4>(to, from, stride, n);
    case 8: return gatherFixed<8>(to, from, stride, n);
    default:
      for (uint32_t r = 0; r < n; ++r, from += stride, to += width) std::memcpy(to, from, width);
      return to;
  }
}

// One block's check value: its header (links, size) and the bytes of the
// fields asked for in each record it holds (`have` bytes of it were read),
// record after record.
uint64_t blockSum(const uint8_t* block, size_t have, const TableInfo& info,
                  const std::vector<std::pair<uint32_t, uint32_t>>& spans, std::vector<uint8_t>& scratch) {
  if (have < header::kBlockHeaderSize) return checksum(block, have, 1);
  const uint32_t n = std::min<uint32_t>(recordsIn(block, info), uint32_t((have - header::kBlockHeaderSize) / info.recordSize));
  size_t keyBytes = 0;
  for (const auto& span : spans) keyBytes += span.second;
  const size_t need = header::kBlockHeaderSize + size_t(n) * keyBytes;
  if (scratch.size() < need) scratch.resize(need);
  std::memcpy(scratch.data(), block, header::kBlockHeaderSize);
  const uint8_t* records = block + header::kBlockHeaderSize;
  if (spans.size() == 1) {
    // One key field (the usual order): its bytes, a record's after another's.
    gather(scratch.data() + header::kBlockHeaderSize, records + spans[0].first, info.recordSize, n, spans[0].second);
  } else {
    uint8_t* to = scratch.data() + header::kBlockHeaderSize;
    for (uint32_t r = 0; r < n; ++r) {
      const uint8_t* rec = records + size_t(r) * info.recordSize;
      for (const auto& [off, width] : spans) to = gather(to, rec + off, 0, 1, width);
    }
  }
  return checksum(scratch.data(), need);
}

}  // namespace

PxTable::Contents PxTable::contents(const std::vector<int>& fields, const std::vector<Slot>& take) const {
  return readBlocks(&fields, take, nullptr);
}

PxTable::Contents PxTable::walk(const BlockVisit& visit) const { return readBlocks(nullptr, {}, &visit); }

PxTable::Contents PxTable::readBlocks(const std::vector<int>* fields, const std::vector<Slot>& take,
                                      const BlockVisit* visit) const {
  Impl& d = *impl_;
  Contents out;
  File::Lock lock(d.file, false);
  if (d.headerChanged()) d.readHeader();
  const TableInfo& h = d.info;
  const uint64_t size = d.file.size();
  const uint64_t bs = h.blockSize;
  const uint64_t inFile = size > h.headerSize ? (size - h.headerSize + bs - 1) / bs : 0;
  const auto spans = fields ? fieldSpans(h, *fields) : std::vector<std::pair<uint32_t, uint32_t>>();
  if (fields) out.sums.resize(size_t(inFile));
  // What each block's header says, by block number: the next block, its
  // records, and whether the file holds them whole.
  std::vector<uint16_t> next(size_t(inFile) + 1, 0);
  std::vector<uint32_t> count(size_t(inFile) + 1, 0);
  std::vector<uint8_t> whole(size_t(inFile) + 1, 0);
  const size_t rs = h.recordSize;
  const uint32_t perBlock = header::recordsPerBlock(uint32_t(bs), h.recordSize);
  out.taken.assign(take.size() * rs, 0);
  // Blocks [from, to) read in spans of 256 KiB, which the processor's cache
  // still holds when the blocks are checked (larger spans cost a third more
  // in all); a big file in two halves at once, the second on another core.
  const uint64_t perRead = std::max<uint64_t>(1, (uint64_t(256) << 10) / bs);
  // Both halves' buffers taken here, from this thread's heap: the one the
  // program keeps in large pages, where a fresh buffer costs no faults.
  ReadBuffer bufs[2] = {ReadBuffer(size_t(std::min(perRead, inFile) * bs)), ReadBuffer()};
  const auto readSpan = [&](int half, uint64_t from, uint64_t to, ReadBuffer& buf) {
    std::vector<uint8_t> scratch;
    // The records to copy out of these blocks (`take` is by block number).
    size_t t = size_t(std::lower_bound(take.begin(), take.end(), from + 1,
                                       [](const Slot& s, uint64_t b) { return s.block < b; }) -
                      take.begin());
    for (uint64_t first = from; first < to; first += perRead) {
      const uint64_t off = h.headerSize + first * bs;
      const size_t bytes = size_t(std::min<uint64_t>(std::min(perRead, to - first) * bs, size - off));
      // Shorter than its size said under the lock: a program that takes no
      // lock is cutting it; the chain is left to the usual reads.
      if (!d.file.readAtMost(off, buf.data(), bytes)) return false;
      for (uint64_t b = first; b < to && (b - first) * bs < bytes; ++b) {
        const uint8_t* block = buf.data() + size_t(b - first) * bs;
        const size_t have = std::min<size_t>(size_t(bs), bytes - size_t(b - first) * bs);
        if (fields) out.sums[size_t(b)] = blockSum(block, have, h, spans, scratch);
        if (have < header::kBlockHeaderSize) continue;
        next[size_t(b) + 1] = codec::le16(block);
        count[size_t(b) + 1] = recordsIn(block, h);
        whole[size_t(b) + 1] = have >= header::kBlockHeaderSize + size_t(count[size_t(b) + 1]) * h.recordSize;
        if (visit && whole[size_t(b) + 1] && count[size_t(b) + 1] <= perBlock)
          (*visit)(half, uint32_t(b + 1), block + header::kBlockHeaderSize, count[size_t(b) + 1]);
        for (; t < take.size() && take[t].block == b + 1; ++t)
          if (take[t].index < count[size_t(b) + 1] && whole[size_t(b) + 1])
            std::memcpy(&out.taken[t * rs], block + header::kBlockHeaderSize + size_t(take[t].index) * rs, rs);
      }
    }
    return true;
  };
  constexpr uint64_t kSplitFrom = 16 << 20;
  if (size - h.headerSize >= kSplitFrom && std::thread::hardware_concurrency() > 1) {
    const uint64_t half = inFile / 2;
    bool secondRead = false;
    std::exception_ptr secondError;
    bufs[1].resize(bufs[0].size());
    // What goes wrong on the second core is told on this one, once both are done.
    std::thread second([&] {
      try {
        secondRead = readSpan(1, half, inFile, bufs[1]);
      } catch (...) {
        secondError = std::current_exception();
      }
    });
    bool firstRead = false;
    try {
      firstRead = readSpan(0, 0, half, bufs[0]);
    } catch (...) {
      second.join();
      throw;
    }
    second.join();
    if (secondError) std::rethrow_exception(secondError);
    if (!firstRead || !secondRead) return Contents{};
  } else if (!readSpan(0, 0, inFile, bufs[0])) {
    return Contents{};
  }
  std::vector<BlockRef> found;
  std::vector<uint8_t> seen(size_t(inFile) + 1, 0);
  uint32_t records = 0;
  for (uint32_t b = h.firstBlock; b != 0; b = next[b]) {
    if (b > inFile || seen[b] || !whole[b] || count[b] > perBlock) return Contents{};
    seen[b] = 1;
    found.push_back({b, records, count[b]});
    records += count[b];
  }
  // Our own fill keeps its last block in memory: its chain stays as it is.
  if (d.chain.buffering()) return Contents{};
  d.chain.reset(h, size);
  for (const BlockRef& b : found) out.chain.push_back({b.number, b.count});
  out.agrees = d.chain.take(std::move(found), records);
  if (!out.agrees) out.chain.clear();
  return out;
}

std::vector<uint64_t> PxTable::blockSums(const std::vector<uint32_t>& numbers, const std::vector<int>& fields) const {
  Impl& d = *impl_;
  File::Lock lock(d.file, false);
  const TableInfo& h = d.info;
  const auto spans = fieldSpans(h, fields);
  const uint64_t size = d.file.size();
  std::vector<uint64_t> out;
  ReadBuffer buf(h.blockSize);
  std::vector<uint8_t> scratch;
  for (uint32_t n : numbers) {
    const uint64_t off = h.headerSize + uint64_t(n - 1) * h.blockSize;
    if (n == 0 || off >= size) {
      out.push_back(0);
      continue;
    }
    const size_t have = size_t(std::min<uint64_t>(h.blockSize, size - off));
    out.push_back(d.file.readAtMost(off, buf.data(), have) ? blockSum(buf.data(), have, h, spans, scratch) : 0);
  }
  return out;
}

}  // namespace px
