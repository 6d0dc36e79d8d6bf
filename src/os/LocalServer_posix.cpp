#include "os/LocalServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>

#include "os/LocalChannel.h"
#include "os/ChannelAddress_posix.h"
#include "os/SystemError.h"
#include "os/UserId.h"

namespace os {

struct LocalServer::Impl {
  int fd = -1;
  // Held in reserve: when descriptors run out it is let go for a moment to
  // take the waiting connection in and close it, so that the client hears
  // "no" at once and the queue does not spin the event loop.
  int spareFd = -1;
  QByteArray path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::unique_ptr<QSocketNotifier> notifier;
};

LocalServer::LocalServer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

LocalServer::~LocalServer() { shutDown(); }

bool LocalServer::listenOn(const QString& name, QString* error) {
  shutDown();
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    if (d->fd >= 0) ::close(d->fd);
    d->fd = -1;
    return false;
  };
  const QByteArray path = name.toLocal8Bit();
  sockaddr_un addr;
  if (!channelAddress(std::string_view(path.constData(), size_t(path.size())), addr))
    return fail(QStringLiteral("Nome de canal inválido: %1.").arg(name));

  std::string what;
  switch (channelHolder(path.toStdString(), &what)) {
    case ChannelHolder::None: break;
    case ChannelHolder::OurSocket:
      // Left by a viewer that died, unless someone still listens on it.
      if (!removeAbandonedChannel(path.toStdString(), &what))
        return fail(QStringLiteral("O canal %1 não pôde ser aberto: %2.").arg(name, QString::fromStdString(what)));
      break;
    case ChannelHolder::Other:
      return fail(QStringLiteral("O nome do canal %1 já está ocupado por %2; por segurança ele não é removido nem usado.")
                       .arg(name, QString::fromStdString(what)));
  }

  d->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (d->fd < 0) return fail(QStringLiteral("Não foi possível criar o canal %1: %2.").arg(name, QString::fromStdString(errorText(errno))));
  if (::bind(d->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(QStringLiteral("Não foi possível abrir o canal %1: %2.").arg(name, QString::fromStdString(errorText(errno))));
  struct stat st;
  ::chmod(path.constData(), 0600);
  if (::lstat(path.constData(), &st) != 0 || ::listen(d->fd, 16) != 0) {
    const int e = errno;
    ::unlink(path.constData());
    return fail(QStringLiteral("Não foi possível abrir o canal %1: %2.").arg(name, QString::fromStdString(errorText(e))));
  }
  d->path = path;
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  d->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
  connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
    for (;;) {
      const int c = ::accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        const int e = errno;
        if (e == EINTR || e == ECONNABORTED) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) return;
        if ((e == EMFILE || e == ENFILE) && d->spareFd >= 0) {
          ::close(d->spareFd);
          const int drop = ::accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (drop >= 0) ::close(drop);
          d->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          if (drop >= 0) continue;
        }
        // Nothing to take connections in with: listen again a little later,
        // the socket and its name stay as they are.
        d->notifier->setEnabled(false);
        QTimer::singleShot(200, this, [this] {
          if (d->notifier) d->notifier->setEnabled(true);
        });
        return;
      }
      std::string who;
      if (!peerIsThisUser(c, true, &who)) {
        ::close(c);
        emit connectionRefused(QString::fromStdString(who));
        continue;
      }
      auto* s = new QLocalSocket(this);
      if (!s->setSocketDescriptor(c)) {
        ::close(c);
        delete s;
        continue;
      }
      emit connectionArrived(s);
    }
  });
  return true;
}

void LocalServer::shutDown() {
  d->notifier.reset();
  if (d->fd >= 0) ::close(d->fd);
  d->fd = -1;
  if (d->spareFd >= 0) ::close(d->spareFd);
  d->spareFd = -1;
  if (!d->path.isEmpty()) {
    // Only the socket made here: a name taken over since is not ours to remove.
    struct stat st;
    if (::lstat(d->path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == d->dev && st.st_ino == d->ino)
      ::unlink(d->path.constData());
    d->path.clear();
  }
}

}  // namespace os
