// File level of the table engine: one Paradox table file (.DB, with its .MB
// for blobs), read and written record by record.
//
// Records are numbered 0..recordCount()-1 in the order of the block chain
// (the physical order). Text crosses this interface as UTF-8; the file holds it
// in the table's code page. Nothing here knows about indexes, cursors or
// filters: the table components sit on top (platform/store).
//
// Thread-safety: none; one PxTable per thread. Several PxTable objects (in one
// or several processes) may have the same file open: writes take an exclusive
// operating-system lock on the file, reads of a refreshed view a shared one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paradox/PxError.h"

namespace px {

enum class FieldType : uint8_t {
  Alpha = 0x01,
  Date = 0x02,
  Short = 0x03,
  Long = 0x04,
  Money = 0x05,
  Number = 0x06,
  Logical = 0x09,
  Memo = 0x0C,
  Binary = 0x0D,
  FmtMemo = 0x0E,
  OLE = 0x0F,
  Graphic = 0x10,
  Time = 0x14,
  Timestamp = 0x15,
  AutoInc = 0x16,
  BCD = 0x17,
  Bytes = 0x18,
};

// One field as the header describes it. `size` is the header's size byte: the
// width in bytes for most types, the number of decimals for BCD (whose record
// width is always 17), the leader width for blobs.
struct FieldDef {
  std::string name;  // UTF-8
  FieldType type = FieldType::Alpha;
  uint16_t size = 0;
};

// Width of the field inside a record.
int fieldWidth(const FieldDef& f);
// One-letter type code as the format documents write it ("A", "D", "$", "+", ...).
const char* fieldTypeLetter(FieldType t);

struct TableInfo {
  uint8_t fileVersion = 0x0C;   // header byte 0x39
  uint8_t fileType = 2;         // 0 keyed (primary index), 2 not keyed, ...
  uint16_t recordSize = 0;
  uint16_t headerSize = 0;
  uint32_t blockSize = 0;       // bytes
  uint32_t headerRecordCount = 0;  // as the header says; the chain decides
  uint16_t fileBlocks = 0;
  uint16_t firstBlock = 0;
  uint16_t lastBlock = 0;
  uint16_t keyFieldCount = 0;   // leading fields that form the primary key
  uint16_t codePage = 437;      // 0 and 3.x headers read as 437
  int32_t autoIncrement = 0;    // last value the table handed out
  bool encrypted = false;
  std::string tableName;        // UTF-8
  std::vector<FieldDef> fields;

  bool keyed() const { return keyFieldCount > 0; }
};

// A decoded field value. Dates are Paradox day numbers (day 1 = 0001-01-01,
// proleptic Gregorian), times milliseconds since midnight, timestamps
// milliseconds counted so that day 1 starts at 86,400,000.
struct Value {
  enum class Kind : uint8_t { Null, Text, Int, Double, Bool, Date, Time, Timestamp, Bcd, Bytes };
  Kind kind = Kind::Null;
  int64_t i = 0;    // Int, Date, Time; Bool as 0/1
  double d = 0;     // Double, Timestamp
  std::string s;    // Text (UTF-8), Bcd (decimal text as the dump prints it), Bytes (raw)

