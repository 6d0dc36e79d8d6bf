#include "paradox/PxTable.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "paradox/internal/BlobFile.h"
#include "paradox/internal/BlockChain.h"
#include "paradox/internal/PxTableImpl.h"
#include "paradox/Checksum.h"
#include "paradox/Codepage.h"
#include "paradox/internal/Header.h"
#include "os/File.h"

namespace px {

using os::File;

namespace fs = std::filesystem;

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
  const uint32_t perBlock = header::recordsPerBlock(opt.blockSize, rs);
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

Cursor PxTable::cursor() const { return Cursor(*this); }

uint64_t PxTable::chainGeneration() const { return impl_->chain.generation(); }

void PxTable::holdAhead(std::vector<uint32_t> recs, std::vector<uint8_t> bytes, uint64_t chainGeneration,
                        std::vector<uint8_t> more) const {
  Impl& d = *impl_;
  if (d.mode != OpenMode::ReadOnly || chainGeneration != d.chain.generation() ||
      bytes.size() + more.size() != recs.size() * d.info.recordSize || bytes.size() % d.info.recordSize != 0)
    return;
  // Kept by record number; records the chain does not number are dropped.
  const uint32_t count = d.chain.records();
  const auto kept = [&](size_t i) { return recs[i] < count; };
  bool ordered = true;
  for (size_t i = 0; i < recs.size() && ordered; ++i) ordered = kept(i) && (i == 0 || recs[i - 1] < recs[i]);
  if (!ordered) {
    const size_t rs = d.info.recordSize, split = bytes.size() / rs;
    std::vector<uint32_t> idx;
    for (uint32_t i = 0; i < recs.size(); ++i)
      if (kept(i)) idx.push_back(i);
    std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) { return recs[a] < recs[b]; });
    std::vector<uint32_t> sorted(idx.size());
    std::vector<uint8_t> all(idx.size() * rs);
    for (size_t i = 0; i < idx.size(); ++i) {
      sorted[i] = recs[idx[i]];
      const uint8_t* from = idx[i] < split ? &bytes[idx[i] * rs] : &more[(idx[i] - split) * rs];
      std::memcpy(&all[i * rs], from, rs);
    }
    recs = std::move(sorted);
    bytes = std::move(all);
    more.clear();
  }
  ++d.ahead.gen;
  d.ahead.recs = std::move(recs);
  d.ahead.bytes = std::move(bytes);
  d.ahead.more = std::move(more);
  d.ahead.chainGen = chainGeneration;
  d.ahead.index.build(d.ahead.recs);
}

void PxTable::readAhead(std::vector<uint32_t> recs) const {
  Impl& d = *impl_;
  std::sort(recs.begin(), recs.end());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  // Already kept (by the proof of a cached order, say): nothing to read.
  if (!recs.empty() && d.ahead.chainGen == d.chain.generation() && !d.ahead.recs.empty() &&
      std::includes(d.ahead.recs.begin(), d.ahead.recs.end(), recs.begin(), recs.end()))
    return;
  ++d.ahead.gen;
  d.ahead.recs.clear();
  d.ahead.bytes.clear();
  d.ahead.more.clear();
  d.ahead.index.clear();
  if (d.mode != OpenMode::ReadOnly || recs.empty()) return;
  d.chain.ensureWalked();
  const size_t rs = d.info.recordSize;
  if (recs.size() > kMostAheadBytes / rs) recs.resize(kMostAheadBytes / rs);
  d.ahead.recs.reserve(recs.size());
  d.ahead.bytes.reserve(recs.size() * rs);
  d.chain.readMany(recs, [&d, rs](uint32_t rec, const uint8_t* bytes) {
    d.ahead.recs.push_back(rec);
    d.ahead.bytes.insert(d.ahead.bytes.end(), bytes, bytes + rs);
  });
  d.ahead.chainGen = d.chain.generation();
  d.ahead.index.build(d.ahead.recs);
}

const uint8_t* PxTable::heldBytes(uint32_t rec) const { return impl_->heldRecord(rec); }

