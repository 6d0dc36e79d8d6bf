#include "platform/paradox/PxTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/paradox/Codepage.h"
#include "platform/paradox/PxFile.h"

namespace px {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Header layout (offsets into the .DB header).
namespace hdr {
constexpr size_t RecordSize = 0x00, HeaderSize = 0x02, FileType = 0x04, MaxTableSize = 0x05, NumRecords = 0x06,
                 NextBlock = 0x0A, FileBlocks = 0x0C, FirstBlock = 0x0E, LastBlock = 0x10, NumFields = 0x21,
                 KeyFields = 0x23, Encryption1 = 0x25, SortOrder = 0x29, TableNamePtrPtr = 0x30, FieldInfoPtr = 0x34,
                 FileVersion = 0x39, MaxBlocks = 0x3A, AutoInc = 0x49, DataHeader = 0x58, Encryption2 = 0x5C,
                 UpdateTime = 0x60, HiFieldId = 0x64, SometimesNumFields = 0x68, CodePage = 0x6A;
constexpr size_t FieldInfo3 = 0x58, FieldInfo4 = 0x78;
}  // namespace hdr

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

bool allZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

uint64_t be64(const uint8_t* p) {
  uint64_t u;
  std::memcpy(&u, p, 8);
  return __builtin_bswap64(u);
}
uint32_t be32(const uint8_t* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  return __builtin_bswap32(u);
}
// The stored bits of a Number/Money field to the double (0 bits: blank).
double doubleFromBits(uint64_t u) {
  if (u & 0x8000000000000000ull) u &= ~0x8000000000000000ull;
  else u = ~u;
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// Integers: big-endian with the sign bit inverted.
int64_t decodeInt(const uint8_t* p, int n) {
  uint64_t u = 0;
  for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
  u ^= uint64_t(1) << (8 * n - 1);
  // sign-extend
  const int shift = 64 - 8 * n;
  return int64_t(u << shift) >> shift;
}
void encodeInt(uint8_t* p, int n, int64_t v) {
  uint64_t u = uint64_t(v) ^ (uint64_t(1) << (8 * n - 1));
  for (int i = n - 1; i >= 0; --i) {
    p[i] = uint8_t(u);
    u >>= 8;
  }
}
// Doubles: positive with the sign bit inverted, negative with every bit inverted.
double decodeDouble(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = (u << 8) | p[i];
  if (u & 0x8000000000000000ull) u &= ~0x8000000000000000ull;
  else u = ~u;
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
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

std::string fileText(const fs::path& p) { return p.string(); }

[[noreturn]] void fail(ErrorKind k, const fs::path& file, const std::string& what) {
  throw EngineError(k, "Tabela " + fileText(file) + ": " + what);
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

// Width the type must have, or 0 when the size byte decides.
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

// Days from civil (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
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

std::string bcdText(const uint8_t* p, int decimals) {
  const bool positive = p[0] & 0x80;
  int digits[32];
  bool stop = false;
  for (int i = 0; i < 32; ++i) {
    int nib = (p[1 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
    if (!positive) nib = 15 - nib;
    if (stop || nib > 9) {
      stop = true;
      nib = 0;
    }
    digits[i] = nib;
  }
  if (decimals > 32) decimals = 32;
  const int intDigits = 32 - decimals;
  std::string ip;
  for (int i = 0; i < intDigits; ++i)
    if (!ip.empty() || digits[i]) ip += char('0' + digits[i]);
  if (ip.empty()) ip = "0";
  std::string fp;
  for (int i = intDigits; i < 32; ++i) fp += char('0' + digits[i]);
  bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
  std::string out = (!positive && !zero) ? "-" : "";
  out += ip;
  if (decimals > 0) out += "." + fp;
  return out;
}

// Parses decimal text into the 17 BCD bytes; false when it does not fit.
bool encodeBcd(uint8_t* p, int decimals, const std::string& text) {
  std::string t = text;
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
  while (int(fp.size()) > decimals) {
    if (fp.back() != '0') return false;  // would lose digits
    fp.pop_back();
  }
  while (int(fp.size()) < decimals) fp += '0';
  ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
  if (int(ip.size()) > 32 - decimals) return false;
  std::string all = std::string(32 - decimals - ip.size(), '0') + ip + fp;
  bool zero = all.find_first_not_of('0') == std::string::npos;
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

}  // namespace

// ---------------------------------------------------------------------------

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

int64_t paradoxDayFromCivil(int year, unsigned month, unsigned day) {
  return daysFromCivil(year, month, day) - kUnixDayOfParadoxDay1 + 1;
}

void civilFromParadoxDay(int64_t day, int& year, unsigned& month, unsigned& day_) {
  int64_t y;
  civilFromDays(day - 1 + kUnixDayOfParadoxDay1, y, month, day_);
  year = int(y);
}

// ---------------------------------------------------------------------------

struct BlockRef {
  uint32_t number;    // 1-based block number
  uint32_t firstRec;  // number of the block's first record
  uint32_t count;     // records in the block
};

struct PxTable::Impl {
  fs::path path;
  OpenMode mode = OpenMode::ReadOnly;
  File file;
  TableInfo info;
  std::vector<int> offsets;  // of each field inside a record
  std::vector<FieldType> types;
  std::shared_ptr<const Codepage> cp;
  std::vector<uint8_t> headerBytes;  // the header as last read or written (first 0x78 bytes)
  uint64_t fileSize = 0;

  std::vector<BlockRef> blocks;
  uint32_t records = 0;

  // Blocks spanFirst..spanLast (indexes into blocks) are in blockBuf.
  static constexpr size_t kSpanBlocks = 256;
  mutable std::vector<uint8_t> blockBuf;
  mutable int64_t spanFirst = -1, spanLast = -1;
  // The block of the last record read, for the common next-record step.
  mutable uint32_t curFirst = 0, curCount = 0;
  mutable const uint8_t* curBase = nullptr;
  void dropCache() const {
    spanFirst = spanLast = -1;
    curCount = 0;
  }
  mutable size_t hint = 0;

  // Blob file, opened on first use.
  mutable std::unique_ptr<File> mb;
  mutable bool mbTried = false;

  std::function<void()> writeHook;

  uint64_t blockOffset(uint32_t number) const {
    return uint64_t(info.headerSize) + uint64_t(number - 1) * info.blockSize;
  }

  [[noreturn]] void corrupt(const std::string& what) const { fail(ErrorKind::Corrupt, path, what); }

  void readHeader();
  void walkChain();
  const uint8_t* record(uint32_t rec) const;
  std::string blobBytes(const uint8_t* field, int width, const FieldDef& f) const;
  void encodeRecord(const std::vector<Value>& values, std::vector<uint8_t>& out, int32_t* autoIncUsed) const;
  void writeAt(uint64_t off, const void* data, size_t n);
  bool headerChanged();
  void writeCounts(int32_t autoInc);
  void requireWritable() const;
  // Under the exclusive lock: take in another writer's changes and make sure
  // the chain is known (walked here, never through a shared lock).
  void catchUp() {
    if (headerChanged()) {
      readHeader();
      requireWritable();
      walkChain();
    }
    if (!walked) walkChain();
  }

  // Decoding from a record's bytes.
  bool isBlankAt(const uint8_t* r, int field) const;
  Value valueAt(const uint8_t* r, int field) const;
  void textAt(const uint8_t* r, int field, std::string& out) const;
  double numberAt(const uint8_t* r, int field) const;
  int64_t integerAt(const uint8_t* r, int field) const;
  int64_t dateAt(const uint8_t* r, int field) const;

  // The chain is walked on first need; a full scan walks and reads in one pass.
  mutable bool walked = false;
  void ensureWalked() const {
    if (!walked) {
      File::Lock lock(file, false);
      const_cast<Impl*>(this)->walkChain();
    }
  }
  using BlockFn = std::function<void(uint32_t, uint32_t, const uint8_t*)>;
  void scanUnwalked(const BlockFn& fn) const;
  // The chain from the header's first block; with fn, each block's records
  // are handed to it as they are read. `count` gets the number of records.
  std::vector<BlockRef> walk(const BlockFn* fn, uint32_t& count) const;
  bool readShared(uint64_t off, void* buf, size_t n) const;
};

void PxTable::Impl::readHeader() {
  fileSize = file.size();
  if (fileSize < hdr::FieldInfo3 + 2) corrupt("o arquivo é pequeno demais para uma tabela (cabeçalho incompleto)");
  std::vector<uint8_t> first(std::min<uint64_t>(fileSize, 0x78));
  file.readAt(0, first.data(), first.size());
  const uint16_t recordSize = le16(&first[hdr::RecordSize]);
  const uint16_t headerSize = le16(&first[hdr::HeaderSize]);
  const uint8_t fileType = first[hdr::FileType];
  const uint8_t maxTable = first[hdr::MaxTableSize];
  const uint8_t version = first[hdr::FileVersion];
  if (fileType != 0 && fileType != 2) corrupt("o arquivo não é uma tabela de dados (tipo " + std::to_string(fileType) + ")");
  if (recordSize == 0) corrupt("cabeçalho inválido: tamanho de registro zero");
  if (headerSize < hdr::FieldInfo3 + 2 || headerSize > fileSize)
    corrupt("cabeçalho inválido: tamanho do cabeçalho " + std::to_string(headerSize) + " não confere com o arquivo");
  if (maxTable < 1 || maxTable > 32) corrupt("cabeçalho inválido: tamanho de bloco " + std::to_string(maxTable));
  const uint32_t blockSize = uint32_t(maxTable) * 1024;
  if (uint32_t(recordSize) + 6 > blockSize) corrupt("cabeçalho inválido: o registro não cabe num bloco");
  const bool v4 = version >= 5;
  if (version < 3 || version > 0x0C) {
    // Unknown versions are read as the newest layout the byte suggests.
    if (version < 3) corrupt("versão de arquivo desconhecida (" + std::to_string(version) + ")");
  }
  std::vector<uint8_t> h(headerSize);
  file.readAt(0, h.data(), headerSize);

  TableInfo ti;
  ti.fileVersion = version;
  ti.fileType = fileType;
  ti.recordSize = recordSize;
  ti.headerSize = headerSize;
  ti.blockSize = blockSize;
  ti.headerRecordCount = le32(&h[hdr::NumRecords]);
  ti.fileBlocks = le16(&h[hdr::FileBlocks]);
  ti.firstBlock = le16(&h[hdr::FirstBlock]);
  ti.lastBlock = le16(&h[hdr::LastBlock]);
  const uint16_t numFields = le16(&h[hdr::NumFields]);
  ti.keyFieldCount = le16(&h[hdr::KeyFields]);
  if (fileType == 2) ti.keyFieldCount = 0;
  ti.autoIncrement = int32_t(le32(&h[hdr::AutoInc]));
  const uint32_t enc1 = le32(&h[hdr::Encryption1]);
  uint32_t enc2 = 0;
  if (v4) {
    if (headerSize < hdr::FieldInfo4) corrupt("cabeçalho inválido: curto demais para a versão do arquivo");
    enc2 = le32(&h[hdr::Encryption2]);
    const uint16_t cpn = le16(&h[hdr::CodePage]);
    ti.codePage = cpn == 0 ? 437 : cpn;
  } else {
    ti.codePage = 437;
  }
  ti.encrypted = v4 ? enc2 != 0 : (enc1 != 0 && enc1 != 0xFF00FF00u);
  if (ti.encrypted)
    fail(ErrorKind::Password, path, "a tabela é protegida por senha e não pode ser aberta");
  if (numFields == 0 || numFields > 1024) corrupt("cabeçalho inválido: número de campos " + std::to_string(numFields));
  if (ti.keyFieldCount > numFields) corrupt("cabeçalho inválido: a chave tem mais campos que a tabela");

  size_t pos = v4 ? hdr::FieldInfo4 : hdr::FieldInfo3;
  auto need = [&](size_t n) {
    if (pos + n > h.size()) corrupt("cabeçalho inválido: a lista de campos passa do fim do cabeçalho");
  };
  need(size_t(numFields) * 2);
  int total = 0;
  ti.fields.resize(numFields);
  for (int i = 0; i < numFields; ++i) {
    const uint8_t t = h[pos + 2 * i];
    const uint8_t s = h[pos + 2 * i + 1];
    if (!knownType(t))
      fail(ErrorKind::NotSupported, path, "tipo de campo desconhecido (0x" + [&] {
        char b[8];
        std::snprintf(b, sizeof b, "%02X", t);
        return std::string(b);
      }() + ") no campo " + std::to_string(i + 1));
    ti.fields[i].type = FieldType(t);
    ti.fields[i].size = s;
    const int w = fieldWidth(ti.fields[i]);
    const int fw = fixedWidth(ti.fields[i].type);
    if (w <= 0 || (fw && t != 0x17 && s != fw) || (isBlob(ti.fields[i].type) && w < 10) ||
        (t == 0x17 && s > 32))
      corrupt("cabeçalho inválido: tamanho " + std::to_string(s) + " impossível para o campo " + std::to_string(i + 1));
    total += w;
  }
  if (total != recordSize)
    corrupt("cabeçalho inválido: os campos somam " + std::to_string(total) + " bytes e o registro tem " +
            std::to_string(recordSize));
  pos += size_t(numFields) * 2;
  // Table name pointer and one pointer per field name.
  need(4 + size_t(numFields) * 4);
  pos += 4 + size_t(numFields) * 4;
  const size_t nameLen = version >= 0x0C ? 261 : 79;
  need(nameLen);
  cp = Codepage::get(ti.codePage);
  {
    const uint8_t* p = &h[pos];
    size_t n = 0;
    while (n < nameLen && p[n]) ++n;
    ti.tableName = cp->decode(std::string_view(reinterpret_cast<const char*>(p), n));
  }
  pos += nameLen;
  for (int i = 0; i < numFields; ++i) {
    size_t n = 0;
    while (pos + n < h.size() && h[pos + n]) ++n;
    if (pos + n >= h.size()) corrupt("cabeçalho inválido: nomes de campos incompletos");
    ti.fields[i].name = cp->decode(std::string_view(reinterpret_cast<const char*>(&h[pos]), n));
    pos += n + 1;
  }
  info = std::move(ti);
  offsets.assign(numFields, 0);
  types.assign(numFields, FieldType::Alpha);
  int off = 0;
  for (int i = 0; i < numFields; ++i) {
    types[i] = info.fields[i].type;
    offsets[i] = off;
    off += fieldWidth(info.fields[i]);
  }
  headerBytes.assign(h.begin(), h.begin() + std::min<size_t>(h.size(), 0x78));
  dropCache();
}

void PxTable::Impl::walkChain() {
  walked = false;
  dropCache();
  hint = 0;
  uint32_t count = 0;
  blocks = walk(nullptr, count);
  records = count;
  walked = true;
}

std::vector<BlockRef> PxTable::Impl::walk(const BlockFn* fn, uint32_t& count) const {
  if (fileSize < info.headerSize) corrupt("arquivo truncado");
  const uint64_t available = (fileSize - info.headerSize) / info.blockSize;
  const uint32_t maxBlock = uint32_t(std::min<uint64_t>(available, 0xFFFF));
  std::vector<uint8_t> seen(size_t(maxBlock) + 1, 0);
  std::vector<BlockRef> found;
  count = 0;
  // Blocks are read through a window of the file, so that a long chain costs
  // a few large reads rather than one small read per block. Only a walk that
  // hands out records needs each block whole; one that counts needs headers.
  constexpr uint64_t kWindow = 1 << 20;
  const uint64_t need = fn ? info.blockSize : 6;
  std::vector<uint8_t> window;
  uint64_t winStart = 0, winLen = 0;
  const uint32_t rs = info.recordSize;
  for (uint32_t b = info.firstBlock; b != 0;) {
    if (b > maxBlock)
      corrupt("cadeia de blocos quebrada: o bloco " + std::to_string(b) + " passa do fim do arquivo (truncado?)");
    if (seen[b]) corrupt("cadeia de blocos em laço no bloco " + std::to_string(b));
    seen[b] = 1;
    const uint64_t at = blockOffset(b);
    if (at < winStart || at + need > winStart + winLen) {
      // A chain in file order gets the large window; a jump reads one block.
      const bool inOrder = !found.empty() && b == found.back().number + 1;
      winStart = at;
      winLen = std::min<uint64_t>(inOrder ? std::max<uint64_t>(kWindow, need) : need, fileSize - at);
      window.resize(winLen);
      // Counting runs under the caller's lock; a scan locks read by read.
      if (!(fn ? readShared(winStart, window.data(), winLen) : file.readAtMost(winStart, window.data(), winLen)))
        corrupt("o arquivo termina antes do esperado (truncado)");
    }
    const uint8_t* bh = window.data() + (at - winStart);
    const int16_t add = int16_t(le16(bh + 4));
    const uint32_t n = add < 0 ? 0 : uint32_t(add) / rs + 1;
    if (6 + uint64_t(n) * rs > info.blockSize || (fn && at + 6 + uint64_t(n) * rs > winStart + winLen))
      corrupt("bloco " + std::to_string(b) + " inválido: diz ter mais registros do que cabem nele");
    found.push_back({b, count, n});
    if (fn && n) (*fn)(count, n, bh + 6);
    count += n;
    b = le16(bh);
  }
  return found;
}

bool PxTable::Impl::readShared(uint64_t off, void* buf, size_t n) const {
  // Under the shared lock a writer's record is either wholly there or not.
  // Keyed tables are never written by this engine, so no writer of ours can
  // be inside one: they are read without the lock.
  if (info.keyed()) return file.readAtMost(off, buf, n);
  File::Lock lock(file, false);
  return file.readAtMost(off, buf, n);
}

const uint8_t* PxTable::Impl::record(uint32_t rec) const {
  if (rec - curFirst < curCount) return curBase + size_t(rec - curFirst) * info.recordSize;
  ensureWalked();
  if (rec >= records) fail(ErrorKind::InvalidArgument, path, "registro " + std::to_string(rec) + " não existe");
  size_t bi = hint;
  if (bi >= blocks.size() || rec < blocks[bi].firstRec || rec >= blocks[bi].firstRec + blocks[bi].count) {
    if (bi + 1 < blocks.size() && rec >= blocks[bi + 1].firstRec && rec < blocks[bi + 1].firstRec + blocks[bi + 1].count) {
      ++bi;
    } else {
      auto it = std::upper_bound(blocks.begin(), blocks.end(), rec,
                                 [](uint32_t r, const BlockRef& b) { return r < b.firstRec; });
      bi = size_t(it - blocks.begin()) - 1;
      // Blocks with no records share firstRec with their successor.
      while (blocks[bi].count == 0 || rec >= blocks[bi].firstRec + blocks[bi].count) ++bi;
    }
  }
  hint = bi;
  const BlockRef& b = blocks[bi];
  if (int64_t(bi) < spanFirst || int64_t(bi) > spanLast) {
    // Read ahead over the blocks that follow in the chain and lie next to
    // each other in the file: a scan costs a few large reads, not one per block.
    // Only a scan that goes on from the previous span (or starts at the
    // first block) reads ahead; a lookup far away reads its one block.
    const bool scanning = bi == 0 || int64_t(bi) == spanLast + 1;
    size_t last = bi;
    while (scanning && last + 1 < blocks.size() && last + 1 - bi < kSpanBlocks &&
           blocks[last + 1].number == blocks[last].number + 1)
      ++last;
    const size_t bytes = size_t(blocks[last].number - b.number) * info.blockSize + 6 +
                         size_t(blocks[last].count) * info.recordSize;
    if (blockBuf.size() < bytes) blockBuf.resize(bytes);
    if (!readShared(blockOffset(b.number), blockBuf.data(), bytes)) {
      dropCache();
      fail(ErrorKind::Corrupt, path, "a tabela foi alterada por outro programa durante a leitura; abra-a de novo");
    }
    spanFirst = int64_t(bi);
    spanLast = int64_t(last);
  }
  curFirst = b.firstRec;
  curCount = b.count;
  curBase = blockBuf.data() + size_t(b.number - blocks[spanFirst].number) * info.blockSize + 6;
  return curBase + size_t(rec - b.firstRec) * info.recordSize;
}

std::string PxTable::Impl::blobBytes(const uint8_t* p, int width, const FieldDef& f) const {
  const uint8_t* tail = p + width - 10;
  const uint32_t offset = le32(tail);
  const uint32_t length = le32(tail + 4);
  if (length == 0) return {};
  if (offset == 0) {
    if (length > uint32_t(width - 10))
      fail(ErrorKind::Corrupt, path, "campo " + f.name + ": o conteúdo diz ser maior que o espaço no registro");
    return std::string(reinterpret_cast<const char*>(p), length);
  }
  if (!mbTried) {
    mbTried = true;
    fs::path mbPath = path;
    mbPath.replace_extension(".MB");
    auto found = findCaseInsensitive(mbPath);
    if (found) {
      try {
        mb = std::make_unique<File>(File::openRead(*found));
      } catch (const EngineError&) {
        mb.reset();
      }
    }
  }
  if (!mb) fail(ErrorKind::NotFound, path, "campo " + f.name + ": o arquivo de memorandos (.MB) não existe");
  const uint64_t mbSize = mb->size();
  const uint32_t blockStart = offset & 0xFFFFFF00u;
  const unsigned index = offset & 0xFF;
  auto bad = [&](const char* why) -> std::string {
    fail(ErrorKind::Corrupt, path, "campo " + f.name + ": memorando inválido (" + why + ")");
  };
  if (length > mbSize) bad("tamanho maior que o arquivo .MB");
  if (index == 0xFF) {
    uint8_t bh[9];
    if (uint64_t(blockStart) + 9 > mbSize) bad("bloco fora do arquivo");
    mb->readAt(blockStart, bh, 9);
    if (bh[0] != 2) bad("bloco de tipo inesperado");
    if (uint64_t(blockStart) + 9 + length > mbSize) bad("dados passam do fim do arquivo");
    std::string out(length, '\0');
    mb->readAt(blockStart + 9, out.data(), length);
    return out;
  }
  uint8_t bh[12 + 5 * 256];
  if (uint64_t(blockStart) + 12 + 5 * (index + 1) > mbSize) bad("bloco fora do arquivo");
  mb->readAt(blockStart, bh, 12 + 5 * (index + 1));
  if (bh[0] != 3) bad("bloco de tipo inesperado");
  const uint8_t* e = bh + 12 + 5 * index;
  const uint32_t dataOff = uint32_t(e[0]) * 16;
  const uint32_t chunks = e[1];
  const uint32_t rem = e[4];
  const uint32_t len = chunks == 0 ? 0 : (chunks - 1) * 16 + (rem ? rem : 16);
  (void)len;
  if (uint64_t(blockStart) + dataOff + length > mbSize) bad("dados passam do fim do arquivo");
  std::string out(length, '\0');
  mb->readAt(uint64_t(blockStart) + dataOff, out.data(), length);
  return out;
}

void PxTable::Impl::writeAt(uint64_t off, const void* data, size_t n) {
  if (writeHook) writeHook();
  file.writeAt(off, data, n);
}

void PxTable::Impl::encodeRecord(const std::vector<Value>& values, std::vector<uint8_t>& out, int32_t* autoInc) const {
  if (values.size() != info.fields.size())
    fail(ErrorKind::InvalidArgument, path,
         "o registro tem " + std::to_string(values.size()) + " valores e a tabela " + std::to_string(info.fields.size()) +
             " campos");
  out.assign(info.recordSize, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const FieldDef& f = info.fields[i];
    const Value& v = values[i];
    uint8_t* p = out.data() + offsets[i];
    const int w = fieldWidth(f);
    auto bad = [&](const std::string& why) {
      fail(ErrorKind::InvalidArgument, path, "campo " + f.name + ": " + why);
    };
    auto asDouble = [&]() -> double {
      switch (v.kind) {
        case Value::Kind::Double: return v.d;
        case Value::Kind::Int: return double(v.i);
        case Value::Kind::Bcd: case Value::Kind::Text: {
          char* end = nullptr;
          std::string t = v.s;
          std::replace(t.begin(), t.end(), ',', '.');
          double d = std::strtod(t.c_str(), &end);
          if (t.empty() || *end) bad("\"" + v.s + "\" não é um número");
          return d;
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
        if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi)) bad("valor fora do alcance do campo");
        x = int64_t(d);
      }
      if (x < lo || x > hi) bad("valor " + std::to_string(x) + " fora do alcance do campo");
      return x;
    };
    if (v.isNull()) {
      if (f.type == FieldType::AutoInc && autoInc) {
        ++*autoInc;
        encodeInt(p, 4, *autoInc);
      }
      continue;
    }
    switch (f.type) {
      case FieldType::Alpha: {
        if (v.kind != Value::Kind::Text) bad("valor de tipo incompatível");
        std::string enc;
        if (!cp->encode(v.s, enc)) bad("o texto \"" + v.s + "\" tem caracteres que a página de código " +
                                       std::to_string(info.codePage) + " não representa");
        if (enc.find('\0') != std::string::npos) bad("o texto contém o caractere nulo");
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
      case FieldType::Short: encodeInt(p, 2, asInt(-32767, 32767)); break;
      case FieldType::Long: encodeInt(p, 4, asInt(-2147483647LL, 2147483647LL)); break;
      case FieldType::AutoInc: {
        int64_t x = asInt(1, 2147483647LL);
        encodeInt(p, 4, x);
        if (autoInc && x > *autoInc) *autoInc = int32_t(x);
        break;
      }
      case FieldType::Time: {
        int64_t ms = asInt(0, 86399999);
        encodeInt(p, 4, ms);
        break;
      }
      case FieldType::Money: case FieldType::Number: case FieldType::Timestamp: {
        double d = v.kind == Value::Kind::Timestamp ? v.d : asDouble();
        if (!std::isfinite(d)) bad("número inválido");
        encodeDouble(p, d);
        if (allZero(p, 8)) p[0] = 0x80;  // cannot happen for finite doubles; kept for clarity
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
          if (!cp->encode(v.s, data)) bad("o texto tem caracteres que a página de código não representa");
        } else {
          data = v.s;
        }
        if (data.empty()) break;
        // Only what fits in the record's leader is written; the .MB file is never touched.
        if (int(data.size()) > w - 10) fail(ErrorKind::NotSupported, path, "campo " + f.name + ": conteúdo grande demais para gravar");
        std::memcpy(p, data.data(), data.size());
        put32(p + w - 10, 0);
        put32(p + w - 6, uint32_t(data.size()));
        put16(p + w - 2, 1);
        break;
      }
    }
  }
}

bool PxTable::Impl::headerChanged() {
  // Every append, emptying or restructuring changes the header's counters;
  // the header alone tells whether another writer was here.
  uint8_t now[0x78] = {};
  const size_t n = std::min<size_t>(headerBytes.size(), sizeof now);
  if (!file.readAtMost(0, now, n)) return true;
  return std::memcmp(now, headerBytes.data(), n) != 0;
}

void PxTable::Impl::writeCounts(int32_t autoInc) {
  // One write of the counters, in the header's first sector.
  uint8_t c[0x0C];
  put32(c + 0, records);
  const uint16_t nb = uint16_t(blocks.size());
  put16(c + 4, nb);
  put16(c + 6, uint16_t(fileSize > info.headerSize ? (fileSize - info.headerSize) / info.blockSize : 0));
  put16(c + 8, uint16_t(blocks.empty() ? 0 : blocks.front().number));
  put16(c + 10, uint16_t(blocks.empty() ? 0 : blocks.back().number));
  writeAt(hdr::NumRecords, c, sizeof c);
  std::memcpy(&headerBytes[hdr::NumRecords], c, sizeof c);
  info.headerRecordCount = records;
  info.fileBlocks = le16(c + 6);
  info.firstBlock = le16(c + 8);
  info.lastBlock = le16(c + 10);
  if (autoInc != info.autoIncrement) {
    uint8_t a[4];
    put32(a, uint32_t(autoInc));
    writeAt(hdr::AutoInc, a, 4);
    std::memcpy(&headerBytes[hdr::AutoInc], a, 4);
    info.autoIncrement = autoInc;
  }
}

// ---------------------------------------------------------------------------

PxTable::PxTable() : impl_(std::make_unique<Impl>()) {}
PxTable::~PxTable() = default;

std::unique_ptr<PxTable> PxTable::open(const fs::path& file, OpenMode mode) {
  std::unique_ptr<PxTable> t(new PxTable());
  Impl& d = *t->impl_;
  d.path = file;
  d.mode = mode;
  d.file = mode == OpenMode::ReadOnly ? File::openRead(file) : File::openReadWrite(file);
  File::Lock lock(d.file, false);
  d.readHeader();
  return t;
}

namespace {

std::vector<uint8_t> buildHeader(const fs::path& file, const std::vector<FieldDef>& fields, const CreateOptions& opt,
                                 const Codepage& cp, uint16_t& headerSize, uint16_t& recordSize) {
  if (fields.empty()) fail(ErrorKind::InvalidArgument, file, "uma tabela precisa de ao menos um campo");
  if (fields.size() > 255) fail(ErrorKind::InvalidArgument, file, "campos demais");
  if (opt.blockSize % 1024 || opt.blockSize < 1024 || opt.blockSize > 32 * 1024)
    fail(ErrorKind::InvalidArgument, file, "tamanho de bloco inválido");
  if (opt.keyFieldCount > fields.size()) fail(ErrorKind::InvalidArgument, file, "a chave tem mais campos que a tabela");
  int total = 0;
  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    if (!knownType(uint8_t(f.type))) fail(ErrorKind::NotSupported, file, "tipo de campo desconhecido no campo " + f.name);
    if (f.name.empty() || f.name.size() > 25) fail(ErrorKind::InvalidArgument, file, "nome de campo inválido: \"" + f.name + "\"");
    std::string enc;
    if (!cp.encode(f.name, enc) || enc.find('\0') != std::string::npos)
      fail(ErrorKind::InvalidArgument, file, "nome de campo não representável na página de código: " + f.name);
    for (size_t j = 0; j < i; ++j) {
      std::string a = f.name, b = fields[j].name;
      std::transform(a.begin(), a.end(), a.begin(), ::tolower);
      std::transform(b.begin(), b.end(), b.begin(), ::tolower);
      if (a == b) fail(ErrorKind::InvalidArgument, file, "campo repetido: " + f.name);
    }
    const int fw = fixedWidth(f.type);
    const int w = fieldWidth(f);
    if (f.type == FieldType::BCD ? f.size > 32 : (fw ? (f.size != 0 && f.size != fw) : (f.size < 1 || f.size > 255)) ||
        (isBlob(f.type) && f.size < 11))
      fail(ErrorKind::InvalidArgument, file, "tamanho inválido no campo " + f.name);
    total += w;
    names.push_back(enc);
  }
  if (total + 6 > int(opt.blockSize) || total > 0xFFFF) fail(ErrorKind::InvalidArgument, file, "registro grande demais para o bloco");
  recordSize = uint16_t(total);
  const size_t n = fields.size();
  const bool v7 = opt.fileVersion >= 0x0C;
  const size_t nameLen = v7 ? 261 : 79;
  size_t need = hdr::FieldInfo4 + 2 * n + 4 + 4 * n + nameLen;
  for (auto& s : names) need += s.size() + 1;
  need += 2 * n + 6;
  size_t hs = 0x800;
  while (hs < need) hs += 0x800;
  headerSize = uint16_t(hs);
  std::vector<uint8_t> h(hs, 0);
  put16(&h[hdr::RecordSize], recordSize);
  put16(&h[hdr::HeaderSize], headerSize);
  h[hdr::FileType] = opt.keyFieldCount ? 0 : 2;
  h[hdr::MaxTableSize] = uint8_t(opt.blockSize / 1024);
  put16(&h[hdr::NumFields], uint16_t(n));
  put16(&h[hdr::KeyFields], opt.keyFieldCount);
  put32(&h[hdr::Encryption1], 0xFF00FF00u);
  h[hdr::SortOrder] = 0;
  put32(&h[hdr::TableNamePtrPtr], 0);
  put32(&h[hdr::FieldInfoPtr], 0);
  h[hdr::FileVersion] = opt.fileVersion;
  put16(&h[hdr::MaxBlocks], 0);
  put16(&h[hdr::DataHeader], uint16_t(0x0100 | opt.fileVersion));
  put16(&h[hdr::DataHeader + 2], uint16_t(0x0100 | opt.fileVersion));
  put32(&h[hdr::UpdateTime], uint32_t(std::time(nullptr)));
  put16(&h[hdr::HiFieldId], uint16_t(n + 1));
  put16(&h[hdr::SometimesNumFields], uint16_t(n));
  put16(&h[hdr::CodePage], opt.codePage);
  h[0x6C] = 1;
  h[0x6D] = 1;
  size_t pos = hdr::FieldInfo4;
  for (auto& f : fields) {
    h[pos++] = uint8_t(f.type);
    h[pos++] = uint8_t(f.type == FieldType::BCD ? f.size : (fixedWidth(f.type) ? fixedWidth(f.type) : f.size));
  }
  pos += 4 + 4 * n;  // pointers, unused on disk
  std::string tname = opt.tableName.empty() ? file.filename().string() : opt.tableName;
  std::string encName;
  if (!cp.encode(tname, encName)) encName = "table";
  if (encName.size() >= nameLen) encName.resize(nameLen - 1);
  std::memcpy(&h[pos], encName.data(), encName.size());
  pos += nameLen;
  for (auto& s : names) {
    std::memcpy(&h[pos], s.data(), s.size());
    pos += s.size() + 1;
  }
  for (size_t i = 0; i < n; ++i) {
    put16(&h[pos], uint16_t(i + 1));
    pos += 2;
  }
  std::memcpy(&h[pos], "ascii", 5);
  return h;
}

}  // namespace

std::unique_ptr<PxTable> PxTable::create(const fs::path& file, const std::vector<FieldDef>& fields,
                                         const CreateOptions& opt) {
  return create(file, fields, opt, {});
}

std::unique_ptr<PxTable> PxTable::create(const fs::path& file, const std::vector<FieldDef>& fieldsIn,
                                         const CreateOptions& opt, const std::vector<std::vector<Value>>& records) {
  std::vector<FieldDef> fields = fieldsIn;
  for (auto& f : fields)
    if (fixedWidth(f.type) && f.type != FieldType::BCD) f.size = uint16_t(fixedWidth(f.type));
  auto cp = Codepage::get(opt.codePage);
  uint16_t headerSize = 0, recordSize = 0;
  std::vector<uint8_t> h = buildHeader(file, fields, opt, *cp, headerSize, recordSize);

  // Encode every record first: a bad value leaves no file behind.
  Impl enc;
  enc.path = file;
  enc.cp = cp;
  enc.info.fields = fields;
  enc.info.recordSize = recordSize;
  enc.info.codePage = opt.codePage;
  for (size_t i = 0, off = 0; i < fields.size(); ++i) {
    enc.offsets.push_back(int(off));
    off += fieldWidth(fields[i]);
  }
  int32_t autoInc = 0;
  const uint32_t perBlock = (opt.blockSize - 6) / recordSize;
  const size_t nBlocks = (records.size() + perBlock - 1) / perBlock;
  if (nBlocks > 0xFFFF) fail(ErrorKind::InvalidArgument, file, "registros demais para o tamanho de bloco");
  std::vector<uint8_t> body(nBlocks * opt.blockSize, 0);
  std::vector<uint8_t> rec;
  for (size_t r = 0; r < records.size(); ++r) {
    enc.encodeRecord(records[r], rec, &autoInc);
    const size_t b = r / perBlock, slot = r % perBlock;
    std::memcpy(&body[b * opt.blockSize + 6 + slot * recordSize], rec.data(), recordSize);
  }
  for (size_t b = 0; b < nBlocks; ++b) {
    uint8_t* bh = &body[b * opt.blockSize];
    const size_t count = std::min<size_t>(perBlock, records.size() - b * perBlock);
    put16(bh, b + 1 < nBlocks ? uint16_t(b + 2) : 0);
    put16(bh + 2, uint16_t(b));
    put16(bh + 4, uint16_t((count - 1) * recordSize));
  }
  put32(&h[hdr::NumRecords], uint32_t(records.size()));
  put16(&h[hdr::NextBlock], uint16_t(nBlocks));
  put16(&h[hdr::FileBlocks], uint16_t(nBlocks));
  put16(&h[hdr::FirstBlock], nBlocks ? 1 : 0);
  put16(&h[hdr::LastBlock], uint16_t(nBlocks));
  put16(&h[hdr::MaxBlocks], uint16_t(nBlocks));
  put32(&h[hdr::AutoInc], uint32_t(autoInc));

  File::writeWholeFile(file, {{h.data(), h.size()}, {body.data(), body.size()}});
  return open(file, OpenMode::ReadWrite);
}

const fs::path& PxTable::path() const { return impl_->path; }
const TableInfo& PxTable::info() const { return impl_->info; }
OpenMode PxTable::mode() const { return impl_->mode; }

int PxTable::fieldIndex(std::string_view name) const {
  const auto& fs_ = impl_->info.fields;
  for (size_t i = 0; i < fs_.size(); ++i) {
    const std::string& n = fs_[i].name;
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
      return int(i);
  }
  return -1;
}

int PxTable::requireField(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) fail(ErrorKind::NotFound, impl_->path, "o campo " + std::string(name) + " não existe");
  return i;
}

uint32_t PxTable::recordCount() const {
  impl_->ensureWalked();
  return impl_->records;
}

bool PxTable::refresh() {
  Impl& d = *impl_;
  File::Lock lock(d.file, false);
  if (!d.headerChanged()) return false;
  d.readHeader();
  d.walked = false;
  d.blocks.clear();
  d.records = 0;
  d.dropCache();
  return true;
}

PxTable::RecordView PxTable::makeView() const {
  RecordView v;
  v.t_ = this;
  v.off_ = impl_->offsets.data();
  v.types_ = impl_->types.data();
  return v;
}

void PxTable::scanBlocks(const std::function<void(uint32_t, uint32_t, const uint8_t*)>& fn) const {
  const Impl& d = *impl_;
  if (!d.walked) {
    d.scanUnwalked(fn);
    return;
  }
  std::vector<uint8_t> copy;
  for (uint32_t r = 0; r < d.records;) {
    // The first record of each block positions the read-ahead; the block is
    // handed over as a copy, so that fn may read other records meanwhile.
    const uint8_t* base = d.record(r);
    const uint32_t first = d.curFirst, count = d.curCount;
    copy.assign(base, base + size_t(count) * d.info.recordSize);
    fn(first, count, copy.data());
    r = first + count;
  }
}

// Walks the chain and hands out the records of each block as it goes: one
// pass over the file where a walk and then a scan would make two.
void PxTable::Impl::scanUnwalked(const BlockFn& fn) const {
  uint32_t count = 0;
  std::vector<BlockRef> found = walk(&fn, count);
  if (walked) return;  // fn read the table meanwhile and walked it already
  auto* self = const_cast<Impl*>(this);
  self->blocks = std::move(found);
  self->records = count;
  self->dropCache();
  self->hint = 0;
  walked = true;
}

const uint8_t* PxTable::recordBytes(uint32_t rec) const { return impl_->record(rec); }

bool PxTable::RecordView::isBlank(int field) const { return t_->impl_->isBlankAt(p_, field); }

double PxTable::RecordView::number(int field) const {
  const uint8_t* q = p_ + off_[field];
  if (types_[field] == FieldType::Money || types_[field] == FieldType::Number) {
    const uint64_t u = be64(q);
    return u ? doubleFromBits(u) : 0.0;
  }
  return t_->impl_->numberAt(p_, field);
}

void PxTable::RecordView::text(int field, std::string& out) const { t_->impl_->textAt(p_, field, out); }

bool PxTable::Impl::isBlankAt(const uint8_t* r, int field) const {
  const uint8_t* p = r + offsets.at(size_t(field));
  const FieldDef& f = info.fields[size_t(field)];
  if (f.type == FieldType::BCD) return (p[0] & 0x40) == 0;
  if (isBlob(f.type)) return le32(p + fieldWidth(f) - 6) == 0;
  return allZero(p, fieldWidth(f));
}

Value PxTable::Impl::valueAt(const uint8_t* r, int field) const {
  const uint8_t* p = r + offsets[size_t(field)];
  const FieldDef& f = info.fields[size_t(field)];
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
    std::string raw = blobBytes(p, w, f);
    if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) return Value::text(cp->decode(raw));
    return Value::bytes(std::move(raw));
  }
  if (allZero(p, w)) return Value::null();
  switch (f.type) {
    case FieldType::Alpha: {
      int n = 0;
      while (n < w && p[n]) ++n;
      return Value::text(cp->decode(std::string_view(reinterpret_cast<const char*>(p), size_t(n))));
    }
    case FieldType::Date: return Value::date(decodeInt(p, 4));
    case FieldType::Short: return Value::integer(decodeInt(p, 2));
    case FieldType::Long: case FieldType::AutoInc: return Value::integer(decodeInt(p, 4));
    case FieldType::Time: return Value::time(decodeInt(p, 4));
    case FieldType::Money: case FieldType::Number: return Value::number(decodeDouble(p));
    case FieldType::Timestamp: return Value::timestamp(decodeDouble(p));
    case FieldType::Logical: return Value::boolean(p[0] != 0x80);
    case FieldType::Bytes: return Value::bytes(std::string(reinterpret_cast<const char*>(p), size_t(w)));
    default: break;
  }
  return Value::null();
}

void PxTable::Impl::textAt(const uint8_t* r, int field, std::string& out) const {
  const FieldDef& f = info.fields.at(size_t(field));
  if (f.type == FieldType::Alpha) {
    const uint8_t* p = r + offsets[size_t(field)];
    const int w = f.size;
    const void* nul = std::memchr(p, 0, size_t(w));
    const int n = nul ? int(static_cast<const uint8_t*>(nul) - p) : w;
    uint64_t high = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x;
      std::memcpy(&x, p + i, 8);
      high |= x;
    }
    for (; i < n; ++i) high |= p[i];
    // Plain ASCII needs no table.
    if (!(high & 0x8080808080808080ull) && cp->singleByte() && cp->number() != 864) {
      out.assign(reinterpret_cast<const char*>(p), size_t(n));
      return;
    }
    cp->decodeInto(std::string_view(reinterpret_cast<const char*>(p), size_t(n)), out);
    return;
  }
  Value v = valueAt(r, field);
  if (v.kind == Value::Kind::Text) out = std::move(v.s);
  else out.clear();
}

