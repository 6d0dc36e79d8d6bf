/*
 * Runs the client over a non-blocking stream socket. connectTo() opens it and sets up a notifier,
 * whose handler moves arriving bytes into buffer_ as far as freeRoom() allows and then emits
 * dataArrived(). nextLine() makes room again and, through resume(), turns the notifier back on. A
 * failed send or the end of the stream sets ended_, which holds until shutDown(); connectTo()
 * calls that first, so unread bytes of an earlier connection are dropped.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

#include "os/LocalClient.h"
#include "os/ChannelAddress_posix.h"

namespace os {

struct LocalClient::Impl {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
};

namespace {

// Kept from going below 0: poll() takes a negative time as no limit.
int remainingMs(const QDeadlineTimer& deadline) { return int(std::max<qint64>(0, deadline.remainingTime())); }

// Waits for `events` on `fd` until the deadline; false when the time ran out.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, remainingMs(deadline));
    if (r > 0) return true;
    // A signal cut the wait short: the next turn waits only for the time still left.
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

LocalClient::LocalClient(qsizetype maxLine, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), maxLine_(maxLine) {}

LocalClient::~LocalClient() { shutDown(); }

bool LocalClient::connectTo(const QString& name, int timeoutMs) {
  shutDown();
  const QByteArray path = QFile::encodeName(name);
  sockaddr_un addr;
  if (!channelAddress(std::string_view(path.constData(), size_t(path.size())), addr)) return false;

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const QDeadlineTimer deadline(timeoutMs);
  bool isOn = false;
  for (;;) {
    // EISCONN: a connect() interrupted by a signal may have gone through by the time it is called
    // again.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EISCONN) {
      isOn = true;
      break;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN) {
      // The listener's queue is full (Linux): ask again a little later.
      if (deadline.hasExpired()) break;
      ::poll(nullptr, 0, std::min(10, remainingMs(deadline)));
      continue;
    }
    if (e == EINPROGRESS || e == EALREADY) {
      int sockError = 0;
      socklen_t n = sizeof sockError;
      // Writable only means the attempt is over; SO_ERROR tells whether it succeeded.
      isOn = waitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &sockError, &n) == 0 && sockError == 0;
    }
    break;
  }
  if (!isOn) {
    ::close(fd);
    return false;
  }
  d->fd = fd;
  d->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
    char chunk[16384];
    for (;;) {
      // Asked anew each turn, as the buffer grows: a room of 20000 is read as at most 16384 bytes,
      // then 3616.
      const qsizetype room = freeRoom();
      if (room <= 0) {
        // Full: what is still on its way waits in the system until nextLine() makes room.
        d->notifier->setEnabled(false);
        break;
      }
      const ssize_t n = ::recv(d->fd, chunk, size_t(std::min<qsizetype>(room, qsizetype(sizeof chunk))), MSG_DONTWAIT);
      if (n > 0) {
        buffer_.append(chunk, qsizetype(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Closed (0) or failed: what arrived before stays readable.
      ended_ = true;
      d->notifier->setEnabled(false);
      break;
    }
    emit dataArrived();
  });
  return true;
}

bool LocalClient::isConnected() const { return d->fd >= 0 && !ended_; }

// Still the open descriptor after the other end has closed; shutDown() makes it -1.
std::intptr_t LocalClient::nativeHandle() const { return d->fd; }

bool LocalClient::sendBytes(const QByteArray& bytes, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  const char* p = bytes.constData();
  size_t left = size_t(bytes.size());
  while (left > 0) {
    if (!isConnected()) return false;
    // No SIGPIPE when the other end has gone: the error says so instead.
    const ssize_t n = ::send(d->fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      left -= size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // One deadline covers all the bytes, not each piece; on a timeout, those already sent stay
      // sent.
      if (!waitFor(d->fd, POLLOUT, deadline)) return false;
    } else {
      ended_ = true;
      if (d->notifier) d->notifier->setEnabled(false);
      return false;
    }
  }
  return true;
}

void LocalClient::resume() {
  // An ended socket stays readable and would wake the notifier without pause; after a cut line
  // there is never room.
  if (d->notifier && !ended_ && !cutLine_) d->notifier->setEnabled(true);
}

void LocalClient::shutDown() {
  // The notifier goes before the descriptor it watches is closed, since the system may reuse that
  // number.
  d->notifier.reset();
  if (d->fd >= 0) ::close(d->fd);
  d->fd = -1;
  buffer_.clear();
  ended_ = false;
  cutLine_ = false;
}

}  // namespace os
