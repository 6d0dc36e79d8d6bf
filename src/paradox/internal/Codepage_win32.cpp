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

// The one character `n` bytes make, U+FFFD when they are not exactly one
// character of the code page.
char32_t oneChar(unsigned cp, const char* bytes, int n) {
  wchar_t w[3];
  const int got = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, n, w, 3);
  if (got == 1 && (w[0] < 0xD800 || w[0] >= 0xE000)) return w[0];
  if (got == 2 && w[0] >= 0xD800 && w[0] < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000)
    return 0x10000 + ((char32_t(w[0]) - 0xD800) << 10) + (char32_t(w[1]) - 0xDC00);
  return 0xFFFD;
}

class WinEncoder final : public Encoder {
 public:
  explicit WinEncoder(unsigned cp) : cp_(cp) {}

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
    const int n = WideCharToMultiByte(cp_, WC_NO_BEST_FIT_CHARS, w.data(), wn, buf.data(), int(buf.size()), nullptr,
                                      &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.assign(buf.data(), size_t(n));
    return true;
  }

 private:
  unsigned cp_;
};

}  // namespace

bool singleByteTable(unsigned cp, std::array<char32_t, 256>& table) {
  CPINFO info;
  if (!GetCPInfo(cp, &info)) return false;
  for (unsigned b = 0; b < 256; ++b) {
    const char in = char(b);
    table[b] = oneChar(cp, &in, 1);
  }
  // IBM's 864 has the Arabic percent sign at 0x25, as iconv does; Windows
  // keeps the ASCII one there.
  if (cp == 864) table[0x25] = 0x066A;
  // A late addition to Windows' 1255 that iconv does not have.
  if (cp == 1255) table[0xCA] = 0xFFFD;
  return true;
}

bool sequenceChars(unsigned cp, const std::vector<std::string>& seqs, std::vector<char32_t>& chars) {
  CPINFO info;
  if (!GetCPInfo(cp, &info)) return false;
  chars.resize(seqs.size());
  for (size_t k = 0; k < seqs.size(); ++k) chars[k] = oneChar(cp, seqs[k].data(), int(seqs[k].size()));
  return true;
}

std::unique_ptr<const Encoder> multiByteEncoder(unsigned cp) { return std::make_unique<WinEncoder>(cp); }

}  // namespace px::cpsys
