// Reading the walked chain's records: spans of blocks ahead of a scan, and
// scattered records in the order of the file.
#include "paradox/internal/BlockChain.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "paradox/internal/FieldCodec.h"
#include "paradox/PxError.h"
#include "os/File.h"

namespace px {

using codec::le16;

namespace {
constexpr uint32_t kHead = header::kBlockHeaderSize;
constexpr size_t kSpanBlocks = 256;
}  // namespace

bool BlockChain::readShared(uint64_t off, void* buf, size_t n) const {
  // Under the shared lock a writer's record is either wholly there or not.
  // Keyed tables are never written by this engine, so no writer of ours can
  // be inside one: they are read without the lock.
  if (info_->keyed()) return file_.readAtMost(off, buf, n);
  File::Lock lock(file_, false);
  return file_.readAtMost(off, buf, n);
}

bool BlockChain::blockIsWalked(size_t i, const uint8_t* bh) const {
  const int16_t add = int16_t(le16(bh + 4));
  const uint32_t n = add < 0 ? 0 : uint32_t(add) / info_->recordSize + 1;
  if (i + 1 == blocks_.size()) return n >= blocks_[i].count;
  // A block still held in memory by our own fill is linked on disk when it is written.
  return (le16(bh) == blocks_[i + 1].number || tailHolds(i + 1)) && n == blocks_[i].count;
}

bool BlockChain::spanIsWalked(size_t bi, size_t last, const ReadBuffer& buf) const {
  for (size_t i = bi; i <= last; ++i)
    if (!blockIsWalked(i, buf.data() + size_t(blocks_[i].number - blocks_[bi].number) * info_->blockSize)) return false;
  return true;
}

size_t BlockChain::readSpan(size_t bi, bool ahead, ReadBuffer& buf, size_t most, uint32_t upTo, size_t* read) {
  const BlockRef& b = blocks_[bi];
  if (tailHolds(bi)) {
    const size_t bytes = kHead + size_t(b.count) * info_->recordSize;
    if (buf.size() < bytes) buf.resize(bytes);
    std::memcpy(buf.data(), tailBlock(bi), bytes);
    if (read) *read = bytes;
    return bi;
  }
  size_t last = bi;
  if (most == 0) most = kSpanBlocks;
  while (ahead && last + 1 < blocks_.size() && last + 1 - bi < most &&
         blocks_[last + 1].number == blocks_[last].number + 1 && !tailHolds(last + 1))
    ++last;
  // The header's link and size are checked below; records past the ones
  // asked for are not needed.
  const uint32_t records = !ahead && upTo > 0 && upTo < blocks_[last].count ? upTo : blocks_[last].count;
  const size_t bytes = size_t(blocks_[last].number - b.number) * info_->blockSize + kHead + size_t(records) * info_->recordSize;
  if (buf.size() < bytes) buf.resize(bytes);
  if (read) *read = bytes;
  if (!readShared(blockOffset(b.number), buf.data(), bytes) || !spanIsWalked(bi, last, buf)) {
    if (addsUpNow()) changed();
    corrupt("a cadeia de blocos não é mais a que foi lida: o arquivo termina antes do esperado ou foi danificado");
  }
  return last;
}

size_t BlockChain::offsetInSpan(size_t spanFirst, size_t bi) const {
  return size_t(blocks_[bi].number - blocks_[spanFirst].number) * info_->blockSize + kHead;
}

void BlockChain::readMany(const std::vector<uint32_t>& recs, const std::function<void(uint32_t, const uint8_t*)>& take) {
  // The blocks wanted and, for each, its records among `recs` (a run of them:
  // records ascend with the chain) and how far into the block they reach.
  struct Want {
    uint32_t number;
    size_t bi;
    size_t from, to;  // recs[from..to)
  };
  std::vector<Want> wants;
  size_t hint = 0;
  for (size_t i = 0; i < recs.size();) {
    if (recs[i] >= records_) break;
    const size_t bi = find(recs[i], hint);
    hint = bi;
    const uint32_t end = blocks_[bi].firstRec + blocks_[bi].count;
    size_t j = i + 1;
    while (j < recs.size() && recs[j] < end) ++j;
    if (!tailHolds(bi)) wants.push_back({blocks_[bi].number, bi, i, j});
    i = j;
  }
  // In the order of the file; the chain of a table others edited need not be.
  std::sort(wants.begin(), wants.end(), [](const Want& a, const Want& b) { return a.number < b.number; });
  // Blocks at most this far apart are read together: reading the few between
  // costs less than another call to the system.
  constexpr uint32_t kGap = 2;
  constexpr uint32_t kMostBlocks = 64;
  const uint32_t rs = info_->recordSize;
  ReadBuffer buf;
  for (size_t w = 0; w < wants.size();) {
    size_t last = w;
    while (last + 1 < wants.size() && wants[last + 1].number - wants[last].number <= kGap + 1 &&
           wants[last + 1].number - wants[w].number < kMostBlocks)
      ++last;
    const Want& l = wants[last];
    const uint64_t start = blockOffset(wants[w].number);
    const size_t bytes = size_t(l.number - wants[w].number) * info_->blockSize + kHead +
                         size_t(recs[l.to - 1] - blocks_[l.bi].firstRec + 1) * rs;
    if (buf.size() < bytes) buf.resize(bytes);
    if (readShared(start, buf.data(), bytes)) {
      for (size_t k = w; k <= last; ++k) {
        const Want& x = wants[k];
        const uint8_t* bh = buf.data() + size_t(x.number - wants[w].number) * info_->blockSize;
        if (!blockIsWalked(x.bi, bh)) continue;
        for (size_t r = x.from; r < x.to; ++r) take(recs[r], bh + kHead + size_t(recs[r] - blocks_[x.bi].firstRec) * rs);
      }
    }
    w = last + 1;
  }
}
}  // namespace px
