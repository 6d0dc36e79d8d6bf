// The table engine's one error type. Messages are Portuguese, UTF-8, and name
// the file (and the field where there is one); callers test kind(), users read what().
#pragma once

#include <filesystem>
#include <string>

#include "os/FileError.h"

namespace px {

// The file layer's error type and kinds: one type from the system's refusals
// up to the engine's own findings.
using ErrorKind = os::ErrorKind;
using EngineError = os::FileError;

// The error of one table file: "Tabela FILE: what".
[[noreturn]] inline void tableError(ErrorKind kind, const std::filesystem::path& file, const std::string& what) {
  throw EngineError(kind, "Tabela " + file.string() + ": " + what);
}

// Another program changed the table while it was being read: trying again helps.
[[noreturn]] inline void changedWhileRead(const std::filesystem::path& file) {
  tableError(ErrorKind::Changed, file, "a tabela foi alterada por outro programa durante a leitura; tente de novo");
}

}  // namespace px
