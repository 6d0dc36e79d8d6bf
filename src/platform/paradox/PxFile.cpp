// The parts of the file layer that are the same on every system.
#include "platform/paradox/PxFile.h"

namespace px {

namespace fs = std::filesystem;

namespace {

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

}  // namespace

File::~File() { close(); }

File::File(File&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) { o.handle_ = kClosed; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = kClosed;
  }
  return *this;
}

void File::readAt(uint64_t off, void* buf, size_t n) const {
  if (!readAtMost(off, buf, n))
    throw EngineError(ErrorKind::Corrupt, "Tabela " + path_.string() + ": o arquivo termina antes do esperado (truncado)");
}

// On Windows the file system already ignores letter case, so the first
// exists() answers and the folder is never listed.
std::optional<fs::path> findCaseInsensitive(const fs::path& p) {
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  const std::string want = p.filename().string();
  std::optional<fs::path> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (equalNoCase(name, want)) {
      if (found)
        throw EngineError(ErrorKind::NotFound, "Os arquivos " + found->string() + " e " + it->path().string() +
                                                   " diferem só em maiúsculas e minúsculas; não sei qual usar");
      found = it->path();
    }
  }
  return found;
}

fs::path resolveCaseInsensitive(const fs::path& p) {
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  fs::path out;
  bool lost = false;
  for (const auto& part : p) {
    fs::path next = out / part;
    if (!lost && !part.empty() && part != "/" && part != "." && part != ".." && part != p.root_name() &&
        part != p.root_directory()) {
      auto found = findCaseInsensitive(next);
      if (found) next = *found;
      else lost = true;
    }
    out = next;
  }
  return out;
}

}  // namespace px
