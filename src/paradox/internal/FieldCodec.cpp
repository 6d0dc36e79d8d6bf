/*
 * Translates between the stored bytes of a record and Values. The free functions in codec handle
 * single encodings (sign-flipped big-endian integers, doubles, BCD), and the calendar functions
 * map day numbers to civil dates. RecordCodec lays the fields out once, in its constructor, and
 * each read or write then finds its bytes through those offsets. Zero bytes mean blank for the
 * types other than BCD and blobs, so the readers test for blank before decoding, and encodeField
 * relies on a record that was zeroed first.
 */
#include "paradox/internal/FieldCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "paradox/Codepage.h"
#include "paradox/PxError.h"

namespace px {

namespace codec {

// Gathers n big-endian bytes, flips the stored sign bit back and sign-extends. With n = 2, 80 05
// becomes 0x0005, so 5, and 7F FF becomes 0xFFFF, so -1. n must be 1 to 8, or the shifts are
// undefined.
int64_t decodeInt(const uint8_t* p, int n) {
  uint64_t u = 0;
  for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
  u ^= uint64_t(1) << (8 * n - 1);
  const int shift = 64 - 8 * n;  // sign-extend
  return int64_t(u << shift) >> shift;
}

// The reverse of decodeInt. Just the low n bytes of v are kept, so the caller checks the range
// first; encodeField does so through asInt.
void encodeInt(uint8_t* p, int n, int64_t v) {
  uint64_t u = uint64_t(v) ^ (uint64_t(1) << (8 * n - 1));
  for (int i = n - 1; i >= 0; --i) {
    p[i] = uint8_t(u);
    u >>= 8;
  }
}

double decodeDouble(const uint8_t* p) { return doubleFromBits(be64(p)); }

void encodeDouble(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  if (u & 0x8000000000000000ull) u = ~u;
  else u |= 0x8000000000000000ull;
  for (int i = 7; i >= 0; --i) {
    p[i] = uint8_t(u);
    u >>= 8;
  }
}

std::string bcdText(const uint8_t* p, int decimals) {
  // Byte 0 holds the flags: 0x80 for positive, 0x40 for not blank (tested by the callers). The 16
  // bytes after it hold 32 digits, high nibble first.
  const bool positive = p[0] & 0x80;
  int digits[32];
  bool stop = false;
  for (int i = 0; i < 32; ++i) {
    int nib = (p[1 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
    // A negative number keeps each digit as 15 minus itself, so a stored E is a 1.
    if (!positive) nib = 15 - nib;
    // The first nibble that is no digit ends the number; it and those after it read as zeros.
    if (stop || nib > 9) {
      stop = true;
      nib = 0;
    }
    digits[i] = nib;
  }
  if (decimals > 32) decimals = 32;
  // The point is not stored: the last `decimals` digits are the fraction. With 2 decimals and
  // digits ending in 1 2 3 4, ip is "12" and fp is "34".
  const int intDigits = 32 - decimals;
  std::string ip;
  for (int i = 0; i < intDigits; ++i)
    if (!ip.empty() || digits[i]) ip += char('0' + digits[i]);
  if (ip.empty()) ip.push_back('0');
  std::string fp;
  for (int i = intDigits; i < 32; ++i) fp += char('0' + digits[i]);
  // A zero with the negative flag is shown without the minus, as "0.00" and not "-0.00".
  bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
  std::string out = (!positive && !zero) ? "-" : "";
  out += ip;
  if (decimals > 0) {
    out += '.';
    out += fp;
  }
  return out;
}

// Checks and pads the text into exactly 32 digits before it writes, so p is untouched whenever the
// result is false. Either a point or a comma may mark the decimals, but just one mark in all:
// "1.234,5" is refused.
bool encodeBcd(uint8_t* p, int decimals, const std::string& text) {
  const std::string& t = text;
  bool neg = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  std::string ip, fp;
  bool dot = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' || c == ',') {
      if (dot) return false;
      dot = true;
    } else if (c >= '0' && c <= '9') {
      (dot ? fp : ip) += c;
    } else {
      return false;
    }
  }
  if (ip.empty() && fp.empty()) return false;
  if (decimals > 32) decimals = 32;
  // Surplus decimals may go only if they are zeros: with 2 decimals "12.340" becomes "12.34",
  // while "12.345" is refused rather than rounded.
  while (int(fp.size()) > decimals) {
    if (fp.back() != '0') return false;  // would lose digits
    fp.pop_back();
  }
  while (int(fp.size()) < decimals) fp += '0';
  // Leading zeros must not count against the room for integer digits. For "000" the search finds
  // nothing, and min turns npos into the whole length, leaving ip empty.
  ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
  if (int(ip.size()) > 32 - decimals) return false;
  std::string all = std::string(32 - decimals - ip.size(), '0') + ip + fp;
  bool zero = all.find_first_not_of('0') == std::string::npos;
  // Minus zero is stored as plain zero, so that the value has one form in the file.
  if (zero) neg = false;
  std::memset(p, 0, 17);
  p[0] = uint8_t((neg ? 0 : 0x80) | 0x40 | (decimals & 0x3F));
  for (int k = 0; k < 32; ++k) {
    int d = all[k] - '0';
    if (neg) d = 15 - d;
    p[1 + k / 2] |= uint8_t(k % 2 ? d : d << 4);
  }
  return true;
}

bool knownType(uint8_t t) {
  switch (t) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x09: case 0x0C: case 0x0D:
    case 0x0E: case 0x0F: case 0x10: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18:
      return true;
    default:
      return false;
  }
}

bool isBlob(FieldType t) {
  return t == FieldType::Memo || t == FieldType::Binary || t == FieldType::FmtMemo || t == FieldType::OLE ||
         t == FieldType::Graphic;
}

int fixedWidth(FieldType t) {
  switch (t) {
    case FieldType::Date: case FieldType::Long: case FieldType::Time: case FieldType::AutoInc: return 4;
    case FieldType::Short: return 2;
    case FieldType::Money: case FieldType::Number: case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    case FieldType::BCD: return 17;
    default: return 0;
  }
}

bool allZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace codec

// Reads the whole text as a number or gives nullopt: " +1.5" is 1.5, but "1.5 " and "+-1" fail.
// from_chars ignores the locale, so the decimal mark must be a point. It also takes "inf" and
// "nan", so callers that need a finite number test for that themselves.
std::optional<double> decimalNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  // A leading '+', as strtod takes it (from_chars does not); no sign after it.
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return std::nullopt;
  }
  if (i == text.size()) return std::nullopt;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data() + i, end, v);
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

