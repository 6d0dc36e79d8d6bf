// Conversion between a table's code page and UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace px {

class Codepage {
 public:
  // Code page numbers as a table header names them (437, 850, 1252, 936...).
  // Unknown numbers fall back to 437, as tables without a code page read.
  static std::shared_ptr<const Codepage> get(unsigned number);
  virtual ~Codepage() = default;

  unsigned number() const { return number_; }
  bool singleByte() const { return singleByte_; }
  // Text made only of bytes below 0x80 is that ASCII text (every code page
  // but 864): such text passes through as it is.
  bool asciiSame() const { return asciiSame_; }
  // Bytes of this code page to UTF-8, the same on every system; a byte that
  // starts no valid character becomes U+FFFD and decoding goes on at the next
  // byte (a lead byte's next byte is read again on its own).
  virtual std::string decode(std::string_view bytes) const = 0;
  // As decode, into `out` (its storage reused).
  virtual void decodeInto(std::string_view bytes, std::string& out) const { out = decode(bytes); }
  // UTF-8 to this code page; false when some character cannot be held (or
  // the input is not valid UTF-8).
  virtual bool encode(std::string_view utf8, std::string& out) const = 0;
  // A single-byte code page's characters by byte (all in the basic plane),
  // for callers that want UTF-16 without passing through UTF-8; null for the
  // others.
  virtual const char16_t* utf16Table() const { return nullptr; }
  // A single-byte code page's bytes that decoding and encoding again give
  // back as they are (a text of them is copied between two tables of this
  // code page as its bytes); null for the others.
  virtual const bool* keptBytes() const { return nullptr; }

 protected:
  unsigned number_ = 437;
  bool singleByte_ = true;
  bool asciiSame_ = false;
};

// Appends code point `c` to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);
// True when `s` is valid UTF-8.
bool validUtf8(std::string_view s);
// Length of the run of bytes below 0x80 that `p` starts with.
size_t asciiRun(const char* p, size_t n);

}  // namespace px
