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
    // The lower half is ASCII in all of them but 864 (which has its own %).
    asciiSame_ = cp != 864 || !system;
    for (unsigned b = 0; b < 256; ++b) {
      char32_t c = b < 0x80 && asciiSame_ ? char32_t(b) : table[b];
      if (c != 0xFFFD && !fromUni_.count(c)) fromUni_[c] = char(b);
      utf16_[b] = c <= 0xFFFF ? char16_t(c) : char16_t(0xFFFD);
      if (c < 0x100 && c != 0xFFFD && fromLatin1_[c] < 0) fromLatin1_[c] = int16_t(b);
      // Single-byte code pages stay in the basic plane: at most 3 UTF-8 bytes.
      std::string u;
      appendUtf8(u, c);
      seq_[b].n = uint8_t(u.size());
      std::copy(u.begin(), u.end(), seq_[b].c);
    }
  }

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
  struct Seq {
    char c[3] = {0, 0, 0};
    uint8_t n = 0;
  };
  std::array<Seq, 256> seq_{};
  std::array<char16_t, 256> utf16_{};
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
    if (isMultiByte(number)) slot = cpsys::multiByte(number);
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
