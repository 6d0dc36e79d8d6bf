// What the system's converter (Codepage_iconv.cpp, Codepage_win32.cpp) gives
// the code pages of Codepage.cpp, and the UTF-8 helpers they share.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paradox/Codepage.h"

namespace px::cpsys {

using px::appendUtf8;
// One UTF-8 sequence at s[i]: its code point and length, or 0 when it is not
// a well-formed sequence.
int nextUtf8(std::string_view s, size_t i, char32_t& c);

// The character of every byte of a single-byte code page, U+FFFD for a byte
// that is no character of it; false when the system lacks the code page.
bool singleByteTable(unsigned cp, std::array<char32_t, 256>& table);

// The one character the system's converter makes of each byte sequence in
// `seqs`, U+FFFD where it makes none, more than one, or leaves bytes over;
// false when the system lacks the code page. Which sequences are asked, and
// what counts as a character, the caller decides.
bool sequenceChars(unsigned cp, const std::vector<std::string>& seqs, std::vector<char32_t>& chars);

// UTF-8 to a double-byte code page (932, 936, 949, 950) through the system.
class Encoder {
 public:
  virtual ~Encoder() = default;
  // False when some character cannot be held (or the input is not valid UTF-8).
  virtual bool encode(std::string_view utf8, std::string& out) const = 0;
};
std::unique_ptr<const Encoder> multiByteEncoder(unsigned cp);

}  // namespace px::cpsys