using namespace codec;

// A type's own width goes first because size may mean something else: for BCD it is the number of
// decimals, while the field takes 17 bytes.
int fieldWidth(const FieldDef& f) {
  int w = fixedWidth(f.type);
  return w ? w : int(f.size);
}

const char* fieldTypeLetter(FieldType t) {
  switch (t) {
    case FieldType::Alpha: return "A";
    case FieldType::Date: return "D";
    case FieldType::Short: return "S";
    case FieldType::Long: return "I";
    case FieldType::Money: return "$";
    case FieldType::Number: return "N";
    case FieldType::Logical: return "L";
    case FieldType::Memo: return "M";
    case FieldType::Binary: return "B";
    case FieldType::FmtMemo: return "F";
    case FieldType::OLE: return "O";
    case FieldType::Graphic: return "G";
    case FieldType::Time: return "T";
    case FieldType::Timestamp: return "@";
    case FieldType::AutoInc: return "+";
    case FieldType::BCD: return "#";
    case FieldType::Bytes: return "Y";
  }
  return "?";
}

namespace {

// Days from civil (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, with January and February given to the year before, so that a
  // leap day comes last and does not shift the other months.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 = 0, the Unix epoch.
  return era * 146097 + int64_t(doe) - 719468;
}
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates toward zero, so a negative z is moved back first to round the era down; doe
  // then stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
// 0001-01-01 is day 1.
const int64_t kUnixDayOfParadoxDay1 = daysFromCivil(1, 1, 1);

}  // namespace

// 1970-01-01 is Unix day 0 and 0001-01-01 is Unix day -719162, so the result for the former is
// 719163. civilFromParadoxDay is the inverse.
int64_t paradoxDayFromCivil(int year, unsigned month, unsigned day) {
  return daysFromCivil(year, month, day) - kUnixDayOfParadoxDay1 + 1;
}

void civilFromParadoxDay(int64_t day, int& year, unsigned& month, unsigned& day_) {
  int64_t y;
  civilFromDays(day - 1 + kUnixDayOfParadoxDay1, y, month, day_);
  year = int(y);
}

// ---------------------------------------------------------------------------

