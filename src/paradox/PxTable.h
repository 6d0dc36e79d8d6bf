// File level of the table engine: one Paradox table file (.DB, with its .MB
// for blobs), read through cursors and written record by record.
//
// Records are numbered 0..recordCount()-1 in the order of the block chain
// (the physical order). Text crosses this interface as UTF-8; the file holds it
// in the table's code page. Nothing here knows about indexes, key orders or
// filters: the table components sit on top (platform/store).
//
// Thread-safety: none; one PxTable per thread. Several PxTable objects (in one
// or several processes) may have the same file open: writes take an exclusive
// operating-system lock on the file, reads a shared one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paradox/internal/FieldCodec.h"
#include "paradox/PxError.h"
#include "paradox/PxTypes.h"

namespace px {

// One record's fields, read from its bytes. Field numbers as in
// TableInfo::fields. Blank reads as "" / 0 / day 0 in the typed reads; value()
// tells blank (Null) apart. Lives as long as the cursor (or table) that gave
// it stays where it is.
class Record {
 public:
  bool isBlank(int field) const { return codec_->isBlank(p_, field); }
  Value value(int field) const { return codec_->value(p_, field); }
  std::string text(int field) const {
    std::string out;
    codec_->text(p_, field, out);
    return out;
  }
  void text(int field, std::string& out) const { codec_->text(p_, field, out); }  // reuses out's storage
  // See RecordCodec::alphaUtf16.
  size_t alphaUtf16(int field, char16_t* out) const { return codec_->alphaUtf16(p_, field, out); }
  // The record's bytes (TableInfo::recordSize of them), to keep a copy.
  const uint8_t* bytes() const { return p_; }
  double number(int field) const { return codec_->number(p_, field); }    // Number, Money, Short, Long, AutoInc, BCD
  int64_t integer(int field) const { return codec_->integer(p_, field); }  // Short, Long, AutoInc (Number truncated)
  int64_t date(int field) const { return codec_->date(p_, field); }        // Date: Paradox day number

 private:
  friend class Cursor;
  friend class PxTable;
  Record(const RecordCodec* c, const uint8_t* p) : codec_(c), p_(p) {}
  const RecordCodec* codec_;
  const uint8_t* p_;
};

class PxTable;

// A position in a table's records, in file order. Cursors read blocks ahead
// into a buffer of their own: several may walk one table at once. A cursor
// must not outlive its table. Moving it invalidates the Record it gave.
class Cursor {
 public:
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor();

  bool valid() const { return valid_; }
  // The first record; a scan from here reads the file once even when its
  // chain has not been walked yet.
  void seekToFirst();
  // Record `rec`; not valid() when there is no such record.
  void seek(uint32_t rec);
  // REQUIRES: valid().
  void next() {
    if (gen_ == *chainGen_ && rec_ + 1 < blockEnd_) {
      ++rec_;
      p_ += recordSize_;
      return;
    }
    advance();
  }
  // REQUIRES: valid().
  uint32_t position() const { return rec_; }
  Record record() const { return Record(codec_, p_); }

 private:
  friend class PxTable;
  explicit Cursor(const PxTable& t);
  void advance();
  void enterBlock(size_t bi, bool scanning, uint32_t upTo);
  void patch(uint32_t rec, const uint8_t* bytes);

  struct Walking;
  const PxTable* t_;
  const RecordCodec* codec_;
  const uint64_t* chainGen_;
  uint64_t gen_ = ~uint64_t(0);
  uint32_t recordSize_;
  bool valid_ = false;
  bool held_ = false;     // p_ points into the table's records read ahead
  uint64_t heldGen_ = 0;  // of that read ahead
  uint32_t rec_ = 0, blockEnd_ = 0;
  uint32_t sequential_ = 0;  // seeks in a row each to the record after the last
  const uint8_t* p_ = nullptr;
  // Blocks spanFirst_..spanLast_ (indexes into the chain) are in buf_.
  ReadBuffer buf_;
  size_t bi_ = 0;
  int64_t spanFirst_ = -1, spanLast_ = -1;
  size_t spanBytes_ = 0;  // of buf_ filled by the read (a lookup reads part of its block)
  bool notWhole_ = false;  // a small table whose chain could not be read in one go
  std::unique_ptr<Walking> walking_;  // while a first scan walks the chain
};

class PxTable {
 public:
  // Opens an existing table. ReadOnly never writes a byte of the file (the
  // header included). Throws EngineError (NotFound, Corrupt, Password, ...).
  static std::unique_ptr<PxTable> open(const std::filesystem::path& file, OpenMode mode);
  // Creates (or replaces) a not-keyed table with these fields, empty.
  static std::unique_ptr<PxTable> create(const std::filesystem::path& file, const std::vector<FieldDef>& fields,
                                         const CreateOptions& opt = {});
  // Writes a brand-new table holding `records` in the given order (a keyed
  // table's records must come sorted by key: the caller's duty). The file is
  // written under another name and renamed into place, so a reader never sees
  // it half made. Returns the table opened read-write.
  static std::unique_ptr<PxTable> create(const std::filesystem::path& file, const std::vector<FieldDef>& fields,
                                         const CreateOptions& opt, const std::vector<std::vector<Value>>& records);
  ~PxTable();
  PxTable(const PxTable&) = delete;
  PxTable& operator=(const PxTable&) = delete;

