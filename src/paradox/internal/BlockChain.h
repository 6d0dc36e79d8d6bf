// The data blocks of a table file, linked in a chain from the header's first
// block: walking it (which blocks, how many records in each), reading spans of
// blocks ahead, and the writes that leave the file readable whatever moment
// the process dies at (append, overwrite in place, emptying).
//
// Thread-safety: none. Reads take the shared file lock (keyed tables, which
// this engine never writes, are read without it); the writes expect the
// caller to hold the exclusive lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "paradox/internal/Header.h"
#include "paradox/PxTypes.h"

namespace os {
class File;
}  // namespace os

namespace px {

using os::File;

struct BlockRef {
  uint32_t number;    // 1-based block number in the file
  uint32_t firstRec;  // number of the block's first record
  uint32_t count;     // records in the block
};

class BlockChain {
 public:
  BlockChain(File& file, std::filesystem::path path);

  // The header was (re)read: the chain is unknown until walked again.
  void reset(const TableInfo& info, uint64_t fileSize);
  // Changes whenever blocks or counts change; cursors compare it.
  const uint64_t& generation() const { return gen_; }

  bool walked() const { return walked_; }
  uint64_t fileSize() const { return fileSize_; }
  // Re-reads the header (resetting the chain) when another writer changed
  // it, under the caller's lock; true when it did.
  void setReload(std::function<bool()> reload) { reload_ = std::move(reload); }

  // Walks the chain under the caller's lock (reads block headers only).
  // Throws Corrupt when the chain and the header's counts disagree.
  void walk();
  // Walks it under a shared lock when not yet walked, from the header as it
  // is under that lock; a disagreement is looked at again a few times (a
  // writer that takes no lock may be between its writes) before it is called
  // damage.
  void ensureWalked();

  // A chain the caller found by reading every block of the file under the
  // shared lock, taken as walked when it agrees with the header and fits
  // the file; false, and nothing taken, otherwise.
  bool take(std::vector<BlockRef> found, uint32_t count);

  // REQUIRES walked().
  uint32_t records() const { return records_; }
  const std::vector<BlockRef>& blocks() const { return blocks_; }
  header::Counts counts() const;

  // Index into blocks() of the block holding `rec` (< records()), trying
  // `hint` and the block after it before searching.
  size_t find(uint32_t rec, size_t hint) const;
  // Reads block `bi` into `buf` and, with `ahead`, up to 255 more that follow
  // it in the chain and lie next to it in the file: a scan costs a few large
  // reads, not one per block. Returns the index of the last block read.
  // Throws Changed when the blocks are no longer those walked (another
  // program emptied or rewrote the table) and the file adds up as it is now,
  // Corrupt when it does not. `most` bounds the blocks of a read ahead (0: the
  // usual 256). Without `ahead`, `upTo` > 0 reads only the block's header and
  // its first `upTo` records (a lookup needs no more). `bytes` receives how
  // much of `buf` was filled.
  size_t readSpan(size_t bi, bool ahead, ReadBuffer& buf, size_t most = 0, uint32_t upTo = 0, size_t* bytes = nullptr);
  // Where block `bi`'s records start in a buffer that readSpan filled from `spanFirst`.
  size_t offsetInSpan(size_t spanFirst, size_t bi) const;

  // Reads records `recs` (ascending, each < records()) in the order of the
  // file, the blocks holding them that lie close together in one read, and
  // hands each record of a block that is still the one walked to `take`
  // (record number, its bytes). A block that is not, or that the file no
  // longer holds, is skipped: its records are read, and any change met, when
  // they are asked for. Never throws for what the file holds.
  void readMany(const std::vector<uint32_t>& recs, const std::function<void(uint32_t, const uint8_t*)>& take);

  // A walk that reads whole blocks and hands out their records as it goes:
  // a full scan of a chain not yet walked reads the file once.
  class Walk;

  // Writing. Each write first calls the hook (a test's stand-in for the
  // process dying there).
  void setWriteHook(std::function<void()> hook) { hook_ = std::move(hook); }
  void writeAt(uint64_t off, const void* data, size_t n);
  // Appends one record: into the last block when it has room (the record
  // first, then the block's size makes it visible), else into a new block
  // written whole before the last block links to it. Returns its number.
  uint32_t append(const uint8_t* record);
  // Replaces record `rec`'s bytes in place.
  void overwrite(uint32_t rec, const uint8_t* record);

  // Buffered appends (a fill, under the caller's exclusive lock throughout):
  // records go into the last blocks kept in memory and reach the file when
  // flush() writes them, the same way append() would (new blocks whole before
  // a block on the chain links to them, records before the size that shows
  // them), so that a process dying at any write leaves the records of the
  // earlier flushes. Reads of those blocks are served from memory meanwhile.
  void startBuffering();
  uint32_t appendBuffered(const uint8_t* record);
  // True when the last block is full and the blocks kept reach the most
  // one flush writes.
  bool mustFlush() const;
  static constexpr size_t kFlushBytes = 256 * 1024;
  // Writes the pending records; true when there were any (the caller then
  // writes the header's counts).
  bool flush();
  // flush() first.
  void stopBuffering();
  bool buffering() const { return buffering_; }
  // Drops every block: the file ends after the header.
  void clear();
  void truncateToHeader();

