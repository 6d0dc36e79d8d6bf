#include "paradox/internal/BlobFile.h"

#include "paradox/PxError.h"
#include "os/File.h"

namespace px {

using os::File;
using os::findCaseInsensitive;

namespace {
// The .MB file is made of 4 KiB chunks; a shared block is one chunk whose
// 12-byte header is followed by 64 entries of 5 bytes.
constexpr uint32_t kChunk = 4096;
constexpr unsigned kEntries = 64;
constexpr uint32_t kEntryTableEnd = 12 + 5 * kEntries;
}  // namespace

BlobFile::BlobFile(std::filesystem::path table) : table_(std::move(table)) {}
BlobFile::~BlobFile() = default;

std::string BlobFile::read(const uint8_t* p, int width, const std::string& fieldName) const {
  const uint8_t* tail = p + width - 10;
  const uint32_t offset = codec::le32(tail);
  const uint32_t length = codec::le32(tail + 4);
  if (length == 0) return {};
  if (offset == 0) {
    if (length > uint32_t(width - 10))
      tableError(ErrorKind::Corrupt, table_, "campo " + fieldName + ": o conteúdo diz ser maior que o espaço no registro");
    return std::string(reinterpret_cast<const char*>(p), length);
  }
  if (!tried_) {
    tried_ = true;
    std::filesystem::path mbPath = table_;
    mbPath.replace_extension(".MB");
    if (auto found = findCaseInsensitive(mbPath)) {
      try {
        mb_ = std::make_unique<File>(File::openRead(*found));
      } catch (const EngineError&) {
        mb_.reset();
      }
    }
  }
  if (!mb_) tableError(ErrorKind::NotFound, table_, "campo " + fieldName + ": o arquivo de memorandos (.MB) não existe");
  const uint64_t mbSize = mb_->size();
  const uint32_t blockStart = offset & 0xFFFFFF00u;
  const unsigned index = offset & 0xFF;
  auto bad = [&](const char* why) {
    tableError(ErrorKind::Corrupt, table_, "campo " + fieldName + ": memorando inválido (" + why + ")");
  };
  if (length > mbSize) bad("tamanho maior que o arquivo .MB");
  if (index == 0xFF) {
    // A blob of its own block: 9 bytes of block header, then the data.
    uint8_t bh[9];
    if (uint64_t(blockStart) + 9 > mbSize) bad("bloco fora do arquivo");
    mb_->readAt(blockStart, bh, 9);
    if (bh[0] != 2) bad("bloco de tipo inesperado");
    // The block's size, in chunks, holds its header and the data.
    if (9 + uint64_t(length) > uint64_t(codec::le16(bh + 1)) * kChunk) bad("dados passam do fim do bloco");
    if (uint64_t(blockStart) + 9 + length > mbSize) bad("dados passam do fim do arquivo");
    std::string out(length, '\0');
    mb_->readAt(blockStart + 9, out.data(), length);
    return out;
  }
  // A small blob in a shared block of one chunk: a table of 5-byte entries
  // after the header, then the data.
  if (index >= kEntries) bad("entrada fora da tabela do bloco");
  uint8_t bh[kEntryTableEnd];
  if (uint64_t(blockStart) + 12 + 5 * (index + 1) > mbSize) bad("bloco fora do arquivo");
  mb_->readAt(blockStart, bh, 12 + 5 * (index + 1));
  if (bh[0] != 3) bad("bloco de tipo inesperado");
  const uint32_t dataOff = uint32_t(bh[12 + 5 * index]) * 16;
  if (dataOff < kEntryTableEnd) bad("dados sobre a tabela de entradas do bloco");
  if (uint64_t(dataOff) + length > kChunk) bad("dados passam do fim do bloco");
  if (uint64_t(blockStart) + dataOff + length > mbSize) bad("dados passam do fim do arquivo");
  std::string out(length, '\0');
  mb_->readAt(uint64_t(blockStart) + dataOff, out.data(), length);
  return out;
}

}  // namespace px
