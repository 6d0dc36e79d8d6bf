// The chain as walked: which blocks, how many records in each, and whether
// it agrees with the header; the walk itself.
#include "paradox/internal/BlockChain.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "paradox/internal/FieldCodec.h"
#include "paradox/PxError.h"
#include "os/File.h"

namespace px {

using codec::le16;

namespace {
constexpr uint32_t kHead = header::kBlockHeaderSize;
// A walk's window: large enough that a scan costs few reads, small enough to
// stay in the cache and not to grow the heap by a megabyte per walk.
constexpr uint64_t kWindow = 256 << 10;
}  // namespace


BlockChain::BlockChain(File& file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}

void BlockChain::corrupt(const std::string& what) const { tableError(ErrorKind::Corrupt, path_, what); }

void BlockChain::reset(const TableInfo& info, uint64_t fileSize) {
  info_ = &info;
  fileSize_ = fileSize;
  blocks_.clear();
  records_ = 0;
  walked_ = false;
  ++gen_;
}

void BlockChain::install(std::vector<BlockRef> found, uint32_t count) {
  blocks_ = std::move(found);
  records_ = count;
  walked_ = true;
  ++gen_;
}

bool BlockChain::take(std::vector<BlockRef> found, uint32_t count) {
  const uint32_t perBlock = header::recordsPerBlock(info_->blockSize, info_->recordSize);
  const uint64_t inFile = blocksInFile();
  std::vector<uint8_t> seen(size_t(inFile) + 1, 0);
  for (const BlockRef& b : found) {
    if (b.number == 0 || b.number > inFile || seen[b.number] || b.count > perBlock) return false;
    seen[b.number] = 1;
  }
  if (!agrees(found, count)) return false;
  install(std::move(found), count);
  return true;
}

bool BlockChain::tryWalk(uint32_t& count, size_t& blocks) {
  Walk w(*this, false);
  BlockRef b;
  const uint8_t* recs;
  while (w.step(b, recs)) {
  }
  count = w.count_;
  blocks = w.found_.size();
  if (!agrees(w.found_, w.count_)) return false;
  install(std::move(w.found_), w.count_);
  return true;
}

void BlockChain::walk() {
  uint32_t count;
  size_t blocks;
  if (!tryWalk(count, blocks)) disagree(count, blocks);
}

void BlockChain::ensureWalked() {
  constexpr int kRetries = 3;
  for (int attempt = 0; !walked_; ++attempt) {
    File::Lock lock(file_, false);
    // The header was read before this lock: our writers may have come since
    // (and emptied the file under the size it gave). Under the lock they
    // cannot: the walk sees one state of the file.
    if (!(reload_ && reload_())) fileSize_ = file_.size();
    uint32_t count = 0;
    size_t blocks = 0;
    try {
      if (tryWalk(count, blocks)) return;
      if (attempt == kRetries) disagree(count, blocks);
    } catch (const EngineError& e) {
      if (e.kind() != ErrorKind::Corrupt || attempt == kRetries) throw;
    }
    // A writer that keeps no locks may be between its writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool BlockChain::addsUpNow() {
  File::Lock lock(file_, false);
  if (!(reload_ && reload_())) reset(*info_, file_.size());
  uint32_t count = 0;
  size_t blocks = 0;
  try {
    return tryWalk(count, blocks);
  } catch (const EngineError& e) {
    if (e.kind() == ErrorKind::Corrupt) return false;
    throw;
  }
}

void BlockChain::changed() const {
  changedWhileRead(path_);
}

bool BlockChain::agrees(const std::vector<BlockRef>& found, uint32_t count) const {
  const TableInfo& h = *info_;
  const size_t n = found.size();
  const uint32_t last = n ? found.back().number : 0;
  if (count == h.headerRecordCount && n == h.usedBlocks && last == h.lastBlock) return true;
  // A writer that died after its records joined the chain and before it wrote
  // the counts: the records past the header's count all lie at the chain's
  // end, in the header's last block and in new blocks linked after it (a
  // fill links several at once). Keyed tables this engine only replaces
  // whole: no such writer.
  if (count <= h.headerRecordCount || n == 0 || n < h.usedBlocks || h.keyed()) return false;
  const uint32_t extra = count - h.headerRecordCount;
  const size_t kept = h.usedBlocks;
  if (n == kept) {
    if (last != h.lastBlock || extra > found.back().count) return false;
  } else {
    if (kept > 0 && found[kept - 1].number != h.lastBlock) return false;
    uint64_t inNew = 0;
    for (size_t i = kept; i < n; ++i) inNew += found[i].count;
    if (inNew > extra || (kept == 0 ? extra != inNew : extra - inNew > found[kept - 1].count)) return false;
  }
  // Counts alone cannot tell where the extra records are. That writer fills
  // each block before it starts another, so every block but the last is
  // full, and it writes a record before the count that shows it: records
  // counted but never written (zero bytes) are damage, not its work.
  const uint32_t perBlock = header::recordsPerBlock(h.blockSize, h.recordSize);
  for (size_t i = 0; i + 1 < n; ++i)
    if (found[i].count != perBlock) return false;
  // It writes a new block whole and ends a short one right after the record
  // it adds: a last block that ends the file ends it at its own end or right
  // after its records. A block read where a damaged header size puts it ends
  // the file anywhere.
  const BlockRef& lastRef = found.back();
  const uint64_t lastAt = blockOffset(lastRef.number);
  if (lastRef.number == blocksInFile() && fileSize_ != lastAt + h.blockSize &&
      fileSize_ != lastAt + kHead + uint64_t(lastRef.count) * h.recordSize)
    return false;
  // The last record of each block, and every extra one.
  std::vector<uint8_t> rec(h.recordSize);
  auto written = [&](const BlockRef& b, uint32_t r) {
    return file_.readAtMost(blockOffset(b.number) + kHead + uint64_t(r) * h.recordSize, rec.data(), rec.size()) &&
           !std::all_of(rec.begin(), rec.end(), [](uint8_t c) { return c == 0; });
  };
  for (size_t i = 0; i + 1 < n; ++i)
    if (!written(found[i], found[i].count - 1)) return false;
  uint32_t left = extra;
  for (size_t i = n; i-- > 0 && left > 0;) {
    const uint32_t here = std::min(left, found[i].count);
    for (uint32_t r = found[i].count - here; r < found[i].count; ++r)
      if (!written(found[i], r)) return false;
    left -= here;
  }
  return true;
}

void BlockChain::disagree(uint32_t count, size_t blocks) const {
  corrupt("o cabeçalho diz " + std::to_string(info_->headerRecordCount) + " registros em " +
          std::to_string(info_->usedBlocks) + " blocos, mas a cadeia de blocos tem " + std::to_string(count) +
          " registros em " + std::to_string(blocks) + " blocos (cabeçalho danificado?)");
}

header::Counts BlockChain::counts() const {
  header::Counts c;
  c.records = records_;
  c.usedBlocks = uint16_t(blocks_.size());
  c.fileBlocks = uint16_t(blocksInFile());
  c.firstBlock = uint16_t(blocks_.empty() ? 0 : blocks_.front().number);
  c.lastBlock = uint16_t(blocks_.empty() ? 0 : blocks_.back().number);
  return c;
}

size_t BlockChain::find(uint32_t rec, size_t hint) const {
  auto holds = [&](size_t i) { return rec >= blocks_[i].firstRec && rec < blocks_[i].firstRec + blocks_[i].count; };
  if (hint < blocks_.size() && holds(hint)) return hint;
  if (hint + 1 < blocks_.size() && holds(hint + 1)) return hint + 1;
  // Blocks of a table mostly hold the same number of records: the share of
  // the records before it is a good first guess of a lookup's block.
  if (records_ > 0) {
    const size_t guess = size_t(uint64_t(rec) * blocks_.size() / records_);
    for (size_t i = guess > 0 ? guess - 1 : 0; i <= guess + 1 && i < blocks_.size(); ++i)
      if (holds(i)) return i;
  }
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), rec,
                             [](uint32_t r, const BlockRef& b) { return r < b.firstRec; });
  size_t bi = size_t(it - blocks_.begin()) - 1;
  // Blocks with no records share firstRec with their successor.
  while (!holds(bi)) ++bi;
  return bi;
}