double PxTable::Impl::numberAt(const uint8_t* r, int field) const {
  const FieldDef& f = info.fields.at(size_t(field));
  const uint8_t* p = r + offsets[size_t(field)];
  switch (f.type) {
    case FieldType::Money: case FieldType::Number: {
      const uint64_t u = be64(p);
      return u ? doubleFromBits(u) : 0.0;
    }
    case FieldType::Short: return allZero(p, 2) ? 0.0 : double(decodeInt(p, 2));
    case FieldType::Long: case FieldType::AutoInc: return allZero(p, 4) ? 0.0 : double(decodeInt(p, 4));
    case FieldType::BCD: return (p[0] & 0x40) ? std::strtod(bcdText(p, f.size).c_str(), nullptr) : 0.0;
    default: return 0.0;
  }
}

int64_t PxTable::Impl::integerAt(const uint8_t* r, int field) const {
  const FieldDef& f = info.fields.at(size_t(field));
  const uint8_t* p = r + offsets[size_t(field)];
  switch (f.type) {
    case FieldType::Short: return allZero(p, 2) ? 0 : decodeInt(p, 2);
    case FieldType::Long: case FieldType::AutoInc: case FieldType::Time: case FieldType::Date:
      return allZero(p, 4) ? 0 : decodeInt(p, 4);
    default: {
      double x = numberAt(r, field);
      if (!std::isfinite(x) || std::fabs(x) > 9.2e18) return 0;
      return int64_t(x);
    }
  }
}

