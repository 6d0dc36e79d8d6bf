#include "paradox/PxTable.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "paradox/internal/BlobFile.h"
#include "paradox/internal/BlockChain.h"
#include "paradox/Checksum.h"
#include "paradox/Codepage.h"
#include "paradox/internal/Header.h"
#include "os/File.h"

namespace px {

using os::File;

namespace fs = std::filesystem;

struct PxTable::Impl {
  Impl(fs::path p, OpenMode m)
      : path(std::move(p)),
        mode(m),
        file(m == OpenMode::ReadOnly ? File::openRead(path) : File::openReadWrite(path)),
        blobs(path),
        chain(file, path) {
    chain.setReload([this] {
      if (!headerChanged()) return false;
      readHeader();
      return true;
    });
  }

  fs::path path;
  OpenMode mode;
  File file;
  TableInfo info;
  std::vector<uint8_t> watched;  // the header's first bytes as last read or written
  BlobFile blobs;
  RecordCodec codec;
  // The chain is walked on first need, and the table's own cursor made on
  // first read: both are caches of what the file holds.
  mutable BlockChain chain;
  mutable std::unique_ptr<Cursor> reader;
  // A fill: the exclusive lock held from beginFill() to endFill().
  std::optional<File::Lock> fill;
  int32_t fillAutoInc = 0;
  std::vector<uint8_t> fillRecord;  // a fill's record being encoded, reused row after row
  // Records read ahead (ascending numbers, their bytes in the same order),
  // good while the chain's generation is `chainGen`; `gen` counts the read
  // aheads, so that a cursor knows when its pointer into them is stale.
  struct Ahead {
    std::vector<uint32_t> recs;
    std::vector<uint8_t> bytes;
    uint64_t chainGen = 0;
    uint64_t gen = 0;
  } ahead;

  const uint8_t* heldRecord(uint32_t rec) const {
    if (ahead.recs.empty() || ahead.chainGen != chain.generation()) return nullptr;
    const auto it = std::lower_bound(ahead.recs.begin(), ahead.recs.end(), rec);
    if (it == ahead.recs.end() || *it != rec) return nullptr;
    return ahead.bytes.data() + size_t(it - ahead.recs.begin()) * info.recordSize;
  }

  void readHeader() {
    const uint64_t size = file.size();
    info = header::read(file, path, size, watched);
    codec = RecordCodec(info, Codepage::get(info.codePage), path, &blobs);
    chain.reset(info, size);
  }

  bool headerChanged() const {
    uint8_t now[header::kWatchedBytes] = {};
    const size_t n = std::min<size_t>(watched.size(), sizeof now);
    if (!file.readAtMost(0, now, n)) return true;
    return std::memcmp(now, watched.data(), n) != 0;
  }

  void requireWritable() const {
    if (mode != OpenMode::ReadWrite) tableError(ErrorKind::State, path, "a tabela foi aberta só para leitura");
    if (info.keyed())
      tableError(ErrorKind::NotSupported, path,
                 "a tabela tem chave primária; este programa não grava em tabelas com chave");
  }

  // Under the exclusive lock: take in another writer's changes and make sure
  // the chain is known (walked here, never through a shared lock).
  void catchUp() {
    if (headerChanged()) {
      readHeader();
      requireWritable();
      chain.walk();
    }
    if (!chain.walked()) chain.walk();
  }

  // The fill's pending records reach the file, then the counts.
  void flushFill() {
    if (chain.flush()) writeCounts(fillAutoInc);
  }