RecordCodec::RecordCodec(const TableInfo& info, std::shared_ptr<const Codepage> cp, std::filesystem::path table,
                         const BlobSource* blobs)
    : info_(&info), cp_(std::move(cp)), table_(std::move(table)), blobs_(blobs) {
  // Fields lie back to back in the order of info.fields: widths 4, 10 and 8 give offsets 0, 4 and
  // 14. info and blobs are kept as pointers, so both must outlive the codec, and the layout is not
  // worked out again if info's fields change later.
  int off = 0;
  for (const FieldDef& f : info.fields) {
    offsets_.push_back(off);
    widths_.push_back(fieldWidth(f));
    types_.push_back(f.type);
    off += widths_.back();
  }
}

// Must agree with the blank tests in value(), which makes the same choices: a flag bit for BCD,
// the length in the leader for blobs, and all bytes zero for the rest.
bool RecordCodec::isBlank(const uint8_t* r, int field) const {
  const uint8_t* p = r + offsets_.at(size_t(field));
  const FieldType t = types_[size_t(field)];
  const int w = widths_[size_t(field)];
  if (t == FieldType::BCD) return (p[0] & 0x40) == 0;
  // A blob field ends in ten bytes, of which the four at w - 6 are the length. The bytes before
  // them may hold data, so testing the whole field would not do.
  if (isBlob(t)) return le32(p + w - 6) == 0;
  // Dates and numbers, read on every row: a word's test.
  if (w == 4) {
    uint32_t v;
    // memcpy because a field may start at any offset, where a direct 32-bit load could be
    // misaligned. The byte order does not matter for a test against zero.
    std::memcpy(&v, p, 4);
    return v == 0;
  }
  if (w == 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v == 0;
  }
  return allZero(p, w);
}

// Decodes any field into a Value, with Null for blank. BCD and blobs leave first, as their blank
// is not simply zero bytes; a blob that is not blank needs blobs_ even when its data is short
// enough to lie in the record.
Value RecordCodec::value(const uint8_t* r, int field) const {
  if (field < 0 || size_t(field) >= offsets_.size())
    tableError(ErrorKind::NotFound, table_, "campo " + std::to_string(field) + " não existe");
  const uint8_t* p = r + offsets_[size_t(field)];
  const FieldDef& f = info_->fields[size_t(field)];
  const int w = fieldWidth(f);
  if (f.type == FieldType::BCD) {
    if ((p[0] & 0x40) == 0) return Value::null();
    Value v;
    v.kind = Value::Kind::Bcd;
    v.s = bcdText(p, f.size);
    return v;
  }
  if (isBlob(f.type)) {
    if (le32(p + w - 6) == 0) return Value::null();
    if (!blobs_) tableError(ErrorKind::NotFound, table_, "campo " + f.name + ": sem arquivo de memorandos");
    std::string raw = blobs_->read(p, w, f.name);
    if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) return Value::text(cp_->decode(raw));
    return Value::bytes(std::move(raw));
  }
  // Has to come before the decoding: a stored 0 in a Short is 80 00, whereas 00 00 would decode to
  // -32768.
  if (allZero(p, w)) return Value::null();
  switch (f.type) {
    case FieldType::Alpha: {
      // Text is padded with NULs, but one that fills the field has no terminator, so w bounds the
      // search too.
      int n = 0;
      while (n < w && p[n]) ++n;
      return Value::text(cp_->decode(std::string_view(reinterpret_cast<const char*>(p), size_t(n))));
    }
    case FieldType::Date: return Value::date(decodeInt(p, 4));
    case FieldType::Short: return Value::integer(decodeInt(p, 2));
    case FieldType::Long: case FieldType::AutoInc: return Value::integer(decodeInt(p, 4));
    case FieldType::Time: return Value::time(decodeInt(p, 4));
    case FieldType::Money: case FieldType::Number: return Value::number(decodeDouble(p));
    case FieldType::Timestamp: return Value::timestamp(decodeDouble(p));
    // False is stored as 0x80, not 0, which keeps it apart from blank; any other nonzero byte
    // reads as true.
    case FieldType::Logical: return Value::boolean(p[0] != 0x80);
    case FieldType::Bytes: return Value::bytes(std::string(reinterpret_cast<const char*>(p), size_t(w)));
    default: break;
  }
  return Value::null();
}