int64_t PxTable::Impl::dateAt(const uint8_t* r, int field) const {
  const FieldDef& f = info.fields.at(size_t(field));
  if (f.type != FieldType::Date) return 0;
  const uint32_t u = be32(r + offsets[size_t(field)]);
  return u ? int64_t(int32_t(u ^ 0x80000000u)) : 0;
}

bool PxTable::isBlank(uint32_t rec, int field) const {
  return impl_->isBlankAt(impl_->record(rec), field);
}

Value PxTable::value(uint32_t rec, int field) const {
  const Impl& d = *impl_;
  if (field < 0 || size_t(field) >= d.info.fields.size())
    fail(ErrorKind::NotFound, d.path, "campo " + std::to_string(field) + " não existe");
  return d.valueAt(d.record(rec), field);
}

std::string PxTable::text(uint32_t rec, int field) const {
  std::string out;
  text(rec, field, out);
  return out;
}

void PxTable::text(uint32_t rec, int field, std::string& out) const {
  impl_->textAt(impl_->record(rec), field, out);
}

double PxTable::number(uint32_t rec, int field) const {
  return impl_->numberAt(impl_->record(rec), field);
}

int64_t PxTable::integer(uint32_t rec, int field) const {
  return impl_->integerAt(impl_->record(rec), field);
}

