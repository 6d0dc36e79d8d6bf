// The blob file (.MB) beside a table: memo, binary and graphic contents that
// do not fit in the record's leader. Read only; opened on the first need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "paradox/internal/FieldCodec.h"

namespace os {
class File;
}  // namespace os

namespace px {

class BlobFile final : public BlobSource {
 public:
  // `table` is the .DB file; the blob file is the .MB of the same name,
  // letter case ignored.
  explicit BlobFile(std::filesystem::path table);
  ~BlobFile();
  BlobFile(const BlobFile&) = delete;
  BlobFile& operator=(const BlobFile&) = delete;

  // The bytes of the blob field whose record bytes start at `field` (`width`
  // bytes: the leader, then offset, length and modification number). Throws
  // EngineError naming `fieldName`: NotFound without a .MB, Corrupt for a
  // pointer outside it.
  std::string read(const uint8_t* field, int width, const std::string& fieldName) const override;

 private:
  std::filesystem::path table_;
  mutable std::unique_ptr<os::File> mb_;
  mutable bool tried_ = false;
};

}  // namespace px
