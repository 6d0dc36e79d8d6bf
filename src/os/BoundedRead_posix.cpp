#include "os/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "os/SystemError.h"

namespace os {

std::optional<QByteArray> readFileBounded(const QString& caminho, qint64 limite, QString* erro, bool* inexistente,
                                            bool cutAtLimit) {
  if (inexistente) *inexistente = false;
  const ReadFailure falha{erro};
  auto doSistema = [&](int e) { return falha(QString::fromStdString(errorText(e))); };
  const QByteArray nome = QFile::encodeName(caminho);
  int fd;
  do {
    fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (inexistente) *inexistente = errno == ENOENT;
    return doSistema(errno);
  }
  struct Fecha {
    int fd;
    ~Fecha() { ::close(fd); }
  } shutDown{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return doSistema(errno);
  if (S_ISDIR(st.st_mode)) return falha(QStringLiteral("é uma pasta"));
  if (!S_ISREG(st.st_mode)) return falha(QStringLiteral("não é um arquivo comum (é um pipe, dispositivo ou canal)"));
  if (st.st_size > limite && !cutAtLimit) return falha(tooLargeText(st.st_size, limite));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The file may still grow while it is read: never past the limit.
  QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, limite)), Qt::Uninitialized);
  qint64 lido = 0;
  for (;;) {
    if (lido == bytes.size()) {
      if (cutAtLimit && lido >= limite) break;
      if (lido > limite) return falha(tooLargeText(lido, limite));
      bytes.resize(qsizetype(std::min<qint64>(limite + 1, lido + 64 * 1024)));
      if (lido == bytes.size()) return falha(tooLargeText(lido, limite));
    }
    const ssize_t r = ::read(fd, bytes.data() + lido, size_t(bytes.size() - lido));
    if (r < 0) {
      if (errno == EINTR) continue;
      return doSistema(errno);
    }
    if (r == 0) break;
    lido += r;
  }
  if (cutAtLimit) lido = std::min(lido, limite);
  if (lido > limite) return falha(tooLargeText(lido, limite));
  bytes.truncate(qsizetype(lido));
  return bytes;
}

}  // namespace os