// Gives the same text as value() for an Alpha field, but writes into the caller's string, so its
// buffer can serve for many rows. Memos go through value(), and a blank or a field of a kind that
// is not text leaves out empty.
void RecordCodec::text(const uint8_t* r, int field, std::string& out) const {
  const FieldDef& f = info_->fields.at(size_t(field));
  if (f.type == FieldType::Alpha) {
    const uint8_t* p = r + offsets_[size_t(field)];
    const int w = f.size;
    const void* nul = std::memchr(p, 0, size_t(w));
    const int n = nul ? int(static_cast<const uint8_t*>(nul) - p) : w;
    // Plain ASCII needs no table.
    if (cp_->asciiSame() && asciiRun(reinterpret_cast<const char*>(p), size_t(n)) == size_t(n)) {
      out.assign(reinterpret_cast<const char*>(p), size_t(n));
      return;
    }
    cp_->decodeInto(std::string_view(reinterpret_cast<const char*>(p), size_t(n)), out);
    return;
  }
  Value v = value(r, field);
  if (v.kind == Value::Kind::Text) out = std::move(v.s);
  else out.clear();
}

size_t RecordCodec::alphaUtf16(const uint8_t* r, int field, char16_t* out) const {
  if (field < 0 || size_t(field) >= types_.size() || types_[size_t(field)] != FieldType::Alpha) return npos;
  const char16_t* table = cp_->utf16Table();
  if (!table) return npos;
  const uint8_t* p = r + offsets_[size_t(field)];
  const int w = fieldWidth(info_->fields[size_t(field)]);
  const void* nul = std::memchr(p, 0, size_t(w));
  const size_t end = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : size_t(w);
  // Text is mostly ASCII: its run is widened without the table.
  size_t n = cp_->asciiSame() ? asciiRun(reinterpret_cast<const char*>(p), end) : 0;
  for (size_t k = 0; k < n; ++k) out[k] = char16_t(p[k]);
  // Goes on where the ASCII run stopped. One byte gives one UTF-16 unit, so no more than the
  // field's width is written to out.
  for (; n < end; ++n) out[n] = table[p[n]];
  return n;
}

// The slower half of number(), which serves Number and Money itself. Blank gives 0.0, as do the
// types that hold no number, such as Date.
double RecordCodec::otherNumber(const uint8_t* r, int field) const {
  const FieldDef& f = info_->fields.at(size_t(field));
  const uint8_t* p = r + offsets_[size_t(field)];
  switch (f.type) {
    case FieldType::Short: return allZero(p, 2) ? 0.0 : double(decodeInt(p, 2));
    case FieldType::Long: case FieldType::AutoInc: return allZero(p, 4) ? 0.0 : double(decodeInt(p, 4));
    // Goes by way of decimal text, so the double is the one nearest to the stored decimal, without
    // the error that adding up digits would bring.
    case FieldType::BCD: return (p[0] & 0x40) ? decimalNumber(bcdText(p, f.size)).value_or(0.0) : 0.0;
    default: return 0.0;
  }
}

// The type is settled once for the whole run of records, each then a load
// or two: an order's proof reads a key from every record of the table.
bool RecordCodec::numbers(const uint8_t* records, uint32_t count, int field, double blank, double* out) const {
  if (field < 0 || size_t(field) >= types_.size()) return false;
  const size_t stride = info_->recordSize;
  const uint8_t* p = records + offsets_[size_t(field)];
  // A template over the reader: each type below gets its own loop with the decoding built in, and
  // p moves by whole records while staying on the same field.
  const auto each = [&](auto read) {
    for (uint32_t r = 0; r < count; ++r, p += stride) out[r] = read(p);
  };
  switch (types_[size_t(field)]) {
    case FieldType::Date:
      each([blank](const uint8_t* q) {
        const int64_t d = dateFromBytes(q);
        // Day 0 counts as blank here; encodeField refuses to write that day, so no date it stored
        // is lost this way.
        return d == 0 ? blank : double(d);
      });
      return true;
    case FieldType::Short:
      each([blank](const uint8_t* q) {
        const uint16_t u = uint16_t(q[0] << 8 | q[1]);
        // The subtraction of the bias is done as a flip of the top bit: 80 05 is 0x8005, flipped
        // 0x0005, so 5.
        return u == 0 ? blank : double(int16_t(u ^ 0x8000u));
      });
      return true;
    case FieldType::Long:
    case FieldType::AutoInc:
      each([blank](const uint8_t* q) {
        const uint32_t u = be32(q);
        return u == 0 ? blank : double(int32_t(u ^ 0x80000000u));
      });
      return true;
    case FieldType::Number:
    case FieldType::Money:
      each([blank](const uint8_t* q) {
        const uint64_t u = be64(q);
        return u == 0 ? blank : doubleFromBits(u);
      });
      return true;
    // BCD and the other types are not served in bulk; out is left untouched and the caller has to
    // read them another way.
    default: return false;
  }
}

