#include "platform/paradox/Codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace px {

namespace {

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

// One UTF-8 sequence at s[i]: its code point and length, or 0 when it is
// not a well-formed sequence.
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

const char* iconvName(unsigned cp) {
  switch (cp) {
    case 437: return "CP437";
    case 737: return "CP737";
    case 775: return "CP775";
    case 850: return "CP850";
    case 852: return "CP852";
    case 855: return "CP855";
    case 857: return "CP857";
    case 860: return "CP860";
    case 861: return "CP861";
    case 862: return "CP862";
    case 863: return "CP863";
    case 864: return "CP864";
    case 865: return "CP865";
    case 866: return "CP866";
    case 869: return "CP869";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    default: return nullptr;
  }
}

bool isMultiByte(unsigned cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

// Single-byte code pages: one table each way, built once from iconv.
class SingleByte final : public Codepage {
 public:
  SingleByte(unsigned cp, const char* name) {
    number_ = cp;
    singleByte_ = true;
    iconv_t cd = iconv_open("UTF-32LE", name);
    for (unsigned b = 0; b < 256; ++b) {
      char32_t c = 0xFFFD;
      if (b < 0x80 && cp != 864) {
        c = b;
      } else if (cd != iconv_t(-1)) {
        char in[1] = {char(b)};
        char32_t outc = 0;
        char* ip = in;
        size_t il = 1;
        char* op = reinterpret_cast<char*>(&outc);
        size_t ol = sizeof outc;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 0) c = outc;
      } else if (b < 0x80) {
        c = b;
      }
      if (c != 0xFFFD && !fromUni_.count(c)) fromUni_[c] = char(b);
      // Single-byte code pages stay in the basic plane: at most 3 UTF-8 bytes.
      std::string u;
      appendUtf8(u, c);
      seq_[b].n = uint8_t(u.size());
      std::copy(u.begin(), u.end(), seq_[b].c);
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
  }

  std::string decode(std::string_view bytes) const override {
    std::string out;
    decodeInto(bytes, out);
    return out;
  }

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
    size_t lead = 0;
    if (number_ != 864)
      while (lead < bytes.size() && static_cast<unsigned char>(bytes[lead]) < 0x80) ++lead;
    std::memcpy(o, bytes.data(), lead);
    o += lead;
    for (unsigned char b : bytes.substr(lead)) {
      if (b < 0x80 && number_ != 864) {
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
    out.clear();
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
      char32_t c;
      const int n = nextUtf8(s, i, c);
      if (n == 0) return false;
      i += size_t(n);
      if (c < 0x80 && number_ != 864) { out += char(c); continue; }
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
  std::unordered_map<char32_t, char> fromUni_;
};

// Double-byte code pages go through iconv, one character at a time where it
// stumbles, so that a bad byte costs one U+FFFD and no more.
class MultiByte final : public Codepage {
 public:
  MultiByte(unsigned cp, const char* name) : name_(name) {
    number_ = cp;
    singleByte_ = false;
  }

  std::string decode(std::string_view bytes) const override {
    std::lock_guard<std::mutex> g(m_);
    if (!dec_) dec_ = iconv_open("UTF-8", name_);
    std::string out;
    if (dec_ == iconv_t(-1)) {
      for (unsigned char b : bytes) {
        if (b < 0x80) out += char(b);
        else appendUtf8(out, 0xFFFD);
      }
      return out;
    }
    iconv(dec_, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a writable input pointer; it never writes through it.
    std::string in(bytes);
    char* ip = in.data();
    size_t il = bytes.size();
    std::string buf(bytes.size() * 4 + 16, '\0');
    while (il > 0) {
      char* op = buf.data();
      size_t ol = buf.size();
      size_t r = iconv(dec_, &ip, &il, &op, &ol);
      out.append(buf.data(), op - buf.data());
      if (r == size_t(-1)) {
        if (errno == E2BIG) continue;
        appendUtf8(out, 0xFFFD);
        ++ip;
        --il;
        iconv(dec_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

  bool encode(std::string_view s, std::string& out) const override {
    std::lock_guard<std::mutex> g(m_);
    if (!enc_) enc_ = iconv_open(name_, "UTF-8");
    out.clear();
    if (enc_ == iconv_t(-1)) return false;
    iconv(enc_, nullptr, nullptr, nullptr, nullptr);
    std::string in(s);
    char* ip = in.data();
    size_t il = s.size();
    std::string buf(s.size() * 2 + 16, '\0');
    char* op = buf.data();
    size_t ol = buf.size();
    if (iconv(enc_, &ip, &il, &op, &ol) == size_t(-1)) return false;
    if (iconv(enc_, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
    out.assign(buf.data(), op - buf.data());
    return true;
  }

  ~MultiByte() override {
    if (dec_ && dec_ != iconv_t(-1)) iconv_close(dec_);
    if (enc_ && enc_ != iconv_t(-1)) iconv_close(enc_);
  }

 private:
  const char* name_;
  mutable std::mutex m_;
  mutable iconv_t dec_ = nullptr;
  mutable iconv_t enc_ = nullptr;
};

}  // namespace

std::shared_ptr<const Codepage> Codepage::get(unsigned number) {
  static std::mutex m;
  static std::map<unsigned, std::shared_ptr<const Codepage>> cache;
  const char* name = iconvName(number);
  if (!name) {
    number = 437;
    name = "CP437";
  }
  std::lock_guard<std::mutex> g(m);
  auto& slot = cache[number];
  if (!slot) {
    if (isMultiByte(number)) slot = std::make_shared<MultiByte>(number, name);
    else slot = std::make_shared<SingleByte>(number, name);
  }
  return slot;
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
