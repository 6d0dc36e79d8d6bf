// The file layer on POSIX: pread/pwrite, open-file-description locks, rename.
#include "os/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "os/SystemError.h"

namespace os {

namespace fs = std::filesystem;

namespace {

std::string sysError() { return os::errorText(errno); }

[[noreturn]] void ioFail(const fs::path& p, const std::string& what) {
  throw FileError(ErrorKind::IO, "Tabela " + p.string() + ": " + what);
}

// A table written through a link would write whatever file the link names.
[[noreturn]] void linkRefused(const fs::path& p) {
  ioFail(p, "o arquivo é um link simbólico; por segurança, não é gravado através dele");
}

int openFd(const fs::path& p, int flags) {
  int fd;
  do {
    // O_NONBLOCK: a FIFO or a device named as a table must not hold the
    // open until a writer comes; anything but a regular file is refused below.
    fd = ::open(p.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && (flags & O_NOFOLLOW)) linkRefused(p);
    if (errno == ENOENT) throw FileError(ErrorKind::NotFound, "Tabela " + p.string() + ": o arquivo não existe");
    if (errno == EACCES || errno == EPERM || errno == EROFS)
      throw FileError(ErrorKind::IO, "Tabela " + p.string() + ": sem permissão para abrir o arquivo");
    ioFail(p, "não foi possível abrir o arquivo (" + sysError() + ")");
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    ioFail(p, "não é um arquivo comum");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void File::close() noexcept {
  if (handle_ != kClosed) ::close(int(handle_));
  handle_ = kClosed;
}

File File::openRead(const fs::path& p) {
  File f;
  f.path_ = p;
  f.handle_ = openFd(p, O_RDONLY);
  return f;
}

File File::openReadWrite(const fs::path& p) {
  File f;
  f.path_ = p;
  f.handle_ = openFd(p, O_RDWR | O_NOFOLLOW);
  return f;
}

File File::openOrCreate(const fs::path& p) {
  File f;
  f.path_ = p;
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) throw FileError(ErrorKind::NotFound, "Arquivo " + p.string() + ": a pasta não existe");
    f.handle_ = openFd(p, O_RDWR | O_NOFOLLOW);  // the same messages as any other open
    return f;
  }
  f.handle_ = fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) ioFail(p, "não é um arquivo comum");
  return f;
}

bool File::tryLockExclusive() {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  while (fcntl(int(handle_), F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw FileError(ErrorKind::Locked, "Tabela " + path_.string() + ": não foi possível travar o arquivo (" + sysError() + ")");
  }
  return true;
}

bool File::isAt(const fs::path& p) const {
  struct stat mine, there;
  if (fstat(int(handle_), &mine) != 0 || stat(p.c_str(), &there) != 0) return false;
  return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

uint64_t File::size() const {
  struct stat st;
  if (fstat(int(handle_), &st) != 0) ioFail(path_, "não foi possível ler o tamanho do arquivo (" + sysError() + ")");
  return uint64_t(st.st_size);
}

bool File::readAtMost(uint64_t off, void* buf, size_t n) const {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(int(handle_), p, n, off_t(off));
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

void File::writeAt(uint64_t off, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = ::pwrite(int(handle_), p, n, off_t(off));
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
  if (::ftruncate(int(handle_), off_t(size)) != 0) ioFail(path_, "não foi possível esvaziar o arquivo (" + sysError() + ")");
}

bool File::tryLockSystem(bool exclusive) const {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  // Open-file-description locks: held per open file, not per process, so
  // closing another handle of the same file does not drop them.
  while (fcntl(int(handle_), F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw FileError(ErrorKind::Locked, "Tabela " + path_.string() + ": não foi possível travar o arquivo (" + sysError() + ")");
  }
  return true;
}

void File::unlockSystem() const noexcept {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fcntl(int(handle_), F_OFD_SETLK, &fl);
}

namespace {

constexpr const char* kLinkReason = "o arquivo é um link simbólico; por segurança, não é gravado através dele";
constexpr const char* kNotRegular = "não é um arquivo comum";

// A temporary file older than this whose writer holds no lock on it was left
// by a killed writer: a live one is written and renamed within moments.
constexpr time_t kStaleSeconds = 60;

std::string tempName(const fs::path& p) {
  std::random_device rd;
  return p.filename().string() + ".tmp" + std::to_string(rd() % 1000000);
}

// "<name>.tmp<digits>": only the names this module gives.
bool isOurTemp(const std::string& entry, const std::string& name) {
  if (entry.size() <= name.size() + 4 || entry.compare(0, name.size(), name) != 0 ||
      entry.compare(name.size(), 4, ".tmp") != 0)
    return false;
  for (size_t i = name.size() + 4; i < entry.size(); ++i)
    if (entry[i] < '0' || entry[i] > '9') return false;
  return true;
}

// Removes what killed writers left beside `p`: our own names, plain files of
// this user, old, and with no writer holding them (the lock dies with the
// writer). Anything else is left alone.
void cleanStaleTemps(const fs::path& p) {
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const std::string name = p.filename().string();
  std::error_code ec;
  const time_t now = ::time(nullptr);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!isOurTemp(entry, name)) continue;
    const fs::path tmp = dir / entry;
    int fd = ::open(tmp.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st, again;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       now - st.st_mtime > kStaleSeconds && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
                       ::lstat(tmp.c_str(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino;
    if (stale) ::unlink(tmp.c_str());
    ::close(fd);
  }
}

std::optional<File::WriteFailure> failure(ErrorKind kind, std::string reason) {
  return File::WriteFailure{kind, std::move(reason)};
}

// What stands at `p` before it is replaced or grown: nothing, or a plain file.
std::optional<File::WriteFailure> checkTarget(const fs::path& p, struct stat* st, bool* exists) {
  *exists = false;
  if (::lstat(p.c_str(), st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return failure(ErrorKind::IO, "não foi possível ver o arquivo (" + sysError() + ")");
  }
  if (S_ISLNK(st->st_mode)) return failure(ErrorKind::IO, kLinkReason);
  if (!S_ISREG(st->st_mode)) return failure(ErrorKind::IO, S_ISDIR(st->st_mode) ? "é uma pasta" : kNotRegular);
  *exists = true;
  return std::nullopt;
}

}  // namespace

std::optional<File::WriteFailure> File::tryWriteWholeFile(const fs::path& p,
                                                          std::initializer_list<std::pair<const void*, size_t>> parts,
                                                          bool durable) {
  struct stat old;
  bool existed;
  if (auto refused = checkTarget(p, &old, &existed)) return refused;
  const fs::path tmp = p.parent_path() / tempName(p);
  // Private until it has the old file's owner and mode.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : 0644);
  if (fd < 0) {
    if (errno == ENOENT) return failure(ErrorKind::NotFound, "a pasta não existe");
    return failure(ErrorKind::IO, "não foi possível criar o arquivo (" + sysError() + ")");
  }
  File f;
  f.handle_ = fd;
  f.path_ = tmp;
  auto drop = [&](ErrorKind kind, std::string reason) {
    f = File();
    ::unlink(tmp.c_str());
    return failure(kind, std::move(reason));
  };
  // Held while the file is written: the sign, for cleanStaleTemps, that its writer lives.
  if (!f.tryLockExclusive()) return drop(ErrorKind::IO, "não foi possível travar o arquivo temporário");
  if (existed) {
    // The owner first: a change of owner clears the set-id bits of the mode.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0) return drop(ErrorKind::IO, "não foi possível dar ao arquivo as permissões do anterior (" + sysError() + ")");
  }
  try {
    f.writeParts(parts);
  } catch (const FileError&) {
    return drop(ErrorKind::IO, "erro de gravação (" + sysError() + ")");
  }
  if (durable && ::fsync(fd) != 0) return drop(ErrorKind::IO, "erro ao gravar o arquivo (" + sysError() + ")");
  f.unlockSystem();
  // The name may have become a folder or a link meanwhile: rename replaces a
  // link itself, and fails on a folder.
  if (::rename(tmp.c_str(), p.c_str()) != 0) return drop(ErrorKind::IO, "não foi possível gravar o arquivo (" + sysError() + ")");
  f = File();
  cleanStaleTemps(p);
  return std::nullopt;
}

std::optional<File::WriteFailure> File::tryAppend(const fs::path& p, const void* data, size_t n) {
  int fd;
  do {
    fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) return failure(ErrorKind::IO, kLinkReason);
    if (errno == ENOENT) return failure(ErrorKind::NotFound, "a pasta não existe");
    if (errno == EISDIR) return failure(ErrorKind::IO, "é uma pasta");
    // A FIFO with no reader answers ENXIO instead of waiting for one.
    if (errno == ENXIO) return failure(ErrorKind::IO, kNotRegular);
    return failure(ErrorKind::IO, "não foi possível abrir o arquivo (" + sysError() + ")");
  }
  File f;
  f.handle_ = fd;
  f.path_ = p;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return failure(ErrorKind::IO, kNotRegular);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const char* at = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t r = ::write(fd, at, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return failure(ErrorKind::IO, "erro de gravação (" + sysError() + ")");
    }
    at += r;
    n -= size_t(r);
  }
  return std::nullopt;
}

}  // namespace os