  bool isNull() const { return kind == Kind::Null; }
  static Value null() { return {}; }
  static Value text(std::string v) { Value x; x.kind = Kind::Text; x.s = std::move(v); return x; }
  static Value integer(int64_t v) { Value x; x.kind = Kind::Int; x.i = v; return x; }
  static Value number(double v) { Value x; x.kind = Kind::Double; x.d = v; return x; }
  static Value boolean(bool v) { Value x; x.kind = Kind::Bool; x.i = v ? 1 : 0; return x; }
  static Value date(int64_t day) { Value x; x.kind = Kind::Date; x.i = day; return x; }
  static Value time(int64_t ms) { Value x; x.kind = Kind::Time; x.i = ms; return x; }
  static Value timestamp(double ms) { Value x; x.kind = Kind::Timestamp; x.d = ms; return x; }
  static Value bytes(std::string raw) { Value x; x.kind = Kind::Bytes; x.s = std::move(raw); return x; }
};

enum class OpenMode { ReadOnly, ReadWrite };

struct CreateOptions {
  uint16_t codePage = 1252;
  uint32_t blockSize = 4096;    // 1024 * (1..32)
  uint8_t fileVersion = 0x0C;   // 7.0
  std::string tableName;        // default: the file's base name
  uint16_t keyFieldCount = 0;   // leading fields of the primary key (keyed table)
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
  virtual ~PxTable();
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
  // Calls `fn(rec, view)` for every record in order, reading each block
  // once and decoding in place: the fast path for full scans. The view is
  // valid during the call only.
  class RecordView;
  template <class F>
  void scanEach(F&& fn) const;
  // The blocks in chain order: fn(first record's number, count, its bytes);
  // a block's records lie recordSize bytes apart.
  void scanBlocks(const std::function<void(uint32_t firstRec, uint32_t count, const uint8_t* first)>& fn) const;
  // Re-reads the header and the chain if another writer changed the file.
  // Returns true when something changed.
  bool refresh();

  // Decoding. REQUIRES: rec < recordCount(), 0 <= field < fields.size().
  // The raw record bytes stay valid until the next call on this object.
  const uint8_t* recordBytes(uint32_t rec) const;
  bool isBlank(uint32_t rec, int field) const;
  Value value(uint32_t rec, int field) const;
  // Fast paths for the scans: blank reads as "" / 0 / 0.
  std::string text(uint32_t rec, int field) const;       // Alpha, memo kinds
  void text(uint32_t rec, int field, std::string& out) const;  // reuses out's storage
  double number(uint32_t rec, int field) const;          // Number, Money, Short, Long, AutoInc, BCD
  int64_t integer(uint32_t rec, int field) const;        // Short, Long, AutoInc (Number truncated)
  int64_t date(uint32_t rec, int field) const;           // Date: Paradox day number, 0 when blank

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

  // Test hook: called before every write the writer makes to the file; a hook
  // that throws simulates the process dying there.
  void setWriteHook(std::function<void()> hook);
  RecordView makeView() const;

 protected:
  PxTable();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct PxTableAccess;
};

// One record's bytes read in place, with the same rules as PxTable's reads
// (blank reads as "" / 0 / day 0). Field numbers as in TableInfo::fields.
class PxTable::RecordView {
 public:
  const uint8_t* bytes() const { return p_; }
  bool isBlank(int field) const;
  int64_t date(int field) const {
    const uint8_t* q = p_ + off_[field];
    if (types_[field] != FieldType::Date) return 0;
    const uint32_t u = (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    return u ? int64_t(int32_t(u ^ 0x80000000u)) : 0;
  }
  double number(int field) const;
  void text(int field, std::string& out) const;

 private:
  friend class PxTable;
  const PxTable* t_ = nullptr;
  uint32_t rec_ = 0;
  const uint8_t* p_ = nullptr;
  const int* off_ = nullptr;
  const FieldType* types_ = nullptr;
};

template <class F>
void PxTable::scanEach(F&& fn) const {
  RecordView v = makeView();
  const size_t rs = info().recordSize;
  scanBlocks([&](uint32_t first, uint32_t count, const uint8_t* bytes) {
    for (uint32_t i = 0; i < count; ++i) {
      v.rec_ = first + i;
      v.p_ = bytes + i * rs;
      fn(first + i, static_cast<const RecordView&>(v));
    }
  });
}

// Day-number helpers: Paradox day (1 = 0001-01-01) <-> civil date.
int64_t paradoxDayFromCivil(int year, unsigned month, unsigned day);
void civilFromParadoxDay(int64_t day, int& year, unsigned& month, unsigned& day_);

}  // namespace px
