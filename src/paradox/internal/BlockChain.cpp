#include "paradox/internal/BlockChain.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "paradox/internal/FieldCodec.h"
#include "paradox/PxError.h"
#include "os/File.h"

namespace px {

using os::File;

using codec::le16;
using codec::put16;

namespace {
constexpr size_t kSpanBlocks = 256;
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
  const uint32_t perBlock = (info_->blockSize - 6) / info_->recordSize;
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
  tableError(ErrorKind::Changed, path_, "a tabela foi alterada por outro programa durante a leitura; tente de novo");
}

bool BlockChain::agrees(const std::vector<BlockRef>& found, uint32_t count) const {
  const TableInfo& h = *info_;
  const size_t n = found.size();
  const uint32_t last = n ? found.back().number : 0;
  if (count == h.headerRecordCount && n == h.usedBlocks && last == h.lastBlock) return true;
  // A writer that died after its records joined the chain and before it wrote
  // the counts: the records past the header's count all lie in the chain's
  // last block, which is the header's last block or one new block after it.
  // Keyed tables this engine only replaces whole: no such writer.
  if (count <= h.headerRecordCount || n == 0 || h.keyed()) return false;
  const uint32_t extra = count - h.headerRecordCount;
  if (!((n == h.usedBlocks && last == h.lastBlock && extra <= found.back().count) ||
        (n >= 2 && n == h.usedBlocks + 1u && found.back().count == extra && found[n - 2].number == h.lastBlock)))
    return false;
  // Counts alone cannot tell where the extra records are. That writer fills
  // each block before it starts another, so every block but the last is
  // full, and it writes a record before the count that shows it: records
  // counted but never written (zero bytes) are damage, not its work.
  const uint32_t perBlock = (h.blockSize - 6) / h.recordSize;
  for (size_t i = 0; i + 1 < n; ++i)
    if (found[i].count != perBlock) return false;
  // The last record of each block, and every extra one.
  std::vector<uint8_t> rec(h.recordSize);
  auto written = [&](const BlockRef& b, uint32_t r) {
    return file_.readAtMost(blockOffset(b.number) + 6 + uint64_t(r) * h.recordSize, rec.data(), rec.size()) &&
           !std::all_of(rec.begin(), rec.end(), [](uint8_t c) { return c == 0; });
  };
  for (size_t i = 0; i + 1 < n; ++i)
    if (!written(found[i], found[i].count - 1)) return false;
  for (uint32_t r = found.back().count - extra; r < found.back().count; ++r)
    if (!written(found.back(), r)) return false;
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
    const size_t bytes = 6 + size_t(b.count) * info_->recordSize;
    if (buf.size() < bytes) buf.resize(bytes);
    std::memcpy(buf.data(), tail_.data(), bytes);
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
  const size_t bytes = size_t(blocks_[last].number - b.number) * info_->blockSize + 6 + size_t(records) * info_->recordSize;
  if (buf.size() < bytes) buf.resize(bytes);
  if (read) *read = bytes;
  if (!readShared(blockOffset(b.number), buf.data(), bytes) || !spanIsWalked(bi, last, buf)) {
    if (addsUpNow()) changed();
    corrupt("a cadeia de blocos não é mais a que foi lida: o arquivo termina antes do esperado ou foi danificado");
  }
  return last;
}

size_t BlockChain::offsetInSpan(size_t spanFirst, size_t bi) const {
  return size_t(blocks_[bi].number - blocks_[spanFirst].number) * info_->blockSize + 6;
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
    const size_t bytes = size_t(l.number - wants[w].number) * info_->blockSize + 6 +
                         size_t(recs[l.to - 1] - blocks_[l.bi].firstRec + 1) * rs;
    if (buf.size() < bytes) buf.resize(bytes);
    if (readShared(start, buf.data(), bytes)) {
      for (size_t k = w; k <= last; ++k) {
        const Want& x = wants[k];
        const uint8_t* bh = buf.data() + size_t(x.number - wants[w].number) * info_->blockSize;
        if (!blockIsWalked(x.bi, bh)) continue;
        for (size_t r = x.from; r < x.to; ++r) take(recs[r], bh + 6 + size_t(recs[r] - blocks_[x.bi].firstRec) * rs);
      }
    }
    w = last + 1;
  }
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
  if (at + 6 > chain_.fileSize_ && grew()) return step(block, records);
  if (at + 6 > chain_.fileSize_)
    return failOrRestart("o bloco " + std::to_string(b) + " termina depois do fim do arquivo (truncado?)", block, records);
  if (seen_[b]) return failOrRestart("cadeia de blocos em laço no bloco " + std::to_string(b), block, records);
  seen_[b] = 1;
  // Blocks are read through a window of the file, so that a long chain costs
  // a few large reads rather than one small read per block.
  const uint64_t need = whole_ ? info.blockSize : 6;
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
  if (6 + uint64_t(n) * info.recordSize > info.blockSize)
    return failOrRestart("bloco " + std::to_string(b) + " inválido: diz ter mais registros do que cabem nele", block, records);
  // The last block may end early (other writers stop the file after its last
  // record), but never before its records do.
  const bool past = at + 6 + uint64_t(n) * info.recordSize > (whole_ ? winStart_ + winLen_ : chain_.fileSize_);
  if (past && grew()) {
    seen_[b] = 0;
    winLen_ = 0;
    return step(block, records);
  }
  if (past)
    return failOrRestart("o bloco " + std::to_string(b) + " termina depois do fim do arquivo (truncado?)", block, records);
  block = {b, count_, n};
  found_.push_back(block);
  records = bh + 6;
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

// Writing -----------------------------------------------------------------

void BlockChain::writeAt(uint64_t off, const void* data, size_t n) {
  if (hook_) hook_();
  file_.writeAt(off, data, n);
}

uint32_t BlockChain::append(const uint8_t* rec) {
  const uint32_t rs = info_->recordSize;
  const uint32_t perBlock = (info_->blockSize - 6) / rs;
  if (!blocks_.empty() && blocks_.back().count < perBlock) {
    BlockRef& b = blocks_.back();
    const uint64_t bo = blockOffset(b.number);
    writeAt(bo + 6 + uint64_t(b.count) * rs, rec, rs);
    uint8_t add[2];
    put16(add, uint16_t(b.count * rs));
    writeAt(bo + 4, add, 2);
    ++b.count;
  } else {
    // A short last block counts: the new block goes after it.
    const uint64_t blocksInFile = this->blocksInFile();
    if (blocksInFile >= 0xFFFF) tableError(ErrorKind::NotSupported, path_, "a tabela chegou ao número máximo de blocos");
    const uint32_t number = uint32_t(blocksInFile + 1);
    std::vector<uint8_t> blk(info_->blockSize, 0);
    put16(&blk[2], blocks_.empty() ? 0 : uint16_t(blocks_.back().number));
    put16(&blk[4], 0);
    std::memcpy(&blk[6], rec, rs);
    writeAt(blockOffset(number), blk.data(), blk.size());
    fileSize_ = blockOffset(number) + info_->blockSize;
    if (!blocks_.empty()) {
      uint8_t nx[2];
      put16(nx, uint16_t(number));
      writeAt(blockOffset(blocks_.back().number), nx, 2);
    }
    blocks_.push_back({number, records_, 1});
  }
  ++records_;
  ++gen_;
  return records_ - 1;
}

void BlockChain::overwrite(uint32_t rec, const uint8_t* record) {
  if (rec >= records_) tableError(ErrorKind::InvalidArgument, path_, "registro " + std::to_string(rec) + " não existe");
  const size_t bi = find(rec, blocks_.size());
  const BlockRef& b = blocks_[bi];
  const uint32_t at = rec - b.firstRec;
  if (tailHolds(bi)) {
    std::memcpy(&tail_[6 + size_t(at) * info_->recordSize], record, info_->recordSize);
    if (!tailInFile_ || at >= tailWritten_) return;  // goes with the next flush
  }
  writeAt(blockOffset(b.number) + 6 + uint64_t(at) * info_->recordSize, record, info_->recordSize);
}

// Buffered appends ----------------------------------------------------------

void BlockChain::startBuffering() {
  buffering_ = true;
  tail_.clear();
}

uint32_t BlockChain::appendBuffered(const uint8_t* rec) {
  const uint32_t rs = info_->recordSize;
  const uint32_t perBlock = (info_->blockSize - 6) / rs;
  if (blocks_.empty() || blocks_.back().count >= perBlock) {
    // The full block goes out with its counts before another starts (the caller's flush).
    if (mustFlush()) tableError(ErrorKind::State, path_, "bloco cheio ainda não gravado");
    // A short last block counts: the new block goes after it.
    const uint64_t inFile = blocksInFile();
    if (inFile >= 0xFFFF) tableError(ErrorKind::NotSupported, path_, "a tabela chegou ao número máximo de blocos");
    const uint32_t number = uint32_t(inFile + 1);
    tail_.assign(info_->blockSize, 0);
    put16(&tail_[2], blocks_.empty() ? 0 : uint16_t(blocks_.back().number));
    blocks_.push_back({number, records_, 0});
    tailWritten_ = 0;
    tailInFile_ = false;
  } else if (tail_.empty()) {
    // The last block has room: its records so far come from the file once.
    const BlockRef& b = blocks_.back();
    tail_.assign(info_->blockSize, 0);
    if (!file_.readAtMost(blockOffset(b.number), tail_.data(), 6 + size_t(b.count) * rs))
      corrupt("o arquivo termina antes do esperado (truncado)");
    tailWritten_ = b.count;
    tailInFile_ = true;
  }
  BlockRef& b = blocks_.back();
  std::memcpy(&tail_[6 + size_t(b.count) * rs], rec, rs);
  put16(&tail_[4], uint16_t(b.count * rs));
  ++b.count;
  ++records_;
  ++gen_;
  return records_ - 1;
}

bool BlockChain::mustFlush() const {
  if (tail_.empty()) return false;
  const BlockRef& b = blocks_.back();
  return tailWritten_ < b.count && b.count >= (info_->blockSize - 6) / info_->recordSize;
}

bool BlockChain::flush() {
  if (!buffering_ || tail_.empty() || tailWritten_ >= blocks_.back().count) return false;
  const BlockRef& b = blocks_.back();
  const uint32_t rs = info_->recordSize;
  const uint64_t bo = blockOffset(b.number);
  if (!tailInFile_) {
    // As append(): the block written whole, then the chain links to it.
    writeAt(bo, tail_.data(), tail_.size());
    fileSize_ = std::max(fileSize_, bo + info_->blockSize);
    tailInFile_ = true;
    if (blocks_.size() > 1) {
      uint8_t nx[2];
      put16(nx, uint16_t(b.number));
      writeAt(blockOffset(blocks_[blocks_.size() - 2].number), nx, 2);
    }
  } else {
    // The records first, then the block's size makes them visible.
    writeAt(bo + 6 + uint64_t(tailWritten_) * rs, &tail_[6 + size_t(tailWritten_) * rs],
            size_t(b.count - tailWritten_) * rs);
    writeAt(bo + 4, &tail_[4], 2);
  }
  tailWritten_ = b.count;
  return true;
}

void BlockChain::stopBuffering() {
  buffering_ = false;
  tail_.clear();
}

void BlockChain::clear() {
  tail_.clear();
  blocks_.clear();
  records_ = 0;
  walked_ = true;
  fileSize_ = info_->headerSize;
  ++gen_;
}

void BlockChain::truncateToHeader() {
  if (hook_) hook_();
  file_.truncate(info_->headerSize);
  fileSize_ = file_.size();
}

std::vector<uint8_t> BlockChain::pack(const std::vector<uint8_t>& records, size_t count, uint32_t recordSize,
                                      uint32_t blockSize, uint16_t& blocks) {
  const uint32_t perBlock = (blockSize - 6) / recordSize;
  const size_t n = (count + perBlock - 1) / perBlock;
  std::vector<uint8_t> body(n * blockSize, 0);
  for (size_t r = 0; r < count; ++r)
    std::memcpy(&body[(r / perBlock) * blockSize + 6 + (r % perBlock) * recordSize], &records[r * recordSize], recordSize);
  for (size_t b = 0; b < n; ++b) {
    uint8_t* bh = &body[b * blockSize];
    const size_t inBlock = std::min<size_t>(perBlock, count - b * perBlock);
    put16(bh, b + 1 < n ? uint16_t(b + 2) : 0);
    put16(bh + 2, uint16_t(b));
    put16(bh + 4, uint16_t((inBlock - 1) * recordSize));
  }
  blocks = uint16_t(n);
  return body;
}

}  // namespace px
