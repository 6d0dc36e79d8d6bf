// A fresh folder for one test, removed with everything in it at the end.
// Plain C++ so that the engine's tests build without Qt.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace testutil {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
      path_ = base / ("relcp-teste-" + std::to_string(rd()) + std::to_string(rd() % 1000));
      if (std::filesystem::create_directory(path_) || attempt > 100) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Paths to and from UTF-8 the same way on every system.
inline std::filesystem::path pathFromUtf8(const std::string& s) { return std::u8string(s.begin(), s.end()); }
inline std::string utf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace testutil
