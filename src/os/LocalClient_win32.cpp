#include <QDeadlineTimer>
#include <QLocalSocket>

#include "os/LocalClient.h"

namespace os {

struct LocalClient::Impl {
  QLocalSocket socket;
  // Moves what the pipe holds into the line buffer, up to its room.
  void puxa(LocalClient& c) {
    for (qsizetype livre = c.freeRoom(); livre > 0 && socket.bytesAvailable() > 0; livre = c.freeRoom())
      c.buffer_ += socket.read(livre);
  }
};

LocalClient::LocalClient(qsizetype maxLine, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), maxLine_(maxLine) {
  // The pipe is read no further ahead than the line buffer holds.
  d->socket.setReadBufferSize(maxLine + 1);
  connect(&d->socket, &QLocalSocket::readyRead, this, [this] {
    d->puxa(*this);
    emit dataArrived();
  });
  connect(&d->socket, &QLocalSocket::disconnected, this, [this] {
    ended_ = true;
    emit dataArrived();
  });
}

LocalClient::~LocalClient() { shutDown(); }

bool LocalClient::connectTo(const QString& nome, int prazoMs) {
  shutDown();
  d->socket.connectToServer(nome);
  if (d->socket.waitForConnected(prazoMs)) return true;
  shutDown();
  return false;
}

bool LocalClient::isConnected() const { return !ended_ && d->socket.state() == QLocalSocket::ConnectedState; }

std::intptr_t LocalClient::nativeHandle() const { return isConnected() ? std::intptr_t(d->socket.socketDescriptor()) : -1; }

bool LocalClient::sendBytes(const QByteArray& dados, int prazoMs) {
  if (!isConnected() || d->socket.write(dados) != dados.size()) return false;
  const QDeadlineTimer prazo(prazoMs);
  while (d->socket.bytesToWrite() > 0) {
    if (!isConnected() || prazo.hasExpired()) return false;
    d->socket.waitForBytesWritten(int(prazo.remainingTime()));
  }
  return true;
}

void LocalClient::resume() { d->puxa(*this); }

void LocalClient::shutDown() {
  {
    const QSignalBlocker quieto(&d->socket);
    d->socket.abort();
  }
  buffer_.clear();
  ended_ = false;
  cutLine_ = false;
}

}  // namespace os
