// The one error type of file access and of the table engine built on it
// (px::EngineError names the same type). Messages are Portuguese, UTF-8, and
// name the file (and the field where there is one); callers test kind(),
// users read what().
#pragma once

#include <stdexcept>
#include <string>

namespace os {

enum class ErrorKind {
  NotFound,         // file, field or index that is not there
  Corrupt,          // header that does not add up, broken block chain, bad blob
  NotSupported,     // unknown field type, writing a keyed table, ...
  InvalidArgument,  // a value a field cannot take, a bad filter text, ...
  IO,               // the operating system refused a read or write
  Locked,           // another process holds the table
  Password,         // the table is protected by a table password
  State,            // operation not allowed in the cursor's present state
  Changed,          // another program changed the table while it was being read
};

class FileError : public std::runtime_error {
 public:
  FileError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace os