int64_t PxTable::date(uint32_t rec, int field) const {
  return impl_->dateAt(impl_->record(rec), field);
}

void PxTable::Impl::requireWritable() const {
  if (mode != OpenMode::ReadWrite) fail(ErrorKind::State, path, "a tabela foi aberta só para leitura");
  if (info.keyed())
    fail(ErrorKind::NotSupported, path, "a tabela tem chave primária; este programa não grava em tabelas com chave");
}

void PxTable::empty() {
  Impl& d = *impl_;
  d.requireWritable();
  File::Lock lock(d.file, true);
  if (d.headerChanged()) {
    d.readHeader();
    d.requireWritable();
  }
  d.blocks.clear();
  d.records = 0;
  d.walked = true;
  d.dropCache();
  d.fileSize = d.info.headerSize;
  d.writeCounts(d.info.autoIncrement);
  if (d.writeHook) d.writeHook();
  d.file.truncate(d.info.headerSize);
  d.fileSize = d.file.size();
}

uint32_t PxTable::append(const std::vector<Value>& values) {
  Impl& d = *impl_;
  d.requireWritable();
  File::Lock lock(d.file, true);
  d.catchUp();
  int32_t autoInc = d.info.autoIncrement;
  std::vector<uint8_t> rec;
  d.encodeRecord(values, rec, &autoInc);
  const uint32_t rs = d.info.recordSize;
  const uint32_t perBlock = (d.info.blockSize - 6) / rs;
  d.dropCache();
  if (!d.blocks.empty() && d.blocks.back().count < perBlock) {
    BlockRef& b = d.blocks.back();
    const uint64_t bo = d.blockOffset(b.number);
    // The record goes in first, then the block's size makes it visible.
    d.writeAt(bo + 6 + uint64_t(b.count) * rs, rec.data(), rs);
    uint8_t add[2];
    put16(add, uint16_t(b.count * rs));
    d.writeAt(bo + 4, add, 2);
    ++b.count;
  } else {
    const uint64_t blocksInFile = (d.fileSize - d.info.headerSize) / d.info.blockSize;
    if (blocksInFile >= 0xFFFF) fail(ErrorKind::NotSupported, d.path, "a tabela chegou ao número máximo de blocos");
    const uint32_t number = uint32_t(blocksInFile + 1);
    std::vector<uint8_t> blk(d.info.blockSize, 0);
    put16(&blk[2], d.blocks.empty() ? 0 : uint16_t(d.blocks.back().number));
    put16(&blk[4], 0);
    std::memcpy(&blk[6], rec.data(), rs);
    // The new block is written whole before anything links to it.
    d.writeAt(d.blockOffset(number), blk.data(), blk.size());
    d.fileSize = d.blockOffset(number) + d.info.blockSize;
    if (!d.blocks.empty()) {
      uint8_t nx[2];
      put16(nx, uint16_t(number));
      d.writeAt(d.blockOffset(d.blocks.back().number), nx, 2);
    }
    d.blocks.push_back({number, d.records, 1});
  }
  ++d.records;
  d.writeCounts(autoInc);
  return d.records - 1;
}

