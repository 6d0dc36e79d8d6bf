// The file layer on POSIX: pread/pwrite, open-file-description locks, rename.
#include "os/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  ioFail(p, "o arquivo é um link simbólico; por segurança, a tabela não é gravada através dele");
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

void File::lockSystem(bool exclusive) const {
  const File& f = *this;
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  // Open-file-description locks: held per open file, not per process, so
  // closing another handle of the same file does not drop them.
  while (fcntl(int(f.handle_), F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    throw FileError(ErrorKind::Locked, "Tabela " + f.path_.string() + ": não foi possível travar o arquivo (" + sysError() + ")");
  }
}

void File::unlockSystem() const noexcept {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fcntl(int(handle_), F_OFD_SETLK, &fl);
}

void File::writeWholeFile(const fs::path& p, std::initializer_list<std::pair<const void*, size_t>> parts, bool durable) {
  struct stat st;
  if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) linkRefused(p);
  std::random_device rd;
  const fs::path tmp = p.parent_path() / (p.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ENOENT) throw FileError(ErrorKind::NotFound, "Tabela " + p.string() + ": a pasta não existe");
    ioFail(p, "não foi possível criar o arquivo (" + sysError() + ")");
  }
  File f;
  f.handle_ = fd;
  f.path_ = tmp;
  try {
    uint64_t off = 0;
    for (auto& part : parts) {
      f.writeAt(off, part.first, part.second);
      off += part.second;
    }
    if (durable && ::fsync(fd) != 0) ioFail(p, "erro ao gravar o arquivo (" + sysError() + ")");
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

}  // namespace os
