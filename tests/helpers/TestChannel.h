// The other end of the viewer's channel played by a test, byte by byte, on a
// plain POSIX socket: what a misbehaving viewer could send.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include "os/ChannelAddress_posix.h"

namespace testutil {

// A socket listening on `path` with room for `backlog` waiting connections; -1
// on failure.
inline int listenAt(const QByteArray& path, int backlog = 16) {
  sockaddr_un addr;
  if (!os::channelAddress(std::string_view(path.constData(), size_t(path.size())), addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection to the socket at `path`, made as any client of this user
// would; -1 on failure.
inline int connectTo(const QByteArray& path) {
  sockaddr_un addr;
  if (!os::channelAddress(std::string_view(path.constData(), size_t(path.size())), addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The next connection within `ms`; -1 when none came.
inline int acceptOne(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Bytes up to and including the first "\n", read within `ms`; whatever came
// when the time ran out or the other end closed.
inline QByteArray readLineWithin(int fd, int ms) {
  QByteArray line;
  QElapsedTimer t;
  t.start();
  while (!line.endsWith('\n') && t.elapsed() < ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(ms - t.elapsed())) <= 0) break;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

// All of `bytes`, whatever the other end does (no SIGPIPE); false when it
// could not all be written.
inline bool sendAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace testutil