Record PxTable::record(uint32_t rec) const {
  if (!impl_->reader) impl_->reader.reset(new Cursor(*this));
  Cursor& c = *impl_->reader;
  c.seek(rec);
  if (!c.valid()) tableError(ErrorKind::InvalidArgument, impl_->path, "registro " + std::to_string(rec) + " não existe");
  return c.record();
}

Record PxTable::recordOf(const uint8_t* bytes) const { return Record(&impl_->codec, bytes); }

bool PxTable::numbers(const uint8_t* records, uint32_t count, int field, double blank, double* out) const {
  return impl_->codec.numbers(records, count, field, blank, out);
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

void PxTable::encodeField(int field, const Value& value, uint8_t* record) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.info.fields.size())
    tableError(ErrorKind::InvalidArgument, d.path, "campo " + std::to_string(field) + " não existe");
  std::memset(record + d.codec.offset(field), 0, size_t(d.codec.width(field)));
  d.codec.encodeField(field, value, record, nullptr);
}

bool PxTable::takesRecords() const { return !impl_->autoIncField; }

uint32_t PxTable::appendRecord(const uint8_t* record) {
  Impl& d = *impl_;
  d.requireWritable();
  if (!takesRecords()) tableError(ErrorKind::State, d.path, "a tabela tem campo autoincremento: registro a registro");
  if (d.fill) {
    if (d.chain.mustFlush()) d.flushFill();
    return d.chain.appendBuffered(record);
  }
  File::Lock lock(d.file, true);
  d.catchUp();
  const uint32_t n = d.chain.append(record);
  d.writeCounts(d.info.autoIncrement);
  return n;
}

bool PxTable::copyText(int field, uint8_t* record, const PxTable& from, const uint8_t* fromRecord, int fromField) const {
  const Impl& d = *impl_;
  const Impl& s = *from.impl_;
  if (d.info.fields[size_t(field)].type != FieldType::Alpha || s.info.fields[size_t(fromField)].type != FieldType::Alpha)
    return false;
  const Codepage& to = d.codec.codepage();
  const Codepage& of = s.codec.codepage();
  // The bytes either code page writes back as they are: those of one code
  // page in both, and ASCII where both single-byte pages write it as it is.
  const bool* kept = to.number() == of.number() ? to.keptBytes() : nullptr;
  const bool asciiKept = to.singleByte() && to.asciiSame() && of.singleByte() && of.asciiSame();
  if (!kept && !asciiKept) return false;
  const uint8_t* src = fromRecord + s.codec.offset(fromField);
  const size_t width = size_t(s.codec.width(fromField));
  const void* nul = std::memchr(src, 0, width);
  const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - src) : width;
  if (n > size_t(d.codec.width(field))) return false;
  // Texts are mostly ASCII: only what follows its first run is looked up.
  for (size_t i = asciiKept ? asciiRun(reinterpret_cast<const char*>(src), n) : 0; i < n; ++i)
    if (!kept || !kept[src[i]]) return false;
  uint8_t* out = record + d.codec.offset(field);
  std::memset(out, 0, size_t(d.codec.width(field)));
  std::memcpy(out, src, n);
  return true;
}

void PxTable::copyDate(int field, uint8_t* record, const PxTable& from, const uint8_t* fromRecord, int fromField) const {
  const Impl& d = *impl_;
  const Impl& s = *from.impl_;
  if (d.info.fields[size_t(field)].type != FieldType::Date || s.info.fields[size_t(fromField)].type != FieldType::Date)
    tableError(ErrorKind::InvalidArgument, d.path, "cópia de data entre campos que não são datas");
  std::memcpy(record + d.codec.offset(field), fromRecord + s.codec.offset(fromField), 4);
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
  openConsistently(file, scan);
}

std::unique_ptr<PxTable> openConsistently(const fs::path& file, const std::function<void(const PxTable&)>& scan) {
  constexpr int kTries = 5;
  for (int attempt = 1;; ++attempt) {
    try {
      std::unique_ptr<PxTable> t = PxTable::open(file, OpenMode::ReadOnly);
      scan(*t);
      return t;
    } catch (const EngineError& e) {
      if (e.kind() != ErrorKind::Changed || attempt == kTries) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
  }
}

}  // namespace px
