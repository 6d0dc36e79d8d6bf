/*
 * Reads a whole file through one descriptor. The type and size are asked of the opened descriptor,
 * not of the path, so they belong to the file that is read even if the name is replaced meanwhile.
 * The loop then reads to the end of the file, growing the buffer as needed but to no more than one
 * byte past the limit.
 */
#include "os/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "os/SystemError.h"

namespace os {

std::optional<QByteArray> readFileBounded(const QString& path, qint64 limit, QString* error, bool* missing,
                                            bool cutAtLimit) {
  if (missing) *missing = false;
  const ReadFailure fail{error};
  auto systemFailure = [&](int e) { return fail(QString::fromStdString(errorText(e))); };
  const QByteArray name = QFile::encodeName(path);
  int fd;
  do {
    fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    return systemFailure(errno);
  }
  // Closes the descriptor on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } shutDown{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return systemFailure(errno);
  if (S_ISDIR(st.st_mode)) return fail(QStringLiteral("é uma pasta"));
  if (!S_ISREG(st.st_mode)) return fail(QStringLiteral("não é um arquivo comum (é um pipe, dispositivo ou canal)"));
  if (st.st_size > limit && !cutAtLimit) return fail(tooLargeText(st.st_size, limit));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The file may still grow while it is read: never past the limit.
  QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, limit)), Qt::Uninitialized);
  qint64 got = 0;
  for (;;) {
    // A full buffer does not prove the end of the file, so room is added and read again. With a
    // limit of 10 and a 10-byte file, the buffer grows to 11: a read of 0 bytes confirms the end,
    // while an eleventh byte shows that the file has grown too large.
    if (got == bytes.size()) {
      if (cutAtLimit && got >= limit) break;
      if (got > limit) return fail(tooLargeText(got, limit));
      bytes.resize(qsizetype(std::min<qint64>(limit + 1, got + 64 * 1024)));
      if (got == bytes.size()) return fail(tooLargeText(got, limit));
    }
    const ssize_t r = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return systemFailure(errno);
    }
    if (r == 0) break;
    got += r;
  }
  // That extra byte may have been filled when the file was shorter than the limit at first.
  if (cutAtLimit) got = std::min(got, limit);
  if (got > limit) return fail(tooLargeText(got, limit));
  bytes.truncate(qsizetype(got));
  return bytes;
}

}  // namespace os
