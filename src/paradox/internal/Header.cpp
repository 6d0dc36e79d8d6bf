#include "paradox/internal/Header.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "paradox/Codepage.h"
#include "paradox/internal/FieldCodec.h"
#include "paradox/PxError.h"
#include "os/File.h"

namespace px::header {

using namespace codec;

namespace {

// Offsets into the header.
constexpr size_t RecordSize = 0x00, HeaderSize = 0x02, FileType = 0x04, MaxTableSize = 0x05, NumRecords = 0x06,
                 NextBlock = 0x0A, FileBlocks = 0x0C, FirstBlock = 0x0E, LastBlock = 0x10, NumFields = 0x21,
                 KeyFields = 0x23, Encryption1 = 0x25, SortOrder = 0x29, TableNamePtrPtr = 0x30, FieldInfoPtr = 0x34,
                 FileVersion = 0x39, MaxBlocks = 0x3A, AutoInc = kAutoIncOffset, DataHeader = 0x58,
                 Encryption2 = 0x5C, UpdateTime = 0x60, HiFieldId = 0x64, SometimesNumFields = 0x68, CodePage = 0x6A;
constexpr size_t FieldInfo3 = 0x58, FieldInfo4 = 0x78;
static_assert(NumRecords == kCountsOffset);

}  // namespace

void encodeCounts(const Counts& c, uint8_t out[kCountsSize]) {
  put32(out + 0, c.records);
  put16(out + NextBlock - NumRecords, c.usedBlocks);
  put16(out + FileBlocks - NumRecords, c.fileBlocks);
  put16(out + FirstBlock - NumRecords, c.firstBlock);
  put16(out + LastBlock - NumRecords, c.lastBlock);
}

TableInfo read(const File& file, const std::filesystem::path& path, uint64_t fileSize, std::vector<uint8_t>& watched) {
  auto corrupt = [&](const std::string& what) { tableError(ErrorKind::Corrupt, path, what); };
  if (fileSize < FieldInfo3 + 2) corrupt("o arquivo é pequeno demais para uma tabela (cabeçalho incompleto)");
  std::vector<uint8_t> first(std::min<uint64_t>(fileSize, kWatchedBytes));
  file.readAt(0, first.data(), first.size());
  const uint16_t recordSize = le16(&first[RecordSize]);
  const uint16_t headerSize = le16(&first[HeaderSize]);
  const uint8_t fileType = first[FileType];
  const uint8_t maxTable = first[MaxTableSize];
  const uint8_t version = first[FileVersion];
  if (fileType != 0 && fileType != 2) corrupt("o arquivo não é uma tabela de dados (tipo " + std::to_string(fileType) + ")");
  if (recordSize == 0) corrupt("cabeçalho inválido: tamanho de registro zero");
  if (headerSize < FieldInfo3 + 2 || headerSize > fileSize)
    corrupt("cabeçalho inválido: tamanho do cabeçalho " + std::to_string(headerSize) + " não confere com o arquivo");
  if (maxTable < 1 || maxTable > 32) corrupt("cabeçalho inválido: tamanho de bloco " + std::to_string(maxTable));
  const uint32_t blockSize = uint32_t(maxTable) * 1024;
  if (uint32_t(recordSize) + kBlockHeaderSize > blockSize) corrupt("cabeçalho inválido: o registro não cabe num bloco");
  const bool v4 = version >= 5;
  // Unknown newer versions are read as the newest layout.
  if (version < 3) corrupt("versão de arquivo desconhecida (" + std::to_string(version) + ")");
  std::vector<uint8_t> h(headerSize);
  file.readAt(0, h.data(), headerSize);

  TableInfo ti{.fileVersion = version,
               .fileType = fileType,
               .recordSize = recordSize,
               .headerSize = headerSize,
               .blockSize = blockSize,
               .headerRecordCount = le32(&h[NumRecords]),
               .usedBlocks = le16(&h[NextBlock]),
               .fileBlocks = le16(&h[FileBlocks]),
               .firstBlock = le16(&h[FirstBlock]),
               .lastBlock = le16(&h[LastBlock])};
  const uint16_t numFields = le16(&h[NumFields]);
  ti.keyFieldCount = le16(&h[KeyFields]);
  if (fileType == 2) ti.keyFieldCount = 0;
  ti.autoIncrement = int32_t(le32(&h[AutoInc]));
  const uint32_t enc1 = le32(&h[Encryption1]);
  uint32_t enc2 = 0;
  if (v4) {
    if (headerSize < FieldInfo4) corrupt("cabeçalho inválido: curto demais para a versão do arquivo");
    enc2 = le32(&h[Encryption2]);
    const uint16_t cpn = le16(&h[CodePage]);
    ti.codePage = cpn == 0 ? 437 : cpn;
  } else {
    ti.codePage = 437;
  }
  ti.encrypted = v4 ? enc2 != 0 : (enc1 != 0 && enc1 != 0xFF00FF00u);
  if (ti.encrypted) tableError(ErrorKind::Password, path, "a tabela é protegida por senha e não pode ser aberta");
  if (numFields == 0 || numFields > 1024) corrupt("cabeçalho inválido: número de campos " + std::to_string(numFields));
  if (ti.keyFieldCount > numFields) corrupt("cabeçalho inválido: a chave tem mais campos que a tabela");

  size_t pos = v4 ? FieldInfo4 : FieldInfo3;
  auto need = [&](size_t n) {
    if (pos + n > h.size()) corrupt("cabeçalho inválido: a lista de campos passa do fim do cabeçalho");
  };
  need(size_t(numFields) * 2);
  int total = 0;
  ti.fields.resize(numFields);
  for (int i = 0; i < numFields; ++i) {
    const uint8_t t = h[pos + 2 * i];
    const uint8_t s = h[pos + 2 * i + 1];
    if (!knownType(t)) {
      char b[8];
      std::snprintf(b, sizeof b, "%02X", t);
      tableError(ErrorKind::NotSupported, path,
                 std::string("tipo de campo desconhecido (0x") + b + ") no campo " + std::to_string(i + 1));
    }
    ti.fields[i].type = FieldType(t);
    ti.fields[i].size = s;
    const int w = fieldWidth(ti.fields[i]);
    const int fw = fixedWidth(ti.fields[i].type);
    if (w <= 0 || (fw && t != 0x17 && s != fw) || (isBlob(ti.fields[i].type) && w < 10) || (t == 0x17 && s > 32))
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
  const auto cp = Codepage::get(ti.codePage);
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
  watched.assign(h.begin(), h.begin() + std::min<size_t>(h.size(), kWatchedBytes));
  return ti;
}

std::vector<uint8_t> build(const std::filesystem::path& file, const std::vector<FieldDef>& fields,
                           const CreateOptions& opt, const Codepage& cp, uint16_t& recordSize) {
  auto invalid = [&](const std::string& what) { tableError(ErrorKind::InvalidArgument, file, what); };
  if (fields.empty()) invalid("uma tabela precisa de ao menos um campo");
  if (fields.size() > 255) invalid("campos demais");
  if (opt.blockSize % 1024 || opt.blockSize < 1024 || opt.blockSize > 32 * 1024) invalid("tamanho de bloco inválido");
  if (opt.keyFieldCount > fields.size()) invalid("a chave tem mais campos que a tabela");
  int total = 0;
  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    if (!knownType(uint8_t(f.type)))
      tableError(ErrorKind::NotSupported, file, "tipo de campo desconhecido no campo " + f.name);
    if (f.name.empty() || f.name.size() > 25) invalid("nome de campo inválido: \"" + f.name + "\"");
    std::string enc;
    if (!cp.encode(f.name, enc) || enc.find('\0') != std::string::npos)
      invalid("nome de campo não representável na página de código: " + f.name);
    for (size_t j = 0; j < i; ++j) {
      std::string a = f.name, b = fields[j].name;
      std::transform(a.begin(), a.end(), a.begin(), ::tolower);
      std::transform(b.begin(), b.end(), b.begin(), ::tolower);
      if (a == b) invalid("campo repetido: " + f.name);
    }
    const int fw = fixedWidth(f.type);
    const int w = fieldWidth(f);
    if (f.type == FieldType::BCD ? f.size > 32 : (fw ? (f.size != 0 && f.size != fw) : (f.size < 1 || f.size > 255)) ||
        (isBlob(f.type) && f.size < 11))
      invalid("tamanho inválido no campo " + f.name);
    total += w;
    names.push_back(enc);
  }
  if (total + int(kBlockHeaderSize) > int(opt.blockSize) || total > 0xFFFF) invalid("registro grande demais para o bloco");
  recordSize = uint16_t(total);
  const size_t n = fields.size();
  const bool v7 = opt.fileVersion >= 0x0C;
  const size_t nameLen = v7 ? 261 : 79;
  size_t need = FieldInfo4 + 2 * n + 4 + 4 * n + nameLen;
  for (auto& s : names) need += s.size() + 1;
  need += 2 * n + 6;
  size_t hs = 0x800;
  while (hs < need) hs += 0x800;
  const uint16_t headerSize = uint16_t(hs);
  std::vector<uint8_t> h(hs, 0);
  put16(&h[RecordSize], recordSize);
  put16(&h[HeaderSize], headerSize);
  h[FileType] = opt.keyFieldCount ? 0 : 2;
  h[MaxTableSize] = uint8_t(opt.blockSize / 1024);
  put16(&h[NumFields], uint16_t(n));
  put16(&h[KeyFields], opt.keyFieldCount);
  put32(&h[Encryption1], 0xFF00FF00u);
  h[SortOrder] = 0;
  put32(&h[TableNamePtrPtr], 0);
  put32(&h[FieldInfoPtr], 0);
  h[FileVersion] = opt.fileVersion;
  put16(&h[MaxBlocks], 0);
  put16(&h[DataHeader], uint16_t(0x0100 | opt.fileVersion));
  put16(&h[DataHeader + 2], uint16_t(0x0100 | opt.fileVersion));
  put32(&h[UpdateTime], uint32_t(std::time(nullptr)));
  put16(&h[HiFieldId], uint16_t(n + 1));
  put16(&h[SometimesNumFields], uint16_t(n));
  put16(&h[CodePage], opt.codePage);
  h[0x6C] = 1;
  h[0x6D] = 1;
  size_t pos = FieldInfo4;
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

void setCounts(std::vector<uint8_t>& h, uint32_t records, uint16_t blocks, int32_t autoInc) {
  put32(&h[NumRecords], records);
  put16(&h[NextBlock], blocks);
  put16(&h[FileBlocks], blocks);
  put16(&h[FirstBlock], blocks ? 1 : 0);
  put16(&h[LastBlock], blocks);
  put16(&h[MaxBlocks], blocks);
  put32(&h[AutoInc], uint32_t(autoInc));
}

}  // namespace px::header