void PxTable::update(uint32_t rec, const std::vector<Value>& values) {
  Impl& d = *impl_;
  d.requireWritable();
  File::Lock lock(d.file, true);
  d.catchUp();
  if (rec >= d.records) fail(ErrorKind::InvalidArgument, d.path, "registro " + std::to_string(rec) + " não existe");
  int32_t autoInc = d.info.autoIncrement;
  std::vector<uint8_t> bytes;
  d.encodeRecord(values, bytes, &autoInc);
  // The record's block, found without reading it (a read would take the
  // shared lock over the exclusive one held here).
  auto it = std::upper_bound(d.blocks.begin(), d.blocks.end(), rec,
                             [](uint32_t r, const BlockRef& b) { return r < b.firstRec; });
  size_t bi = size_t(it - d.blocks.begin()) - 1;
  while (d.blocks[bi].count == 0 || rec >= d.blocks[bi].firstRec + d.blocks[bi].count) ++bi;
  const BlockRef& b = d.blocks[bi];
  d.writeAt(d.blockOffset(b.number) + 6 + uint64_t(rec - b.firstRec) * d.info.recordSize, bytes.data(), bytes.size());
  // Keep the blocks in memory in step rather than reading them again: a pass
  // that rewrites each row it reads would otherwise read a block per row.
  if (int64_t(bi) >= d.spanFirst && int64_t(bi) <= d.spanLast) {
    const size_t at = size_t(b.number - d.blocks[size_t(d.spanFirst)].number) * d.info.blockSize + 6 +
                      size_t(rec - b.firstRec) * d.info.recordSize;
    if (at + bytes.size() <= d.blockBuf.size()) std::memcpy(d.blockBuf.data() + at, bytes.data(), bytes.size());
    else d.dropCache();
  }
  if (autoInc != d.info.autoIncrement) d.writeCounts(autoInc);
}

void PxTable::setWriteHook(std::function<void()> hook) { impl_->writeHook = std::move(hook); }

}  // namespace px
