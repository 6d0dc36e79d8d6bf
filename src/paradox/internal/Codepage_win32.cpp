// Code pages through Windows' own converters (MultiByteToWideChar and
// WideCharToMultiByte), giving the tables glibc's iconv gives on Linux.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "paradox/internal/CodepageSystem.h"

namespace px::cpsys {

namespace {

// One character from `n` bytes, or nothing when they are not exactly one
// character of the code page.
bool oneChar(unsigned cp, const char* bytes, int n, std::wstring& out) {
  wchar_t w[2];
  const int got = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, n, w, 2);
  if (got <= 0) return false;
  out.assign(w, size_t(got));
  return true;
}

void appendWide(std::string& out, const std::wstring& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(w[++i]) - 0xDC00);
    appendUtf8(out, c);
  }
}

class WinMultiByte final : public Codepage {
 public:
  explicit WinMultiByte(unsigned cp) {
    number_ = cp;
    singleByte_ = false;
  }

  // Whole runs go through at once; a run the converter refuses is taken a
  // character at a time, so that a bad byte costs one U+FFFD and no more.
  std::string decode(std::string_view bytes) const override {
    std::string out;
    if (bytes.empty()) return out;
    std::vector<wchar_t> w(bytes.size() + 1);
    const int n = MultiByteToWideChar(number_, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), w.data(), int(w.size()));
    if (n > 0) {
      appendWide(out, std::wstring(w.data(), size_t(n)));
      return out;
    }
    std::wstring one;
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char b = bytes[i];
      if (b < 0x80) {
        out += char(b);
        ++i;
      } else if (i + 1 < bytes.size() && IsDBCSLeadByteEx(number_, b) && oneChar(number_, bytes.data() + i, 2, one)) {
        appendWide(out, one);
        i += 2;
      } else if (oneChar(number_, bytes.data() + i, 1, one)) {
        appendWide(out, one);
        ++i;
      } else {
        appendUtf8(out, 0xFFFD);
        ++i;
      }
    }
    return out;
  }

  bool encode(std::string_view s, std::string& out) const override {
    out.clear();
    if (s.empty()) return true;
    if (!validUtf8(s)) return false;
    std::vector<wchar_t> w(s.size() + 1);
    const int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), w.data(), int(w.size()));
    if (wn <= 0) return false;
    // No best fit: a character the code page lacks is a refusal, not a look-alike.
    BOOL usedDefault = FALSE;
    std::vector<char> buf(size_t(wn) * 2 + 2);
    const int n = WideCharToMultiByte(number_, WC_NO_BEST_FIT_CHARS, w.data(), wn, buf.data(), int(buf.size()), nullptr,
                                      &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.assign(buf.data(), size_t(n));
    return true;
  }
};

}  // namespace

bool singleByteTable(unsigned cp, std::array<char32_t, 256>& table) {
  CPINFO info;
  if (!GetCPInfo(cp, &info)) return false;
  std::wstring one;
  for (unsigned b = 0; b < 256; ++b) {
    const char in = char(b);
    char32_t c = 0xFFFD;
    if (oneChar(cp, &in, 1, one) && one.size() == 1) c = one[0];
    // Windows fills the holes of its code pages (0x81 of 1252, say) with the
    // control character of the same number; iconv has them as no character.
    if (c == b && b >= 0x80 && b < 0xA0) c = 0xFFFD;
    table[b] = c;
  }
  // IBM's 864 has the Arabic percent sign at 0x25, as iconv does; Windows
  // keeps the ASCII one there.
  if (cp == 864) table[0x25] = 0x066A;
  // A late addition to Windows' 1255 that iconv does not have.
  if (cp == 1255) table[0xCA] = 0xFFFD;
  return true;
}

std::shared_ptr<const Codepage> multiByte(unsigned cp) { return std::make_shared<WinMultiByte>(cp); }

}  // namespace px::cpsys
