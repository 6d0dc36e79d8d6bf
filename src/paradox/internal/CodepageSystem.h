// What the system's converter (Codepage_iconv.cpp, Codepage_win32.cpp) gives
// the code pages of Codepage.cpp, and the UTF-8 helpers they share.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "paradox/Codepage.h"

namespace px::cpsys {

using px::appendUtf8;
// One UTF-8 sequence at s[i]: its code point and length, or 0 when it is not
// a well-formed sequence.
int nextUtf8(std::string_view s, size_t i, char32_t& c);

// The character of every byte of a single-byte code page, U+FFFD for a byte
// that is no character of it; false when the system lacks the code page.
bool singleByteTable(unsigned cp, std::array<char32_t, 256>& table);
// A converter of a double-byte code page (932, 936, 949, 950). A byte that
// starts no valid character decodes to one U+FFFD.
std::shared_ptr<const Codepage> multiByte(unsigned cp);

}  // namespace px::cpsys
