// A cursor over a table's records: spans of blocks read ahead of a scan,
// single blocks (or their first records) for a lookup.
#include "paradox/PxTable.h"

#include <cstring>

#include "paradox/internal/PxTableImpl.h"

namespace px {

// Cursor --------------------------------------------------------------------

struct Cursor::Walking {
  explicit Walking(BlockChain& chain) : walk(chain, true) {}
  BlockChain::Walk walk;
};

Cursor::Cursor(const PxTable& t)
    : t_(&t), codec_(&t.impl_->codec), chainGen_(&t.impl_->chain.generation()), recordSize_(t.info().recordSize) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

void Cursor::seekToFirst() {
  BlockChain& chain = t_->impl_->chain;
  walking_.reset();
  if (chain.walked()) {
    seek(0);
    return;
  }
  // Walk and read in one pass: the walk's window holds the records.
  walking_ = std::make_unique<Walking>(chain);
  gen_ = chain.generation();
  recordSize_ = t_->info().recordSize;
  spanFirst_ = spanLast_ = -1;
  blockEnd_ = 0;
  valid_ = true;
  advance();
}

void Cursor::seek(uint32_t rec) {
  BlockChain& chain = t_->impl_->chain;
  // Reads of several fields of one record ask for it again and again.
  const PxTable::Impl& d = *t_->impl_;
  if (valid_ && rec == rec_ && !walking_ && gen_ == chain.generation() &&
      (held_ ? heldGen_ == d.ahead.gen : spanFirst_ >= 0))
    return;
  walking_.reset();
  chain.ensureWalked();
  if (gen_ != chain.generation()) {
    gen_ = chain.generation();
    recordSize_ = t_->info().recordSize;
    spanFirst_ = spanLast_ = -1;
    blockEnd_ = 0;
  }
  // Reading on from the record before (a scan) may read ahead; a lookup that
  // happens to land next door may not.
  // Two steps in a row make a scan: a table opened for lookups is put on its
  // first record too, and a lookup may land next to the one before.
  sequential_ = valid_ && rec == rec_ + 1 ? sequential_ + 1 : 0;
  const bool scanning = sequential_ >= 2;
  valid_ = rec < chain.records();
  held_ = false;
  if (!valid_) return;
  if (const uint8_t* r = d.heldRecord(rec)) {
    // Held records are met in key order, here and there in memory: all of
    // the record's lines are asked for at once, and its fields then read
    // one after another wait for one miss, not one each.
    for (size_t at = 0; at < recordSize_; at += 64) __builtin_prefetch(r + at);
    held_ = true;
    heldGen_ = d.ahead.gen;
    rec_ = rec;
    p_ = r;
    blockEnd_ = rec + 1;  // next() comes back here
    return;
  }
  const size_t bi = chain.find(rec, bi_);
  const BlockRef& b = chain.blocks()[bi];
  const uint32_t inBlock = rec - b.firstRec;
  if (bi != bi_ || spanFirst_ < 0) {
    enterBlock(bi, scanning, inBlock + 1);
  } else if (chain.offsetInSpan(size_t(spanFirst_), bi) + size_t(inBlock + 1) * recordSize_ > spanBytes_) {
    // A lookup read the block only up to its record: the rest now (and on,
    // when scanning).
    spanFirst_ = -1;
    spanLast_ = int64_t(bi) - 1;
    enterBlock(bi, scanning, 0);
  }
  rec_ = rec;
  const size_t at = chain.offsetInSpan(size_t(spanFirst_), bi);
  p_ = buf_.data() + at + size_t(inBlock) * recordSize_;
  // next() stays in the buffer only over the records the read brought in.
  blockEnd_ = b.firstRec + uint32_t(std::min<size_t>(b.count, (spanBytes_ - at) / recordSize_));
}

void Cursor::enterBlock(size_t bi, bool scanning, uint32_t upTo) {
  BlockChain& chain = t_->impl_->chain;
  if (int64_t(bi) < spanFirst_ || int64_t(bi) > spanLast_) {
    // Only a scan that goes on from the previous span (or starts at the
    // first block) reads ahead; a lookup reads its one block.
    const bool ahead = scanning && (bi == 0 || int64_t(bi) == spanLast_ + 1);
    spanFirst_ = spanLast_ = -1;
    // A small table only read is read whole at its first lookup: a walk in
    // the order of an index (a work table's) then reads nothing more.
    constexpr uint64_t kWholeBytes = 4 << 20;
    const size_t blocks = chain.blocks().size();
    if (!ahead && !notWhole_ && t_->mode() == OpenMode::ReadOnly && blocks > 1 &&
        uint64_t(blocks) * t_->info().blockSize <= kWholeBytes) {
      const size_t last = chain.readSpan(0, true, buf_, blocks, 0, &spanBytes_);
      notWhole_ = last + 1 < blocks;
      if (bi <= last) {
        spanFirst_ = 0;
        spanLast_ = int64_t(last);
      }
    }
    if (spanFirst_ < 0) {
      const size_t last = chain.readSpan(bi, ahead, buf_, 0, upTo, &spanBytes_);
      spanFirst_ = int64_t(bi);
      spanLast_ = int64_t(last);
    }
  }
  bi_ = bi;
}

void Cursor::advance() {
  if (!walking_) {
    seek(rec_ + 1);
    return;
  }
  if (rec_ + 1 < blockEnd_) {
    ++rec_;
    p_ += recordSize_;
    gen_ = *chainGen_;
    return;
  }
  BlockRef b;
  const uint8_t* records = nullptr;
  while (walking_->walk.step(b, records)) {
    if (b.count == 0) continue;
    rec_ = b.firstRec;
    blockEnd_ = b.firstRec + b.count;
    p_ = records;
    gen_ = *chainGen_;
    return;
  }
  const std::unique_ptr<Walking> done = std::move(walking_);
  valid_ = false;
  done->walk.finish(t_->impl_->chain);
}

void Cursor::patch(uint32_t rec, const uint8_t* bytes) {
  const BlockChain& chain = t_->impl_->chain;
  if (walking_ || spanFirst_ < 0 || gen_ != chain.generation() || rec >= chain.records()) return;
  const size_t bi = chain.find(rec, bi_);
  if (int64_t(bi) < spanFirst_ || int64_t(bi) > spanLast_) return;
  const size_t at = chain.offsetInSpan(size_t(spanFirst_), bi) + size_t(rec - chain.blocks()[bi].firstRec) * recordSize_;
  if (at + recordSize_ <= spanBytes_) std::memcpy(buf_.data() + at, bytes, recordSize_);
  else spanFirst_ = spanLast_ = -1;
}

}  // namespace px
