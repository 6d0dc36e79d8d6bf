// The one place that knows the bytes of a Paradox file: the byte order of the
// header's numbers, the encoding of every field type inside a record, and the
// record's layout (where each field starts). Header, block chain and table
// front call these; none of them shifts a byte itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paradox/PxTypes.h"

namespace px {

class Codepage;

namespace codec {

// Header and block numbers: little-endian.
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Field values: big-endian. Integers with the sign bit inverted; doubles
// positive with the sign bit inverted, negative with every bit inverted. A
// field of zero bytes is blank.
inline uint32_t be32(const uint8_t* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return __builtin_bswap32(u);
}
inline uint64_t be64(const uint8_t* p) {
  uint64_t u;
  std::memcpy(&u, p, 8);
  return __builtin_bswap64(u);
}
inline double doubleFromBits(uint64_t u) {
  if (u & 0x8000000000000000ull) u &= ~0x8000000000000000ull;
  else u = ~u;
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
// A stored Date field to its day number; 0 when blank.
inline int64_t dateFromBytes(const uint8_t* p) {
  const uint32_t u = be32(p);
  return u ? int64_t(int32_t(u ^ 0x80000000u)) : 0;
}
// A stored Number or Money field to its value; 0 when blank.
inline double numberFromBytes(const uint8_t* p) {
  const uint64_t u = be64(p);
  return u ? doubleFromBits(u) : 0.0;
}

int64_t decodeInt(const uint8_t* p, int n);
void encodeInt(uint8_t* p, int n, int64_t v);
double decodeDouble(const uint8_t* p);
void encodeDouble(uint8_t* p, double d);
// BCD: the 17 bytes as decimal text ("-12.3400") and back; false when the
// text does not fit the field.
std::string bcdText(const uint8_t* p, int decimals);
bool encodeBcd(uint8_t* p, int decimals, const std::string& text);
using px::decimalNumber;

bool knownType(uint8_t t);
bool isBlob(FieldType t);
// Width the type must have, or 0 when the header's size byte decides.
int fixedWidth(FieldType t);
bool allZero(const uint8_t* p, int n);

}  // namespace codec

// Where the contents of blob fields lie (BlobFile: the .MB beside a table).
class BlobSource {
 public:
  virtual ~BlobSource() = default;
  // The bytes of the blob field whose record bytes start at `field` (`width`
  // bytes). Throws EngineError naming `fieldName`.
  virtual std::string read(const uint8_t* field, int width, const std::string& fieldName) const = 0;
};

// A record's fields: where each lies and how it reads and writes. Reads take
// the record's bytes; blank reads as "" / 0 / day 0 in the typed reads.
// Blob fields are read from `blobs` (may be null for a table being created).
class RecordCodec {
 public:
  RecordCodec() = default;
  RecordCodec(const TableInfo& info, std::shared_ptr<const Codepage> cp, std::filesystem::path table,
              const BlobSource* blobs);

  const TableInfo& info() const { return *info_; }
  const Codepage& codepage() const { return *cp_; }
  // Where field `field` lies in a record, and its bytes there.
  int offset(int field) const { return offsets_[size_t(field)]; }
  int width(int field) const { return widths_[size_t(field)]; }

  bool isBlank(const uint8_t* rec, int field) const;
  Value value(const uint8_t* rec, int field) const;
  void text(const uint8_t* rec, int field, std::string& out) const;  // Alpha, memo kinds
  // An Alpha field of a single-byte code page as UTF-16 into `out` (room for
  // the field's size): the characters written, or npos when the field is of
  // another kind or code page (text() then).
  static constexpr size_t npos = size_t(-1);
  size_t alphaUtf16(const uint8_t* rec, int field, char16_t* out) const;
  double number(const uint8_t* rec, int field) const {             // Number, Money, Short, Long, AutoInc, BCD
    if (types_[size_t(field)] == FieldType::Money || types_[size_t(field)] == FieldType::Number)
      return codec::numberFromBytes(rec + offsets_[size_t(field)]);
    return otherNumber(rec, field);
  }
  int64_t integer(const uint8_t* rec, int field) const;  // Short, Long, AutoInc (Number truncated)
  int64_t date(const uint8_t* rec, int field) const {     // Paradox day number, 0 when blank
    if (types_[size_t(field)] != FieldType::Date) return 0;
    return codec::dateFromBytes(rec + offsets_[size_t(field)]);
  }
  // See PxTable::numbers.
  bool numbers(const uint8_t* records, uint32_t count, int field, double blank, double* out) const;

  // One value per field (Null = blank) into a record's bytes. Null
  // auto-increment fields take the next number from *autoInc, which also
  // follows a larger number given. Throws InvalidArgument naming the field.
  void encode(const std::vector<Value>& values, std::vector<uint8_t>& out, int32_t* autoInc) const;
  // One field of encode(), into a record whose bytes of that field are zero.
  void encodeField(int field, const Value& v, uint8_t* record, int32_t* autoInc) const;

 private:
  double otherNumber(const uint8_t* rec, int field) const;

  const TableInfo* info_ = nullptr;
  std::shared_ptr<const Codepage> cp_;
  std::filesystem::path table_;
  const BlobSource* blobs_ = nullptr;
  std::vector<int> offsets_;
  std::vector<int> widths_;
  std::vector<FieldType> types_;
};

}  // namespace px