  // A new table's blocks holding `count` records of `recordSize` bytes
  // (packed in `records`), numbered 1..n in file order.
  static std::vector<uint8_t> pack(const std::vector<uint8_t>& records, size_t count, uint32_t recordSize,
                                   uint32_t blockSize, uint16_t& blocks);

 private:
  uint64_t blockOffset(uint32_t number) const {
    return uint64_t(info_->headerSize) + uint64_t(number - 1) * info_->blockSize;
  }
  // Blocks the file holds, a short last one included.
  uint64_t blocksInFile() const {
    return fileSize_ > info_->headerSize ? (fileSize_ - info_->headerSize + info_->blockSize - 1) / info_->blockSize : 0;
  }
  bool readShared(uint64_t off, void* buf, size_t n) const;
  // Whether blocks bi..last as readSpan read them are still the chain walked
  // (the final block may have grown: appends only add).
  bool spanIsWalked(size_t bi, size_t last, const ReadBuffer& buf) const;
  // Whether the header `bh` read for block `bi` links and counts as walked.
  bool blockIsWalked(size_t bi, const uint8_t* bh) const;
  // A reader met something that does not add up. Under the shared lock the
  // header is taken in again and the chain walked from it: true when the file
  // adds up as it is now (the reader met another program's change; the chain
  // is then walked anew), false when it is damaged.
  bool addsUpNow();
  [[noreturn]] void changed() const;
  void install(std::vector<BlockRef> found, uint32_t count);
  bool tryWalk(uint32_t& count, size_t& blocks);
  bool agrees(const std::vector<BlockRef>& found, uint32_t count) const;
  [[noreturn]] void disagree(uint32_t count, size_t blocks) const;
  [[noreturn]] void corrupt(const std::string& what) const;

  File& file_;
  std::filesystem::path path_;
  const TableInfo* info_ = nullptr;
  uint64_t fileSize_ = 0;
  std::vector<BlockRef> blocks_;
  uint32_t records_ = 0;
  bool walked_ = false;
  uint64_t gen_ = 0;
  std::function<void()> hook_;
  std::function<bool()> reload_;
  // While buffering: the bytes of the last blocks, from blocks_[tailFrom_]
  // on; whether the first of them is in the file and linked, and how many of
  // its records the file holds. The others are new, numbered on from it.
  bool buffering_ = false;
  std::vector<uint8_t> tail_;
  size_t tailFrom_ = 0;
  uint32_t tailWritten_ = 0;
  bool tailInFile_ = true;
  bool tailHolds(size_t bi) const { return buffering_ && !tail_.empty() && bi >= tailFrom_; }
  uint8_t* tailBlock(size_t bi) { return &tail_[(bi - tailFrom_) * info_->blockSize]; }
  const uint8_t* tailBlock(size_t bi) const { return &tail_[(bi - tailFrom_) * info_->blockSize]; }
  // New blocks kept before a flush: a fill writes them in one call.
  size_t tailNewBlocks() const { return tail_.empty() ? 0 : blocks_.size() - tailFrom_ - (tailInFile_ ? 1 : 0); }
};

class BlockChain::Walk {
 public:
  // `wholeBlocks`: read each block whole, a shared lock per read; otherwise
  // only the block headers matter and the caller holds the lock.
  Walk(BlockChain& chain, bool wholeBlocks);
  // The next block of the chain; false at its end. `records` points at the
  // block's first record and stays valid until the next step.
  bool step(BlockRef& block, const uint8_t*& records);
  // Hands what was found to the chain, unless it was walked meanwhile.
  // Throws Corrupt when it disagrees with the header and no writer changed
  // the header since it was read.
  void finish(BlockChain& chain);

 private:
  // Re-reads the header once more when a writer changed it; true when it did.
  bool grew();
  // What a walk met does not add up: damage (Corrupt, `what`), or another
  // program's change, after which a walk that handed out nothing yet starts
  // again (a few times) and one that did throws Changed.
  bool failOrRestart(const std::string& what, BlockRef& block, const uint8_t*& records);
  void start();
  friend class BlockChain;
  BlockChain& chain_;
  bool whole_;
  uint32_t next_;
  uint32_t maxBlock_;
  std::vector<uint8_t> seen_;
  std::vector<BlockRef> found_;
  uint32_t count_ = 0;
  int rereads_ = 0;
  int restarts_ = 0;
  ReadBuffer window_;
  uint64_t winStart_ = 0, winLen_ = 0;
};

}  // namespace px
