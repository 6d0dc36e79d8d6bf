// Code pages through glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "paradox/internal/CodepageSystem.h"

namespace px::cpsys {

namespace {

// The result is a string literal, so callers may keep the pointer; null for a number outside the
// list makes them report failure.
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

// UTF-8 to a double-byte code page through one iconv handle.
class IconvEncoder final : public Encoder {
 public:
  explicit IconvEncoder(const char* name) : name_(name) {}

  bool encode(std::string_view s, std::string& out) const override {
    // A handle carries conversion state between calls, so one thread at a time may use it, even
    // though the method is const.
    std::lock_guard<std::mutex> g(m_);
    // Opened at the first use. A failed open leaves iconv_t(-1), which is not null, so later calls
    // fail at once without trying again.
    if (!enc_) enc_ = iconv_open(name_, "UTF-8");
    out.clear();
    if (enc_ == iconv_t(-1)) return false;
    // Drops whatever state an earlier call that failed midway left in the handle.
    iconv(enc_, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a writable input pointer; it never writes through it.
    std::string in(s);
    char* ip = in.data();
    size_t il = s.size();
    // A double-byte code page needs at most 2 bytes for a character, and each character takes at
    // least one byte of UTF-8.
    std::string buf(s.size() * 2 + 16, '\0');
    char* op = buf.data();
    size_t ol = buf.size();
    // On failure out stays empty, as cleared above, even if some characters were already converted
    // into buf.
    if (iconv(enc_, &ip, &il, &op, &ol) == size_t(-1)) return false;
    // Null input makes iconv write out what it still holds back, after the bytes already at op.
    if (iconv(enc_, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
    out.assign(buf.data(), op - buf.data());
    return true;
  }

  ~IconvEncoder() override {
    // Null means encode was never called, -1 that the open failed; neither may be closed.
    if (enc_ && enc_ != iconv_t(-1)) iconv_close(enc_);
  }

 private:
  const char* name_;
  mutable std::mutex m_;
  mutable iconv_t enc_ = nullptr;
};

}  // namespace

bool singleByteTable(unsigned cp, std::array<char32_t, 256>& table) {
  const char* name = iconvName(cp);
  // The explicit byte order keeps iconv from putting a byte order mark before the character.
  iconv_t cd = name ? iconv_open("UTF-32LE", name) : iconv_t(-1);
  if (cd == iconv_t(-1)) return false;
  for (unsigned b = 0; b < 256; ++b) {
    char in[1] = {char(b)};
    char32_t outc = 0;
    char* ip = in;
    size_t il = 1;
    char* op = reinterpret_cast<char*>(&outc);
    size_t ol = sizeof outc;
    // Each byte starts from a clean state, so a rejected one cannot affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The flush matters for 1255: glibc holds a Hebrew letter back in case a
    // combining mark follows.
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
    // ol reaches 0 only when the 4 bytes of one character were written; a byte giving nothing
    // leaves 4 and becomes U+FFFD.
    table[b] = ok && ol == 0 ? outc : 0xFFFD;
  }
  iconv_close(cd);
  return true;
}

bool sequenceChars(unsigned cp, const std::vector<std::string>& seqs, std::vector<char32_t>& chars) {
  const char* name = iconvName(cp);
  iconv_t cd = name ? iconv_open("UTF-32LE", name) : iconv_t(-1);
  if (cd == iconv_t(-1)) return false;
  chars.assign(seqs.size(), 0xFFFD);
  std::string in;
  for (size_t k = 0; k < seqs.size(); ++k) {
    in = seqs[k];
    // Room for two characters, so that a sequence making two can be told from one making a single
    // character.
    char32_t outc[2] = {0, 0};
    char* ip = in.data();
    size_t il = in.size();
    char* op = reinterpret_cast<char*>(outc);
    size_t ol = sizeof outc;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // glibc's UHC takes both bytes of 0xA2 0xE8 and still reports an error:
    // only a clean conversion of every byte counts.
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 &&
                    iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
    // One character leaves 4 of the 8 bytes free; none leaves 8 and two leave 0, and both keep the
    // U+FFFD set above.
    if (ok && ol == sizeof outc - sizeof(char32_t)) chars[k] = outc[0];
  }
  iconv_close(cd);
  return true;
}

std::unique_ptr<const Encoder> multiByteEncoder(unsigned cp) {
  const char* name = iconvName(cp);
  // Only an unlisted number gives null; a name that iconv cannot open shows later, as encode
  // returning false.
  if (!name) return nullptr;
  return std::make_unique<IconvEncoder>(name);
}

}  // namespace px::cpsys
