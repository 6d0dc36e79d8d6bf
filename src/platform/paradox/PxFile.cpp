#include "platform/paradox/PxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace px {

namespace fs = std::filesystem;

namespace {

std::string sysError() { return std::strerror(errno); }

[[noreturn]] void ioFail(const fs::path& p, const std::string& what) {
  throw EngineError(ErrorKind::IO, "Tabela " + p.string() + ": " + what);
}

// Lower case of the letters the suite's names use: ASCII and, in UTF-8,
// the accented Latin letters (À..Þ, but not ×).
std::string foldCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = char(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      if (n >= 0x80 && n <= 0x9E && n != 0x97) out[i + 1] = char(n + 0x20);
      ++i;
    }
  }
  return out;
}

int openFd(const fs::path& p, int flags) {
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) throw EngineError(ErrorKind::NotFound, "Tabela " + p.string() + ": o arquivo não existe");
    if (errno == EACCES || errno == EPERM || errno == EROFS)
      throw EngineError(ErrorKind::IO, "Tabela " + p.string() + ": sem permissão para abrir o arquivo");
    ioFail(p, "não foi possível abrir o arquivo (" + sysError() + ")");
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    ioFail(p, "não é um arquivo comum");
  }
  return fd;
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

File File::openRead(const fs::path& p) {
  File f;
  f.path_ = p;
  f.fd_ = openFd(p, O_RDONLY);
  return f;
}

File File::openReadWrite(const fs::path& p) {
  File f;
  f.path_ = p;
  f.fd_ = openFd(p, O_RDWR);
  return f;
}

bool File::isAt(const fs::path& p) const {
  struct stat mine, there;
  if (fstat(fd_, &mine) != 0 || stat(p.c_str(), &there) != 0) return false;
  return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

uint64_t File::size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) ioFail(path_, "não foi possível ler o tamanho do arquivo (" + sysError() + ")");
  return uint64_t(st.st_size);
}

bool File::readAtMost(uint64_t off, void* buf, size_t n) const {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd_, p, n, off_t(off));
    if (r < 0) {
      if (errno == EINTR) continue;
      ioFail(path_, "erro de leitura (" + sysError() + ")");
    }
    if (r == 0) return false;
    p += r;
    n -= size_t(r);
    off += uint64_t(r);
  }
  return true;
}

void File::readAt(uint64_t off, void* buf, size_t n) const {
  if (!readAtMost(off, buf, n))
    throw EngineError(ErrorKind::Corrupt, "Tabela " + path_.string() + ": o arquivo termina antes do esperado (truncado)");
}

void File::writeAt(uint64_t off, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = ::pwrite(fd_, p, n, off_t(off));
    if (r < 0) {
      if (errno == EINTR) continue;
      ioFail(path_, "erro de gravação (" + sysError() + ")");
    }
    p += r;
    n -= size_t(r);
    off += uint64_t(r);
  }
}

void File::truncate(uint64_t size) {
  if (::ftruncate(fd_, off_t(size)) != 0) ioFail(path_, "não foi possível esvaziar o arquivo (" + sysError() + ")");
}

File::Lock::Lock(const File& f, bool exclusive) : f_(f) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  // Open-file-description locks: held per open file, not per process, so
  // closing another handle of the same file does not drop them.
  while (fcntl(f.fd_, F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    throw EngineError(ErrorKind::Locked, "Tabela " + f.path_.string() + ": não foi possível travar o arquivo (" + sysError() + ")");
  }
}

File::Lock::~Lock() {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fcntl(f_.fd_, F_OFD_SETLK, &fl);
}

void File::writeWholeFile(const fs::path& p, std::initializer_list<std::pair<const void*, size_t>> parts) {
  std::random_device rd;
  const fs::path tmp = p.parent_path() / (p.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ENOENT) throw EngineError(ErrorKind::NotFound, "Tabela " + p.string() + ": a pasta não existe");
    ioFail(p, "não foi possível criar o arquivo (" + sysError() + ")");
  }
  File f;
  f.fd_ = fd;
  f.path_ = tmp;
  try {
    uint64_t off = 0;
    for (auto& part : parts) {
      f.writeAt(off, part.first, part.second);
      off += part.second;
    }
    if (::fsync(fd) != 0) ioFail(p, "erro ao gravar o arquivo (" + sysError() + ")");
  } catch (...) {
    f = File();
    ::unlink(tmp.c_str());
    throw;
  }
  f = File();
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    ::unlink(tmp.c_str());
    ioFail(p, "não foi possível gravar o arquivo (" + sysError() + ")");
  }
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

std::optional<std::string> findEntryIgnoringCase(const fs::path& dir, std::string_view name) {
  const std::string want = foldCase(name);
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (foldCase(entry) == want) found.push_back(std::move(entry));
  }
  if (found.empty()) return std::nullopt;
  if (found.size() > 1) {
    std::sort(found.begin(), found.end());
    throw EngineError(ErrorKind::InvalidArgument, "Os arquivos \"" + found[0] + "\" e \"" + found[1] + "\" da pasta " +
                                                      dir.string() +
                                                      " diferem apenas em maiúsculas e minúsculas; "
                                                      "não é possível saber qual usar.");
  }
  return found.front();
}

std::optional<fs::path> findCaseInsensitive(const fs::path& p) {
  if (auto e = findEntryIgnoringCase(p.parent_path(), p.filename().string())) return p.parent_path() / *e;
  return std::nullopt;
}

fs::path resolveCaseInsensitive(const fs::path& p) {
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  fs::path out;
  bool lost = false;
  for (const auto& part : p) {
    fs::path next = out / part;
    if (!lost && !part.empty() && part != "/" && part != "." && part != "..") {
      auto found = findCaseInsensitive(next);
      if (found) next = *found;
      else lost = true;
    }
    out = next;
  }
  return out;
}

}  // namespace px