int64_t RecordCodec::integer(const uint8_t* r, int field) const {
  const FieldDef& f = info_->fields.at(size_t(field));
  const uint8_t* p = r + offsets_[size_t(field)];
  switch (f.type) {
    case FieldType::Short: return allZero(p, 2) ? 0 : decodeInt(p, 2);
    case FieldType::Long: case FieldType::AutoInc: case FieldType::Time: case FieldType::Date:
      return allZero(p, 4) ? 0 : decodeInt(p, 4);
    default: {
      double x = number(r, field);
      // Casting a double outside the range of int64_t is undefined, so values beyond 9.2e18, a
      // little under 2^63, give 0, as do infinities and NaN. What passes is cut toward zero: -2.7
      // gives -2.
      if (!std::isfinite(x) || std::fabs(x) > 9.2e18) return 0;
      return int64_t(x);
    }
  }
}

void RecordCodec::encode(const std::vector<Value>& values, std::vector<uint8_t>& out, int32_t* autoInc) const {
  const TableInfo& info = *info_;
  if (values.size() != info.fields.size())
    tableError(ErrorKind::InvalidArgument, table_,
               "o registro tem " + std::to_string(values.size()) + " valores e a tabela " +
                   std::to_string(info.fields.size()) + " campos");
  // The zeros are needed, not just tidy: encodeField writes nothing for a null and does not pad
  // short texts, so old bytes would show through.
  out.assign(info.recordSize, 0);
  // An error part way leaves out half filled and *autoInc perhaps already advanced, so neither is
  // to be used after one.
  for (size_t i = 0; i < values.size(); ++i) encodeField(int(i), values[i], out.data(), autoInc);
}