// Walk --------------------------------------------------------------------

BlockChain::Walk::Walk(BlockChain& chain, bool wholeBlocks) : chain_(chain), whole_(wholeBlocks) {
  if (chain.fileSize_ < chain.info_->headerSize) chain.corrupt("arquivo truncado");
  start();
}

void BlockChain::Walk::start() {
  next_ = chain_.info_->firstBlock;
  maxBlock_ = uint32_t(std::min<uint64_t>(chain_.blocksInFile(), 0xFFFF));
  seen_.assign(size_t(maxBlock_) + 1, 0);
  found_.clear();
  count_ = 0;
  rereads_ = 0;
  winStart_ = winLen_ = 0;
}

bool BlockChain::Walk::failOrRestart(const std::string& what, BlockRef& block, const uint8_t*& records) {
  // A walk of block headers runs under its caller's lock: no writer of ours
  // moved, what it met is in the file. A walk that reads as it goes takes a
  // lock per read, and another program may have emptied or refilled the
  // table between two of them.
  if (!whole_ || !chain_.addsUpNow()) chain_.corrupt(what);
  if (!found_.empty() || restarts_++ == 3) chain_.changed();
  start();
  return step(block, records);
}

bool BlockChain::Walk::step(BlockRef& block, const uint8_t*& records) {
  const TableInfo& info = *chain_.info_;
  const uint32_t b = next_;
  if (b == 0) return false;
  if (b > maxBlock_ && grew()) return step(block, records);
  if (b > maxBlock_)
    return failOrRestart("cadeia de blocos quebrada: o bloco " + std::to_string(b) + " passa do fim do arquivo (truncado?)",
                         block, records);
  const uint64_t at = chain_.blockOffset(b);
  if (at + kHead > chain_.fileSize_ && grew()) return step(block, records);
  if (at + kHead > chain_.fileSize_)
    return failOrRestart("o bloco " + std::to_string(b) + " termina depois do fim do arquivo (truncado?)", block, records);
  if (seen_[b]) return failOrRestart("cadeia de blocos em laço no bloco " + std::to_string(b), block, records);
  seen_[b] = 1;
  // Blocks are read through a window of the file, so that a long chain costs
  // a few large reads rather than one small read per block.
  const uint64_t need = whole_ ? info.blockSize : kHead;
  if (at < winStart_ || at + need > winStart_ + winLen_) {
    // A chain in file order gets the large window; a jump reads one block.
    const bool inOrder = !found_.empty() && b == found_.back().number + 1;
    winStart_ = at;
    winLen_ = std::min<uint64_t>(inOrder ? std::max<uint64_t>(kWindow, need) : need, chain_.fileSize_ - at);
    window_.resize(winLen_);
    if (!(whole_ ? chain_.readShared(winStart_, window_.data(), winLen_)
                 : chain_.file_.readAtMost(winStart_, window_.data(), winLen_)))
      return failOrRestart("o arquivo termina antes do esperado (truncado)", block, records);
  }
  const uint8_t* bh = window_.data() + (at - winStart_);
  const int16_t add = int16_t(le16(bh + 4));
  const uint32_t n = add < 0 ? 0 : uint32_t(add) / info.recordSize + 1;
  // The byte count is that of the last record's start: a whole number of records.
  if (add >= 0 && uint32_t(add) % info.recordSize != 0)
    return failOrRestart("bloco " + std::to_string(b) + " inválido: a contagem de bytes não é de registros inteiros", block,
                         records);
  if (kHead + uint64_t(n) * info.recordSize > info.blockSize)
    return failOrRestart("bloco " + std::to_string(b) + " inválido: diz ter mais registros do que cabem nele", block, records);
  // The last block may end early (other writers stop the file after its last
  // record), but never before its records do.
  const bool past = at + kHead + uint64_t(n) * info.recordSize > (whole_ ? winStart_ + winLen_ : chain_.fileSize_);
  if (past && grew()) {
    seen_[b] = 0;
    winLen_ = 0;
    return step(block, records);
  }
  if (past)
    return failOrRestart("o bloco " + std::to_string(b) + " termina depois do fim do arquivo (truncado?)", block, records);
  block = {b, count_, n};
  found_.push_back(block);
  records = bh + kHead;
  count_ += n;
  next_ = le16(bh);
  return true;
}