  // One write of the counters, in the header's first sector.
  void writeCounts(int32_t autoInc) {
    const header::Counts c = chain.counts();
    uint8_t bytes[header::kCountsSize];
    header::encodeCounts(c, bytes);
    chain.writeAt(header::kCountsOffset, bytes, sizeof bytes);
    std::memcpy(&watched[header::kCountsOffset], bytes, sizeof bytes);
    info.headerRecordCount = c.records;
    info.usedBlocks = c.usedBlocks;
    info.fileBlocks = c.fileBlocks;
    info.firstBlock = c.firstBlock;
    info.lastBlock = c.lastBlock;
    if (autoInc != info.autoIncrement) {
      uint8_t a[4];
      codec::put32(a, uint32_t(autoInc));
      chain.writeAt(header::kAutoIncOffset, a, 4);
      std::memcpy(&watched[header::kAutoIncOffset], a, 4);
      info.autoIncrement = autoInc;
    }
  }
};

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

// PxTable -------------------------------------------------------------------

PxTable::PxTable() = default;

PxTable::~PxTable() {
  if (!impl_ || !impl_->fill) return;
  try {
    endFill();
  } catch (...) {
    // Closing cannot report it: the table keeps the records written so far.
  }
}

std::unique_ptr<PxTable> PxTable::open(const fs::path& file, OpenMode mode) {
  std::unique_ptr<PxTable> t(new PxTable());
  t->impl_ = std::make_unique<Impl>(file, mode);
  File::Lock lock(t->impl_->file, false);
  t->impl_->readHeader();
  return t;
}

std::unique_ptr<PxTable> PxTable::create(const fs::path& file, const std::vector<FieldDef>& fields,
                                         const CreateOptions& opt) {
  return create(file, fields, opt, {});
}

std::unique_ptr<PxTable> PxTable::create(const fs::path& file, const std::vector<FieldDef>& fieldsIn,
                                         const CreateOptions& opt, const std::vector<std::vector<Value>>& records) {
  std::vector<FieldDef> fields = fieldsIn;
  for (auto& f : fields)
    if (codec::fixedWidth(f.type) && f.type != FieldType::BCD) f.size = uint16_t(codec::fixedWidth(f.type));
  auto cp = Codepage::get(opt.codePage);
  TableInfo info;
  std::vector<uint8_t> h = header::build(file, fields, opt, *cp, info.recordSize);
  info.fields = fields;
  info.codePage = opt.codePage;

  // Encode every record first: a bad value leaves no file behind.
  const uint32_t rs = info.recordSize;
  const uint32_t perBlock = (opt.blockSize - 6) / rs;
  if ((records.size() + perBlock - 1) / perBlock > 0xFFFF)
    tableError(ErrorKind::InvalidArgument, file, "registros demais para o tamanho de bloco");
  const RecordCodec enc(info, cp, file, nullptr);
  int32_t autoInc = 0;
  std::vector<uint8_t> all(records.size() * rs), rec;
  for (size_t r = 0; r < records.size(); ++r) {
    enc.encode(records[r], rec, &autoInc);
    std::memcpy(&all[r * rs], rec.data(), rs);
  }
  uint16_t blocks = 0;
  const std::vector<uint8_t> body = BlockChain::pack(all, records.size(), rs, opt.blockSize, blocks);
  header::setCounts(h, uint32_t(records.size()), blocks, autoInc);
  File::writeWholeFile(file, {{h.data(), h.size()}, {body.data(), body.size()}});
  return open(file, OpenMode::ReadWrite);
}

const fs::path& PxTable::path() const { return impl_->path; }
const TableInfo& PxTable::info() const { return impl_->info; }
OpenMode PxTable::mode() const { return impl_->mode; }

int PxTable::fieldIndex(std::string_view name) const {
  const auto& fields = impl_->info.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& n = fields[i].name;
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
        }))
      return int(i);
  }
  return -1;
}

int PxTable::requireField(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) tableError(ErrorKind::NotFound, impl_->path, "o campo " + std::string(name) + " não existe");
  return i;
}

bool PxTable::chainKnown() const { return impl_->chain.walked(); }

uint32_t PxTable::recordCount() const {
  impl_->chain.ensureWalked();
  return impl_->chain.records();
}

bool PxTable::refresh() {
  Impl& d = *impl_;
  File::Lock lock(d.file, false);
  if (!d.headerChanged()) return false;
  d.readHeader();
  return true;
}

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

// One block's check value: its header (links, size) and the bytes of the
// fields asked for in each record it holds (`have` bytes of it were read).
uint64_t blockSum(const uint8_t* block, size_t have, const TableInfo& info,
                  const std::vector<std::pair<uint32_t, uint32_t>>& spans, std::vector<uint8_t>& scratch) {
  if (have < 6) return checksum(block, have, 1);
  const uint32_t n = std::min<uint32_t>(recordsIn(block, info), uint32_t((have - 6) / info.recordSize));
  size_t keyBytes = 0;
  for (const auto& span : spans) keyBytes += span.second;
  scratch.resize(6 + size_t(n) * keyBytes);
  std::memcpy(scratch.data(), block, 6);
  uint8_t* to = scratch.data() + 6;
  for (uint32_t r = 0; r < n; ++r) {
    const uint8_t* rec = block + 6 + size_t(r) * info.recordSize;
    for (const auto& [off, width] : spans) {
      std::memcpy(to, rec + off, width);
      to += width;
    }
  }
  return checksum(scratch.data(), scratch.size());
}

}  // namespace