void RecordCodec::encodeField(int field, const Value& v, uint8_t* record, int32_t* autoInc) const {
  thread_local std::string enc;  // one buffer for the texts of every record written
  const FieldDef& f = info_->fields[size_t(field)];
  uint8_t* p = record + offsets_[size_t(field)];
  const int w = widths_[size_t(field)];
  // Ends the call by throwing; the code after each use, such as the *d in asDouble, counts on it
  // not coming back.
  auto bad = [&](const std::string& why) { tableError(ErrorKind::InvalidArgument, table_, "campo " + f.name + ": " + why); };
  auto asDouble = [&]() -> double {
    switch (v.kind) {
      case Value::Kind::Double: return v.d;
      case Value::Kind::Int: return double(v.i);
      case Value::Kind::Bcd: case Value::Kind::Text: {
        std::string t = v.s;
        // A decimal comma is accepted: "1,5" is read as 1.5. "1.234,5" turns into "1.234.5" and is
        // refused.
        std::replace(t.begin(), t.end(), ',', '.');
        const std::optional<double> d = decimalNumber(t);
        if (!d) bad("\"" + v.s + "\" não é um número");
        return *d;
      }
      default: bad("valor de tipo incompatível"); return 0;
    }
  };
  auto asInt = [&](int64_t lo, int64_t hi) -> int64_t {
    int64_t x;
    if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Date || v.kind == Value::Kind::Time) {
      x = v.i;
    } else {
      double d = asDouble();
      // The range is tested while the value is still a double, since the cast below is undefined
      // for one that does not fit. Fractions are refused, not rounded: "12" is accepted for an
      // integer field, "12.5" is not.
      if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi)) bad("valor fora do alcance do campo");
      x = int64_t(d);
    }
    if (x < lo || x > hi) bad("valor " + std::to_string(x) + " fora do alcance do campo");
    return x;
  };
  if (v.isNull()) {
    // The counter holds the last number given out: at 7, this record gets 8. Without a counter the
    // field stays blank.
    if (f.type == FieldType::AutoInc && autoInc) {
      ++*autoInc;
      encodeInt(p, 4, *autoInc);
    }
    return;
  }
  switch (f.type) {
    case FieldType::Alpha: {
      if (v.kind != Value::Kind::Text) bad("valor de tipo incompatível");
      // Plain ASCII that fits, no NUL in it, goes as it is (as the code
      // page would write it).
      if (cp_->singleByte() && cp_->asciiSame() && v.s.size() <= size_t(w) && asciiRun(v.s.data(), v.s.size()) == v.s.size() &&
          std::memchr(v.s.data(), 0, v.s.size()) == nullptr) {
        std::memcpy(p, v.s.data(), v.s.size());
        break;
      }
      if (!cp_->encode(v.s, enc)) bad("o texto \"" + v.s + "\" tem caracteres que a página de código " +
                                      std::to_string(info_->codePage) + " não representa");
      // Readers stop at the first NUL, so a text holding one would come back cut short.
      if (enc.find('\0') != std::string::npos) bad("o texto contém o caractere nulo");
      // Measured after the conversion, because the field's width counts bytes of the code page.
      if (int(enc.size()) > w) bad("o texto tem " + std::to_string(enc.size()) + " caracteres e o campo " + std::to_string(w));
      std::memcpy(p, enc.data(), enc.size());
      break;
    }
    case FieldType::Date: {
      int64_t day = asInt(-2147483647LL, 2147483647LL);
      if (day == 0) bad("data inválida");
      encodeInt(p, 4, day);
      break;
    }
    // -32768 is left out because it would be stored as 00 00, which reads as blank. The Long and
    // Date ranges leave out their lowest value for the same reason.
    case FieldType::Short: encodeInt(p, 2, asInt(-32767, 32767)); break;
    case FieldType::Long: encodeInt(p, 4, asInt(-2147483647LL, 2147483647LL)); break;
    case FieldType::AutoInc: {
      int64_t x = asInt(1, 2147483647LL);
      encodeInt(p, 4, x);
      // A given number above the counter pulls it along: with the counter at 7 and 20 given, the
      // next null gets 21. A smaller one leaves it alone.
      if (autoInc && x > *autoInc) *autoInc = int32_t(x);
      break;
    }
    case FieldType::Time: encodeInt(p, 4, asInt(0, 86399999)); break;
    case FieldType::Money: case FieldType::Number: case FieldType::Timestamp: {
      // asDouble refuses the Timestamp kind, so its milliseconds are taken directly.
      double d = v.kind == Value::Kind::Timestamp ? v.d : asDouble();
      if (!std::isfinite(d)) bad("número inválido");
      encodeDouble(p, d);
      break;
    }
    case FieldType::Logical:
      if (v.kind != Value::Kind::Bool && v.kind != Value::Kind::Int) bad("valor lógico esperado");
      p[0] = v.i ? 0x81 : 0x80;
      break;
    case FieldType::BCD: {
      std::string t;
      if (v.kind == Value::Kind::Bcd || v.kind == Value::Kind::Text) {
        t = v.s;
      } else {
        char b[64];
        // A number that fits needs at most 32 digits, a sign, a point and a leading zero, well
        // within 64 bytes. A longer one is cut here, but still has too many integer digits for
        // encodeBcd, which refuses it.
        std::snprintf(b, sizeof b, "%.*f", int(std::min<uint16_t>(f.size, 32)), asDouble());
        t = b;
      }
      if (!encodeBcd(p, f.size, t)) bad("o número \"" + t + "\" não cabe no campo");
      break;
    }
    case FieldType::Bytes:
      if (v.kind != Value::Kind::Bytes && v.kind != Value::Kind::Text) bad("valor de tipo incompatível");
      if (int(v.s.size()) > w) bad("dados maiores que o campo");
      std::memcpy(p, v.s.data(), v.s.size());
      break;
    case FieldType::Memo: case FieldType::FmtMemo: case FieldType::Binary: case FieldType::OLE:
    case FieldType::Graphic: {
      std::string data;
      if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) {
        if (!cp_->encode(v.s, data)) bad("o texto tem caracteres que a página de código não representa");
      } else {
        data = v.s;
      }
      // Empty contents leave the leader zero, so they read back as Null and not as an empty text.
      if (data.empty()) break;
      // Only what fits in the record's leader is written; the .MB file is never touched.
      if (int(data.size()) > w - 10)
        tableError(ErrorKind::NotSupported, table_, "campo " + f.name + ": conteúdo grande demais para gravar");
      std::memcpy(p, data.data(), data.size());
      put32(p + w - 10, 0);
      // The length that isBlank and value() test. In a field 20 bytes wide, up to 10 bytes of data
      // lie at the front, the offset at 10, this length at 14 and the last number at 18.
      put32(p + w - 6, uint32_t(data.size()));
      put16(p + w - 2, 1);
      break;
    }
  }
}

}  // namespace px