  const std::filesystem::path& path() const;
  const TableInfo& info() const;
  OpenMode mode() const;
  // Index of the field named `name` (letter case ignored), or -1.
  int fieldIndex(std::string_view name) const;
  // As fieldIndex, but throws EngineError(NotFound) naming the file and field.
  int requireField(std::string_view name) const;

  // Records found by walking the block chain (at open, or at the last refresh).
  uint32_t recordCount() const;
  // Whether the chain is known without reading the file again.
  bool chainKnown() const;
  // Re-reads the header and the chain if another writer changed the file.
  // Returns true when something changed.
  bool refresh();

  // What the keys of a cache kept for this file were taken from, as the
  // file is now: every block it holds read (large positioned reads, one
  // shared lock), and for each a check value of its header (links, size)
  // and of the bytes of `fields` in its records; and the chain those headers
  // link from the table's header. When that chain agrees with the header it
  // becomes the table's own (no walk afterwards) and `agrees` is true. A
  // cache whose values all match was made from the same keys of the same
  // records in the same places.
  struct ChainBlock {
    uint32_t number = 0, count = 0;
    bool operator==(const ChainBlock&) const = default;
  };
  struct Contents {
    std::vector<uint64_t> sums;  // by block number - 1
    std::vector<ChainBlock> chain;
    bool agrees = false;
    // The records `take` asked for, as the blocks read held them
    // (recordSize bytes each, in the order asked; zeros where the block holds
    // fewer records), so that what the proof read is not read again.
    std::vector<uint8_t> taken;
  };
  // Records to copy out while the blocks go by: the block number and the
  // record's place in it, ascending.
  struct Slot {
    uint32_t block = 0, index = 0;
  };
  Contents contents(const std::vector<int>& fields, const std::vector<Slot>& take = {}) const;
  // Shown each block read whole (its number, its records' bytes and how many
  // it holds), blocks out of the chain too, on the thread that read it: a
  // big file is read in two halves at once, `half` 0 and 1, each in the
  // order of the file. The bytes are valid during the call only.
  using BlockVisit = std::function<void(int half, uint32_t block, const uint8_t* records, uint32_t count)>;
  // The chain as contents() takes it, from the same reads, without check
  // values: every block shown to `visit` on the way.
  Contents walk(const BlockVisit& visit) const;
  // Records `recs` (as numbered by the chain the last contents() took, in
  // any order) with their bytes, read by that contents(): kept as
  // readAhead() keeps what it reads, by record number; a number the chain
  // does not hold is dropped. Ignored unless the chain is still that one.
  // The bytes may come in two runs, `bytes` then `more` (two halves of the
  // file read at once), the first holding whole records.
  void holdAhead(std::vector<uint32_t> recs, std::vector<uint8_t> bytes, uint64_t chainGeneration,
                 std::vector<uint8_t> more = {}) const;
  // Changes whenever the table's chain does (blocks, counts).
  uint64_t chainGeneration() const;
  // The check values of blocks `numbers` (ascending) as contents() takes
  // them; a block the file no longer holds gets 0.
  std::vector<uint64_t> blockSums(const std::vector<uint32_t>& numbers, const std::vector<int>& fields) const;

