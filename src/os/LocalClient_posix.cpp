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
  std::unique_ptr<QSocketNotifier> aviso;
};

namespace {

int restante(const QDeadlineTimer& prazo) { return int(std::max<qint64>(0, prazo.remainingTime())); }

// Waits for `evento` on `fd` until the deadline; false when the time ran out.
bool espera(int fd, short evento, const QDeadlineTimer& prazo) {
  for (;;) {
    pollfd p{fd, evento, 0};
    const int r = ::poll(&p, 1, restante(prazo));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

LocalClient::LocalClient(qsizetype maxLine, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), maxLine_(maxLine) {}

LocalClient::~LocalClient() { shutDown(); }

bool LocalClient::connectTo(const QString& nome, int prazoMs) {
  shutDown();
  const QByteArray caminho = QFile::encodeName(nome);
  sockaddr_un addr;
  if (!channelAddress(std::string_view(caminho.constData(), size_t(caminho.size())), addr)) return false;

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const QDeadlineTimer prazo(prazoMs);
  bool isOn = false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EISCONN) {
      isOn = true;
      break;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN) {
      // The listener's queue is full (Linux): ask again a little later.
      if (prazo.hasExpired()) break;
      ::poll(nullptr, 0, std::min(10, restante(prazo)));
      continue;
    }
    if (e == EINPROGRESS || e == EALREADY) {
      int erro = 0;
      socklen_t n = sizeof erro;
      isOn = espera(fd, POLLOUT, prazo) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro == 0;
    }
    break;
  }
  if (!isOn) {
    ::close(fd);
    return false;
  }
  d->fd = fd;
  d->aviso = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(d->aviso.get(), &QSocketNotifier::activated, this, [this] {
    char bloco[16384];
    for (;;) {
      const qsizetype livre = freeRoom();
      if (livre <= 0) {
        // Full: what is still on its way waits in the system until nextLine() makes room.
        d->aviso->setEnabled(false);
        break;
      }
      const ssize_t n = ::recv(d->fd, bloco, size_t(std::min<qsizetype>(livre, qsizetype(sizeof bloco))), MSG_DONTWAIT);
      if (n > 0) {
        buffer_.append(bloco, qsizetype(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Closed (0) or failed: what arrived before stays readable.
      ended_ = true;
      d->aviso->setEnabled(false);
      break;
    }
    emit dataArrived();
  });
  return true;
}

bool LocalClient::isConnected() const { return d->fd >= 0 && !ended_; }

std::intptr_t LocalClient::nativeHandle() const { return d->fd; }

bool LocalClient::sendBytes(const QByteArray& dados, int prazoMs) {
  const QDeadlineTimer prazo(prazoMs);
  const char* p = dados.constData();
  size_t falta = size_t(dados.size());
  while (falta > 0) {
    if (!isConnected()) return false;
    // No SIGPIPE when the other end has gone: the error says so instead.
    const ssize_t n = ::send(d->fd, p, falta, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      falta -= size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!espera(d->fd, POLLOUT, prazo)) return false;
    } else {
      ended_ = true;
      if (d->aviso) d->aviso->setEnabled(false);
      return false;
    }
  }
  return true;
}

void LocalClient::resume() {
  if (d->aviso && !ended_ && !cutLine_) d->aviso->setEnabled(true);
}

void LocalClient::shutDown() {
  d->aviso.reset();
  if (d->fd >= 0) ::close(d->fd);
  d->fd = -1;
  buffer_.clear();
  ended_ = false;
  cutLine_ = false;
}

}  // namespace os
