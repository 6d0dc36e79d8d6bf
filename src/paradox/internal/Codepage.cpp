// Code pages to and from UTF-8: the parts every system shares; the system's
// converter fills the tables (CodepageSystem.h).
#include "paradox/Codepage.h"
#include "paradox/internal/CodepageSystem.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace px {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

namespace cpsys {

int nextUtf8(std::string_view s, size_t i, char32_t& c) {
  const unsigned char b = s[i];
  int n;
  if (b < 0x80) { c = b; return 1; }
  if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
  else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
  else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (int k = 1; k < n; ++k) {
    const unsigned char cb = s[i + k];
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace cpsys

namespace {

using cpsys::appendUtf8;
using cpsys::nextUtf8;

// The code pages a table header may name that have a converter.
bool known(unsigned cp) {
  switch (cp) {
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861: case 862:
    case 863: case 864: case 865: case 866: case 869: case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257:
      return true;
    default:
      return false;
  }
}

bool isMultiByte(unsigned cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// What the system's converter answers is taken for a character only where
// glibc's iconv has one, so that a text reads the same on every system.
// Windows answers more: the private-use area for byte sequences glibc leaves
// unassigned (the user-defined rows of 936, 949 and 950, the holes of 874,
// 1253, 1255...), and, in the single-byte code pages, the C1 control of the
// same number for a byte of 0x80-0x9F that has no character.
bool privateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The private-use characters glibc does give: the user-defined rows of 932
// (0xF040-0xF9FC) and those of 950 at 0xC6A1-0xC8FE.
bool privateUseKept(unsigned cp, unsigned code) {
  return (cp == 932 && code >= 0xF040 && code <= 0xF9FC) || (cp == 950 && code >= 0xC6A1 && code <= 0xC8FE);
}

bool inRange(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// The shape of a double-byte code page as glibc reads it: which bytes above
// 0x7F stand alone, which start a pair, which may end one. Below 0x80 every
// byte is ASCII in all four.
bool singleOf(unsigned cp, unsigned b) {
  switch (cp) {
    case 932: return inRange(b, 0xA1, 0xDF);
    case 936: case 950: return b == 0x80;
    default: return false;
  }
}

bool leadOf(unsigned cp, unsigned b) {
  switch (cp) {
    case 932: return inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xFC);
    case 936: return inRange(b, 0x81, 0xFE);
    case 949: return inRange(b, 0x81, 0xFD) && b != 0xC9;
    case 950: return inRange(b, 0xA1, 0xF9);
    default: return false;
  }
}

bool trailOf(unsigned cp, unsigned b) {
  switch (cp) {
    case 932: return inRange(b, 0x40, 0xFC) && b != 0x7F;
    case 936: return inRange(b, 0x40, 0xFE) && b != 0x7F;
    case 949: return inRange(b, 0x41, 0x5A) || inRange(b, 0x61, 0x7A) || inRange(b, 0x81, 0xFE);
    case 950: return inRange(b, 0x40, 0x7E) || inRange(b, 0xA1, 0xFE);
    default: return false;
  }
}

// The system's answer for a byte alone (`code` below 0x100) or for a pair
// (`code` is lead * 256 + trail), kept or turned into U+FFFD by the rule above.
char32_t asGlibc(unsigned cp, unsigned code, char32_t c) {
  return privateUse(c) && !privateUseKept(cp, code) ? 0xFFFD : c;
}

// UTF-8 of one character of the basic plane, at most 3 bytes.
struct Seq {
  char c[3] = {0, 0, 0};
  uint8_t n = 0;
  void set(char32_t ch) {
    std::string u;
    appendUtf8(u, ch);
    n = uint8_t(u.size());
    std::copy(u.begin(), u.end(), c);
  }
};

// Double-byte code pages (932, 936, 949, 950). Our code decides where each
// character starts and ends; the system's converter only names the characters,
// once per code page, into tables. At each byte: a byte below 0x80 is itself;
// a byte that stands alone is its character; a lead byte and the byte after it
// that make a character are that character; anything else (a byte that starts
// nothing, a lead byte at the end of the text, a lead byte whose next byte
// makes no character with it) is one U+FFFD, and decoding goes on at the very
// next byte, so an ASCII byte after a bad lead byte is kept. This is what
// glibc's iconv does, an error costing the byte it stopped at.
class DoubleByte final : public Codepage {
 public:
  explicit DoubleByte(unsigned cp) : encoder_(cpsys::multiByteEncoder(cp)) {
    number_ = cp;
    singleByte_ = false;
    asciiSame_ = true;
    std::vector<std::string> seqs;
    for (unsigned b = 0x80; b < 256; ++b)
      if (singleOf(cp, b)) seqs.push_back(std::string(1, char(b)));
    std::array<int16_t, 256> row;  // index in rows_, -1 for no lead byte
    row.fill(-1);
    for (unsigned lead = 0x80; lead < 256; ++lead) {
      if (!leadOf(cp, lead)) continue;
      row[lead] = int16_t(rows_.size());
      rows_.emplace_back();
      for (unsigned t = 0; t < 256; ++t)
        if (trailOf(cp, t)) seqs.push_back(std::string{char(lead), char(t)});
    }
    std::vector<char32_t> chars;
    if (!cpsys::sequenceChars(cp, seqs, chars)) chars.assign(seqs.size(), 0xFFFD);
    for (unsigned b = 0; b < 0x80; ++b) single_[b].set(b);
    for (unsigned b = 0x80; b < 256; ++b) single_[b].set(0xFFFD);
    for (size_t k = 0; k < seqs.size(); ++k) {
      const auto& q = seqs[k];
      const unsigned code = q.size() == 1 ? uint8_t(q[0]) : uint8_t(q[0]) * 256u + uint8_t(q[1]);
      const char32_t c = asGlibc(cp, code, chars[k]);
      // Every character of these four is in the basic plane; anything else
      // would be no character of ours.
      if (c == 0xFFFD || c > 0xFFFF) continue;
      if (q.size() == 1) single_[uint8_t(q[0])].set(c);
      else rows_[size_t(row[uint8_t(q[0])])][uint8_t(q[1])].set(c);
    }
    for (unsigned b = 0; b < 256; ++b)
      if (row[b] >= 0) rowOf_[b] = rows_[size_t(row[b])].data();
  }

  std::string decode(std::string_view bytes) const override {
    std::string out;
    decodeInto(bytes, out);
    return out;
  }

  void decodeInto(std::string_view bytes, std::string& out) const override {
    if (bytes.empty()) {
      out.clear();
      return;
    }
    // Fields are short: decode on the stack, then one copy into out. Every
    // byte gives at most 3 bytes of UTF-8.
    char stack[768];
    std::string heap;
    char* buf = stack;
    if (bytes.size() > sizeof stack / 3) {
      heap.resize(bytes.size() * 3);
      buf = heap.data();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // Text is mostly ASCII: copy the run before the first other byte at once.
    size_t i = asciiRun(bytes.data(), n);
    std::memcpy(buf, p, i);
    char* o = buf + i;
    while (i < n) {
      const unsigned b = p[i];
      if (b < 0x80) {
        *o++ = char(b);
        ++i;
        continue;
      }
      const Seq* q = &single_[b];
      ++i;
      if (const Seq* row = rowOf_[b]; row && i < n && row[p[i]].n) {
        q = &row[p[i]];
        ++i;
      }
      o[0] = q->c[0];
      o[1] = q->c[1];
      o[2] = q->c[2];
      o += q->n;
    }
    out.assign(buf, size_t(o - buf));
  }

  bool encode(std::string_view s, std::string& out) const override {
    out.clear();
    return encoder_ && encoder_->encode(s, out);
  }

 private:
  std::array<Seq, 256> single_{};
  std::vector<std::array<Seq, 256>> rows_;  // pairs by trail byte; n == 0 where no character
  std::array<const Seq*, 256> rowOf_{};      // a lead byte's row, null for other bytes
  std::unique_ptr<const cpsys::Encoder> encoder_;
};

// Single-byte code pages: one table each way, built once from the system's converter.
class SingleByte final : public Codepage {
 public:
  explicit SingleByte(unsigned cp) {
    number_ = cp;
    singleByte_ = true;
    std::array<char32_t, 256> table;
    fromLatin1_.fill(-1);
    const bool system = cpsys::singleByteTable(cp, table);
    if (!system) table.fill(0xFFFD);
    for (unsigned b = 0x80; b < 256; ++b) {
      table[b] = asGlibc(cp, b, table[b]);
      if (b < 0xA0 && table[b] == b) table[b] = 0xFFFD;  // a hole Windows fills with C1
      // Single-byte code pages stay in the basic plane: at most 3 UTF-8 bytes.
      if (table[b] > 0xFFFF) table[b] = 0xFFFD;
    }
    // The lower half is ASCII in all of them but 864 (which has its own %).
    asciiSame_ = cp != 864 || !system;
    for (unsigned b = 0; b < 256; ++b) {
      char32_t c = b < 0x80 && asciiSame_ ? char32_t(b) : table[b];
      if (c != 0xFFFD && !fromUni_.count(c)) fromUni_[c] = char(b);
      utf16_[b] = c <= 0xFFFF ? char16_t(c) : char16_t(0xFFFD);
      if (c < 0x100 && c != 0xFFFD && fromLatin1_[c] < 0) fromLatin1_[c] = int16_t(b);
      seq_[b].set(c);
    }
    for (unsigned b = 0; b < 256; ++b) {
      const char32_t c = char16_t(utf16_[b]);
      const auto it = fromUni_.find(c);
      kept_[b] = c != 0xFFFD && it != fromUni_.end() && (unsigned char)it->second == b;
    }
  }

  const bool* keptBytes() const override { return kept_.data(); }

  std::string decode(std::string_view bytes) const override {
    std::string out;
    decodeInto(bytes, out);
    return out;
  }

  const char16_t* utf16Table() const override { return utf16_.data(); }

  void decodeInto(std::string_view bytes, std::string& out) const override {
    // Fields are short: decode on the stack, then one copy into out.
    char buf[768];
    if (bytes.size() > sizeof buf / 3) {
      out.clear();
      for (unsigned char b : bytes) out.append(seq_[b].c, seq_[b].n);
      return;
    }
    char* o = buf;
    // Text is mostly ASCII: copy the run before the first other byte at once.
    const size_t lead = asciiSame_ ? asciiRun(bytes.data(), bytes.size()) : 0;
    std::memcpy(o, bytes.data(), lead);
    o += lead;
    for (unsigned char b : bytes.substr(lead)) {
      if (b < 0x80 && asciiSame_) {
        *o++ = char(b);
      } else if (seq_[b].n == 2) {
        o[0] = seq_[b].c[0];
        o[1] = seq_[b].c[1];
        o += 2;
      } else {
        const Seq& q = seq_[b];
        o[0] = q.c[0];
        o[1] = q.c[1];
        o[2] = q.c[2];
        o += q.n;
      }
    }
    out.assign(buf, size_t(o - buf));
  }

  bool encode(std::string_view s, std::string& out) const override {
    // Text is mostly ASCII: the run before the first other byte goes at once.
    size_t i = asciiSame_ ? asciiRun(s.data(), s.size()) : 0;
    out.assign(s.data(), i);
    while (i < s.size()) {
      char32_t c;
      const int n = nextUtf8(s, i, c);
      if (n == 0) return false;
      i += size_t(n);
      if (c < 0x80 && asciiSame_) { out += char(c); continue; }
      if (c < 0x100) {
        // Latin-1's range, where Portuguese letters lie, by table.
        if (fromLatin1_[c] < 0) return false;
        out += char(fromLatin1_[c]);
        continue;
      }
      auto it = fromUni_.find(c);
      if (it == fromUni_.end()) return false;
      out += it->second;
    }
    return true;
  }

 private:
  std::array<Seq, 256> seq_{};
  std::array<char16_t, 256> utf16_{};
  std::array<bool, 256> kept_{};
  std::array<int16_t, 256> fromLatin1_{};  // byte for U+0000..U+00FF, -1 for none
  std::unordered_map<char32_t, char> fromUni_;
};

}  // namespace

std::shared_ptr<const Codepage> Codepage::get(unsigned number) {
  static std::mutex m;
  static std::map<unsigned, std::shared_ptr<const Codepage>> cache;
  if (!known(number)) number = 437;
  std::lock_guard<std::mutex> g(m);
  auto& slot = cache[number];
  if (!slot) {
    if (isMultiByte(number)) slot = std::make_shared<DoubleByte>(number);
    else slot = std::make_shared<SingleByte>(number);
  }
  return slot;
}

size_t asciiRun(const char* p, size_t n) {
  // Eight bytes to a test.
  size_t i = 0;
  for (uint64_t v; i + 8 <= n; i += 8) {
    std::memcpy(&v, p + i, sizeof v);
    if (v & 0x8080808080808080ull) break;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

bool validUtf8(std::string_view s) {
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    const int n = nextUtf8(s, i, c);
    if (n == 0) return false;
    i += size_t(n);
  }
  return true;
}

}  // namespace px