PxTable::Contents PxTable::contents(const std::vector<int>& fields) const {
  Impl& d = *impl_;
  Contents out;
  File::Lock lock(d.file, false);
  if (d.headerChanged()) d.readHeader();
  const TableInfo& h = d.info;
  const uint64_t size = d.file.size();
  const uint64_t bs = h.blockSize;
  const uint64_t inFile = size > h.headerSize ? (size - h.headerSize + bs - 1) / bs : 0;
  const auto spans = fieldSpans(h, fields);
  out.sums.resize(size_t(inFile));
  // What each block's header says, by block number: the next block, its
  // records, and whether the file holds them whole.
  std::vector<uint16_t> next(size_t(inFile) + 1, 0);
  std::vector<uint32_t> count(size_t(inFile) + 1, 0);
  std::vector<uint8_t> whole(size_t(inFile) + 1, 0);
  // Blocks [from, to) read in large spans; a big file in two halves at once,
  // the second on another core.
  const auto readBlocks = [&](uint64_t from, uint64_t to) {
    const uint64_t perRead = std::max<uint64_t>(1, (uint64_t(1) << 20) / bs);
    ReadBuffer buf(size_t(std::min(perRead, to - from) * bs));
    std::vector<uint8_t> scratch;
    for (uint64_t first = from; first < to; first += perRead) {
      const uint64_t off = h.headerSize + first * bs;
      const size_t bytes = size_t(std::min<uint64_t>(std::min(perRead, to - first) * bs, size - off));
      // Shorter than its size said under the lock: a program that takes no
      // lock is cutting it; the chain is left to the usual reads.
      if (!d.file.readAtMost(off, buf.data(), bytes)) return false;
      for (uint64_t b = first; b < to && (b - first) * bs < bytes; ++b) {
        const uint8_t* block = buf.data() + size_t(b - first) * bs;
        const size_t have = std::min<size_t>(size_t(bs), bytes - size_t(b - first) * bs);
        out.sums[size_t(b)] = blockSum(block, have, h, spans, scratch);
        if (have < 6) continue;
        next[size_t(b) + 1] = codec::le16(block);
        count[size_t(b) + 1] = recordsIn(block, h);
        whole[size_t(b) + 1] = have >= 6 + size_t(count[size_t(b) + 1]) * h.recordSize;
      }
    }
    return true;
  };
  constexpr uint64_t kSplitFrom = 16 << 20;
  if (size - h.headerSize >= kSplitFrom && std::thread::hardware_concurrency() > 1) {
    const uint64_t half = inFile / 2;
    bool secondRead = false;
    std::thread second([&] { secondRead = readBlocks(half, inFile); });
    const bool firstRead = readBlocks(0, half);
    second.join();
    if (!firstRead || !secondRead) return Contents{};
  } else if (!readBlocks(0, inFile)) {
    return Contents{};
  }
  std::vector<BlockRef> found;
  std::vector<uint8_t> seen(size_t(inFile) + 1, 0);
  const uint32_t perBlock = uint32_t((bs - 6) / h.recordSize);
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

Cursor PxTable::cursor() const { return Cursor(*this); }

void PxTable::readAhead(std::vector<uint32_t> recs) const {
  Impl& d = *impl_;
  ++d.ahead.gen;
  d.ahead.recs.clear();
  d.ahead.bytes.clear();
  if (d.mode != OpenMode::ReadOnly || recs.empty()) return;
  d.chain.ensureWalked();
  std::sort(recs.begin(), recs.end());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  // What is kept is bounded; records past it are read as they are asked for.
  constexpr size_t kMostBytes = 32 << 20;
  const size_t rs = d.info.recordSize;
  if (recs.size() > kMostBytes / rs) recs.resize(kMostBytes / rs);
  d.ahead.recs.reserve(recs.size());
  d.ahead.bytes.reserve(recs.size() * rs);
  d.chain.readMany(recs, [&d, rs](uint32_t rec, const uint8_t* bytes) {
    d.ahead.recs.push_back(rec);
    d.ahead.bytes.insert(d.ahead.bytes.end(), bytes, bytes + rs);
  });
  d.ahead.chainGen = d.chain.generation();
}

Record PxTable::record(uint32_t rec) const {
  if (!impl_->reader) impl_->reader.reset(new Cursor(*this));
  Cursor& c = *impl_->reader;
  c.seek(rec);
  if (!c.valid()) tableError(ErrorKind::InvalidArgument, impl_->path, "registro " + std::to_string(rec) + " não existe");
  return c.record();
}

void PxTable::empty() {
  Impl& d = *impl_;
  d.requireWritable();
  File::Lock lock(d.file, true);
  if (d.headerChanged()) {
    d.readHeader();
    d.requireWritable();
  }
  d.chain.clear();
  d.writeCounts(d.fill ? d.fillAutoInc : d.info.autoIncrement);
  d.chain.truncateToHeader();
}

uint32_t PxTable::append(const std::vector<Value>& values) {
  Impl& d = *impl_;
  d.requireWritable();
  if (d.fill) {
    int32_t autoInc = d.fillAutoInc;
    d.codec.encode(values, d.fillRecord, &autoInc);
    if (d.chain.mustFlush()) d.flushFill();
    d.fillAutoInc = autoInc;
    return d.chain.appendBuffered(d.fillRecord.data());
  }
  File::Lock lock(d.file, true);
  d.catchUp();
  int32_t autoInc = d.info.autoIncrement;
  std::vector<uint8_t> rec;
  d.codec.encode(values, rec, &autoInc);
  const uint32_t n = d.chain.append(rec.data());
  d.writeCounts(autoInc);
  return n;
}

void PxTable::update(uint32_t rec, const std::vector<Value>& values) {
  Impl& d = *impl_;
  d.requireWritable();
  File::Lock lock(d.file, true);
  if (!d.fill) d.catchUp();  // a fill holds the table: nobody else wrote
  if (rec >= d.chain.records())
    tableError(ErrorKind::InvalidArgument, d.path, "registro " + std::to_string(rec) + " não existe");
  int32_t autoInc = d.info.autoIncrement;
  std::vector<uint8_t> bytes;
  d.codec.encode(values, bytes, &autoInc);
  d.chain.overwrite(rec, bytes.data());
  // Keep the table's own cursor in step rather than reading the block again:
  // a pass that rewrites each row it reads would otherwise read a block per row.
  if (d.reader) d.reader->patch(rec, bytes.data());
  if (d.fill) {
    d.fillAutoInc = std::max(d.fillAutoInc, autoInc);
    return;
  }
  if (autoInc != d.info.autoIncrement) d.writeCounts(autoInc);
}

void PxTable::beginFill() {
  Impl& d = *impl_;
  d.requireWritable();
  if (d.fill) return;
  d.fill.emplace(d.file, true);
  try {
    d.catchUp();
  } catch (...) {
    d.fill.reset();
    throw;
  }
  d.fillAutoInc = d.info.autoIncrement;
  d.chain.startBuffering();
}

void PxTable::endFill() {
  Impl& d = *impl_;
  if (!d.fill) return;
  struct Release {
    Impl& d;
    ~Release() {
      d.chain.stopBuffering();
      d.fill.reset();
    }
  } release{d};
  d.flushFill();
  if (d.fillAutoInc != d.info.autoIncrement) d.writeCounts(d.fillAutoInc);
}

bool PxTable::filling() const { return bool(impl_->fill); }

void PxTable::setWriteHook(std::function<void()> hook) { impl_->chain.setWriteHook(std::move(hook)); }

void readConsistently(const fs::path& file, const std::function<void(const PxTable&)>& scan) {
  constexpr int kTries = 5;
  for (int attempt = 1;; ++attempt) {
    try {
      const std::unique_ptr<PxTable> t = PxTable::open(file, OpenMode::ReadOnly);
      scan(*t);
      return;
    } catch (const EngineError& e) {
      if (e.kind() != ErrorKind::Changed || attempt == kTries) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
  }
}

}  // namespace px
