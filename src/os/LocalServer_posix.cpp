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
  int reserva = -1;
  QByteArray caminho;
  dev_t dev = 0;
  ino_t ino = 0;
  std::unique_ptr<QSocketNotifier> aviso;
};

LocalServer::LocalServer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

LocalServer::~LocalServer() { shutDown(); }

bool LocalServer::listenOn(const QString& nome, QString* erro) {
  shutDown();
  auto falha = [&](const QString& why) {
    if (erro) *erro = why;
    if (d->fd >= 0) ::close(d->fd);
    d->fd = -1;
    return false;
  };
  const QByteArray path = nome.toLocal8Bit();
  sockaddr_un addr;
  if (!channelAddress(std::string_view(path.constData(), size_t(path.size())), addr))
    return falha(QStringLiteral("Nome de canal inválido: %1.").arg(nome));

  std::string oque;
  switch (channelHolder(path.toStdString(), &oque)) {
    case ChannelHolder::None: break;
    case ChannelHolder::OurSocket:
      // Left by a viewer that died, unless someone still listens on it.
      if (!removeAbandonedChannel(path.toStdString(), &oque))
        return falha(QStringLiteral("O canal %1 não pôde ser aberto: %2.").arg(nome, QString::fromStdString(oque)));
      break;
    case ChannelHolder::Other:
      return falha(QStringLiteral("O nome do canal %1 já está ocupado por %2; por segurança ele não é removido nem usado.")
                       .arg(nome, QString::fromStdString(oque)));
  }

  d->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (d->fd < 0) return falha(QStringLiteral("Não foi possível criar o canal %1: %2.").arg(nome, QString::fromStdString(errorText(errno))));
  if (::bind(d->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return falha(QStringLiteral("Não foi possível abrir o canal %1: %2.").arg(nome, QString::fromStdString(errorText(errno))));
  struct stat st;
  ::chmod(path.constData(), 0600);
  if (::lstat(path.constData(), &st) != 0 || ::listen(d->fd, 16) != 0) {
    const int e = errno;
    ::unlink(path.constData());
    return falha(QStringLiteral("Não foi possível abrir o canal %1: %2.").arg(nome, QString::fromStdString(errorText(e))));
  }
  d->caminho = path;
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  d->reserva = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  d->aviso = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
  connect(d->aviso.get(), &QSocketNotifier::activated, this, [this] {
    for (;;) {
      const int c = ::accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        const int e = errno;
        if (e == EINTR || e == ECONNABORTED) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) return;
        if ((e == EMFILE || e == ENFILE) && d->reserva >= 0) {
          ::close(d->reserva);
          const int drop = ::accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (drop >= 0) ::close(drop);
          d->reserva = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          if (drop >= 0) continue;
        }
        // Nothing to take connections in with: listen again a little later,
        // the socket and its name stay as they are.
        d->aviso->setEnabled(false);
        QTimer::singleShot(200, this, [this] {
          if (d->aviso) d->aviso->setEnabled(true);
        });
        return;
      }
      std::string quem;
      if (!peerIsThisUser(c, true, &quem)) {
        ::close(c);
        emit connectionRefused(QString::fromStdString(quem));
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
  d->aviso.reset();
  if (d->fd >= 0) ::close(d->fd);
  d->fd = -1;
  if (d->reserva >= 0) ::close(d->reserva);
  d->reserva = -1;
  if (!d->caminho.isEmpty()) {
    // Only the socket made here: a name taken over since is not ours to remove.
    struct stat st;
    if (::lstat(d->caminho.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == d->dev && st.st_ino == d->ino)
      ::unlink(d->caminho.constData());
    d->caminho.clear();
  }
}

}  // namespace os