  Cursor cursor() const;
  // Records about to be read one at a time in an order of their own (an
  // index's, a lookup's): read now in the order of the file, the blocks
  // holding them that lie close together in one read, and kept for record()
  // and the cursors until the table changes or the next readAhead. Only a
  // table opened ReadOnly keeps them (others ignore the call); a record that
  // cannot be taken now is read when asked for, as any other. A Record a
  // cursor gave before is invalid afterwards, as if the cursor had moved.
  // Records already kept (holdAhead, an earlier readAhead) are not read again.
  void readAhead(std::vector<uint32_t> recs) const;
  // What readAhead() keeps at most, in bytes; records past it are read as
  // they are asked for.
  static constexpr size_t kMostAheadBytes = size_t(32) << 20;
  // The bytes of record `rec` when it is kept read ahead, else null: for a
  // reader to ask for its lines before it comes to it. Valid until the next
  // readAhead or holdAhead, or a change of the table.
  const uint8_t* heldBytes(uint32_t rec) const;
  // Record `rec` through the table's own cursor. REQUIRES: rec <
  // recordCount() (else InvalidArgument). Valid until the next call on this table.
  Record record(uint32_t rec) const;
  // A copy of one of this table's records (Record::bytes()) read as a
  // record: what a reader that kept the bytes decodes after the file has
  // changed. Valid while the table and the bytes are. Memo fields are read
  // from the table's .MB as it is then.
  Record recordOf(const uint8_t* bytes) const;
  // Field `field` of `count` records lying one after another (a block's) as
  // numbers into `out`: a Date as its day number, Short, Long, AutoInc,
  // Number and Money as their values; a blank one (a Date of day 0 too) as
  // `blank`. False, nothing written, for a field of another type.
  bool numbers(const uint8_t* records, uint32_t count, int field, double blank, double* out) const;

  // Writing (ReadWrite only; keyed tables are refused with NotSupported).
  // Each call holds the exclusive file lock for its duration and leaves the
  // file readable if the process dies at any point of it.
  void empty();
  // Appends one record; `values` has one entry per field (Null = blank).
  // Returns the new record's number. Throws InvalidArgument for a value the
  // field cannot take (the message names the field), leaving nothing written.
  uint32_t append(const std::vector<Value>& values);
  // Replaces record `rec` in place.
  void update(uint32_t rec, const std::vector<Value>& values);

  // A record made a field at a time, for a loop that appends many: `record`
  // holds recordSize() bytes, zero where no field was encoded (blank).
  // encodeField writes field `field` of it as append() would write `value`
  // (the same errors), over what that field held.
  // appendRecord then appends it as append() appends its record; tables
  // with an auto-increment field take append() only.
  void encodeField(int field, const Value& value, uint8_t* record) const;
  uint32_t appendRecord(const uint8_t* record);
  bool takesRecords() const;
  // Copies Alpha field `fromField` of `fromRecord`, a record of table `from`,
  // into field `field` of `record` as its bytes, when that is what decoding
  // the text and encoding it here would write: a text that fits, of bytes
  // that come back as they are (any such byte of one code page in both
  // tables, else ASCII). False, writing nothing, otherwise.
  bool copyText(int field, uint8_t* record, const PxTable& from, const uint8_t* fromRecord, int fromField) const;
  // Copies Date field `fromField` of `fromRecord` into Date field `field` of
  // `record` as its bytes: the same day, or blank (InvalidArgument for
  // fields of other types).
  void copyDate(int field, uint8_t* record, const PxTable& from, const uint8_t* fromRecord, int fromField) const;

  // A fill: from beginFill() to endFill() the exclusive lock is held (other
  // programs wait for the table) and appended records are written a block at
  // a time, the header's counts when a block is full and at the end. They
  // read as any other record meanwhile. A process dying during a fill leaves
  // a table holding a prefix of the records appended. A table closed during
  // a fill writes what it holds first.
  void beginFill();
  void endFill();
  bool filling() const;

  // Test hook: called before every write the writer makes to the file; a hook
  // that throws simulates the process dying there.
  void setWriteHook(std::function<void()> hook);

 private:
  PxTable();
  friend class Cursor;
  Contents readBlocks(const std::vector<int>* fields, const std::vector<Slot>& take, const BlockVisit* visit) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens `file` read-only and runs `scan` over it. A scan that meets the table
// changing under it (ErrorKind::Changed: another program emptied or refilled
// it meanwhile) runs again on a fresh open, a few times, before the error
// reaches the caller; `scan` must start from nothing each time.
void readConsistently(const std::filesystem::path& file, const std::function<void(const PxTable&)>& scan);
// The same, the table then left open for the records the scan kept (see
// PxTable::recordOf).
std::unique_ptr<PxTable> openConsistently(const std::filesystem::path& file,
                                          const std::function<void(const PxTable&)>& scan);

}  // namespace px
