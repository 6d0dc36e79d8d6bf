// Writing the chain so that a process dying at any write leaves a readable
// file: appends, overwrites in place, buffered appends of a fill, emptying.
#include "paradox/internal/BlockChain.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "paradox/internal/FieldCodec.h"
#include "paradox/PxError.h"
#include "os/File.h"

namespace px {

using codec::put16;

namespace {
constexpr uint32_t kHead = header::kBlockHeaderSize;
}  // namespace

// Writing -----------------------------------------------------------------

void BlockChain::writeAt(uint64_t off, const void* data, size_t n) {
  if (hook_) hook_();
  file_.writeAt(off, data, n);
}

uint32_t BlockChain::append(const uint8_t* rec) {
  const uint32_t rs = info_->recordSize;
  const uint32_t perBlock = header::recordsPerBlock(info_->blockSize, rs);
  if (!blocks_.empty() && blocks_.back().count < perBlock) {
    BlockRef& b = blocks_.back();
    const uint64_t bo = blockOffset(b.number);
    writeAt(bo + kHead + uint64_t(b.count) * rs, rec, rs);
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
    std::memcpy(&blk[kHead], rec, rs);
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
    std::memcpy(tailBlock(bi) + kHead + size_t(at) * info_->recordSize, record, info_->recordSize);
    if (bi > tailFrom_ || !tailInFile_ || at >= tailWritten_) return;  // goes with the next flush
  }
  writeAt(blockOffset(b.number) + kHead + uint64_t(at) * info_->recordSize, record, info_->recordSize);
}

// Buffered appends ----------------------------------------------------------

void BlockChain::startBuffering() {
  buffering_ = true;
  tail_.clear();
}

uint32_t BlockChain::appendBuffered(const uint8_t* rec) {
  const uint32_t rs = info_->recordSize;
  const uint32_t bs = info_->blockSize;
  const uint32_t perBlock = header::recordsPerBlock(bs, rs);
  if (blocks_.empty() || blocks_.back().count >= perBlock) {
    // The kept blocks go out with their counts before they grow past a flush (the caller's flush).
    if (mustFlush()) tableError(ErrorKind::State, path_, "bloco cheio ainda não gravado");
    // A short last block counts: the new block goes after it, and after the
    // new blocks kept before it.
    const uint64_t inFile = tailNewBlocks() > 0 ? blocks_.back().number : blocksInFile();
    if (inFile >= 0xFFFF) tableError(ErrorKind::NotSupported, path_, "a tabela chegou ao número máximo de blocos");
    const uint32_t number = uint32_t(inFile + 1);
    if (tail_.empty()) {
      tailFrom_ = blocks_.size();
      tailWritten_ = 0;
      tailInFile_ = false;
    } else {
      put16(tailBlock(blocks_.size() - 1), uint16_t(number));  // on disk once the new block is
    }
    tail_.resize(tail_.size() + bs, 0);
    put16(&tail_[tail_.size() - bs + 2], blocks_.empty() ? 0 : uint16_t(blocks_.back().number));
    blocks_.push_back({number, records_, 0});
  } else if (tail_.empty()) {
    // The last block has room: its records so far come from the file once.
    const BlockRef& b = blocks_.back();
    tail_.assign(bs, 0);
    if (!file_.readAtMost(blockOffset(b.number), tail_.data(), kHead + size_t(b.count) * rs))
      corrupt("o arquivo termina antes do esperado (truncado)");
    tailFrom_ = blocks_.size() - 1;
    tailWritten_ = b.count;
    tailInFile_ = true;
  }
  BlockRef& b = blocks_.back();
  uint8_t* block = tailBlock(blocks_.size() - 1);
  std::memcpy(block + kHead + size_t(b.count) * rs, rec, rs);
  put16(block + 4, uint16_t(b.count * rs));
  ++b.count;
  ++records_;
  ++gen_;
  return records_ - 1;
}

bool BlockChain::mustFlush() const {
  if (tail_.empty()) return false;
  const BlockRef& b = blocks_.back();
  return b.count >= header::recordsPerBlock(info_->blockSize, info_->recordSize) &&
         (tailNewBlocks() + 1) * info_->blockSize > kFlushBytes;
}

bool BlockChain::flush() {
  if (!buffering_ || tail_.empty()) return false;
  const uint32_t rs = info_->recordSize;
  const uint32_t bs = info_->blockSize;
  const size_t firstNew = tailFrom_ + (tailInFile_ ? 1 : 0);
  const bool grew = tailInFile_ && blocks_[tailFrom_].count > tailWritten_;
  if (!grew && firstNew == blocks_.size()) return false;
  if (grew) {
    // The records first; the block's size shows them below.
    const BlockRef& b = blocks_[tailFrom_];
    writeAt(blockOffset(b.number) + kHead + uint64_t(tailWritten_) * rs,
            tailBlock(tailFrom_) + kHead + size_t(tailWritten_) * rs, size_t(b.count - tailWritten_) * rs);
  }
  if (firstNew < blocks_.size()) {
    // The new blocks, numbered on one after another, written whole in one
    // call before the chain links to them.
    const BlockRef& first = blocks_[firstNew];
    writeAt(blockOffset(first.number), tailBlock(firstNew), (blocks_.size() - firstNew) * bs);
    fileSize_ = std::max(fileSize_, blockOffset(blocks_.back().number) + bs);
  }
  if (tailInFile_) {
    // Its link to the new blocks and its size, in one write.
    writeAt(blockOffset(blocks_[tailFrom_].number), tailBlock(tailFrom_), 6);
  } else if (firstNew > 0) {
    uint8_t nx[2];
    put16(nx, uint16_t(blocks_[firstNew].number));
    writeAt(blockOffset(blocks_[firstNew - 1].number), nx, 2);
  }
  // The last block stays, for the appends that fill it.
  tail_.erase(tail_.begin(), tail_.end() - bs);
  tailFrom_ = blocks_.size() - 1;
  tailWritten_ = blocks_.back().count;
  tailInFile_ = true;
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
  const uint32_t perBlock = header::recordsPerBlock(blockSize, recordSize);
  const size_t n = (count + perBlock - 1) / perBlock;
  std::vector<uint8_t> body(n * blockSize, 0);
  for (size_t r = 0; r < count; ++r)
    std::memcpy(&body[(r / perBlock) * blockSize + kHead + (r % perBlock) * recordSize], &records[r * recordSize], recordSize);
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
