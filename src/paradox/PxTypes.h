// The values that cross the table file's interface: field types and
// definitions, what the header says about a table, a decoded field value and
// the options of opening and creating a table.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace px {

// Bytes a read fills: growing it does not zero what the read overwrites
// anyway (a megabyte zeroed per read-ahead window showed in profiles).
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ReadBuffer = std::vector<uint8_t, UninitAllocator<uint8_t>>;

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
  uint32_t headerRecordCount = 0;  // as the header says; the chain must agree
  uint16_t usedBlocks = 0;         // blocks in the chain, as the header says
  uint16_t fileBlocks = 0;
  uint16_t firstBlock = 0;
  uint16_t lastBlock = 0;
  uint16_t keyFieldCount = 0;   // leading fields that form the primary key
  uint16_t codePage = 437;      // 0 and 3.x headers read as 437
  int32_t autoIncrement = 0;    // last value the table handed out
  bool encrypted = false;
  std::string tableName = {};   // UTF-8
  std::vector<FieldDef> fields = {};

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

// Day-number helpers: Paradox day (1 = 0001-01-01) <-> civil date.
int64_t paradoxDayFromCivil(int year, unsigned month, unsigned day);
void civilFromParadoxDay(int64_t day, int& year, unsigned& month, unsigned& day_);

// A decimal number written with a point ("-12.34", "+5", " 7"), read the
// same whatever the process's C locale says the decimal mark is (a Qt
// program runs under the user's, where it may be a comma). nullopt when the
// text, after leading blanks, is not a number to its end.
std::optional<double> decimalNumber(std::string_view text);

}  // namespace px