bool BlockChain::Walk::grew() {
  // The file size was taken with the header, before this walk: a writer may
  // have added blocks since. Whatever it changed, the layout must stay.
  if (!chain_.reload_ || rereads_++ == 3) return false;
  const TableInfo& info = *chain_.info_;
  const auto layout = std::tuple(info.recordSize, info.blockSize, info.headerSize);
  std::optional<File::Lock> lock;
  if (whole_) lock.emplace(chain_.file_, false);  // a walk of block headers runs under its caller's lock
  if (!chain_.reload_()) return false;
  if (layout != std::tuple(info.recordSize, info.blockSize, info.headerSize)) chain_.changed();
  maxBlock_ = uint32_t(std::min<uint64_t>(chain_.blocksInFile(), 0xFFFF));
  seen_.resize(size_t(maxBlock_) + 1, 0);
  return true;
}

void BlockChain::Walk::finish(BlockChain& chain) {
  if (chain.walked_) return;
  if (chain.agrees(found_, count_)) {
    chain.install(std::move(found_), count_);
    return;
  }
  // The header was read before this scan: a writer may have changed both since.
  {
    File::Lock lock(chain.file_, false);
    if (chain.reload_ && chain.reload_()) {
      if (chain.agrees(found_, count_)) chain.install(std::move(found_), count_);
      return;
    }
  }
  // The same header, yet another program may have emptied and refilled the
  // table under this scan: damage only if the file does not add up now.
  if (whole_ && chain.addsUpNow()) chain.changed();
  chain.disagree(count_, found_.size());
}
}  // namespace px
