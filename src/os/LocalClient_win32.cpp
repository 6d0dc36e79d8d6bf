/*
 * Runs the client over QLocalSocket. Its readyRead signal has pull() move bytes into buffer_; what
 * finds no room stays in the socket until nextLine() calls resume(), which pulls again. A
 * disconnect sets ended_, and both signals end in dataArrived().
 */
#include <QDeadlineTimer>
#include <QLocalSocket>

#include "os/LocalClient.h"

namespace os {

struct LocalClient::Impl {
  QLocalSocket socket;
  // Moves what the pipe holds into the line buffer, up to its room.
  void pull(LocalClient& c) {
    for (qsizetype room = c.freeRoom(); room > 0 && socket.bytesAvailable() > 0; room = c.freeRoom())
      c.buffer_ += socket.read(room);
  }
};

LocalClient::LocalClient(qsizetype maxLine, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), maxLine_(maxLine) {
  // The pipe is read no further ahead than the line buffer holds.
  d->socket.setReadBufferSize(maxLine + 1);
  connect(&d->socket, &QLocalSocket::readyRead, this, [this] {
    d->pull(*this);
    emit dataArrived();
  });
  connect(&d->socket, &QLocalSocket::disconnected, this, [this] {
    ended_ = true;
    emit dataArrived();
  });
}

LocalClient::~LocalClient() { shutDown(); }

bool LocalClient::connectTo(const QString& name, int timeoutMs) {
  shutDown();
  d->socket.connectToServer(name);
  if (d->socket.waitForConnected(timeoutMs)) return true;
  shutDown();
  return false;
}

bool LocalClient::isConnected() const { return !ended_ && d->socket.state() == QLocalSocket::ConnectedState; }

std::intptr_t LocalClient::nativeHandle() const { return isConnected() ? std::intptr_t(d->socket.socketDescriptor()) : -1; }

bool LocalClient::sendBytes(const QByteArray& bytes, int timeoutMs) {
  if (!isConnected() || d->socket.write(bytes) != bytes.size()) return false;
  const QDeadlineTimer deadline(timeoutMs);
  // write() only queues the bytes; the loop waits until the socket has passed them all on.
  while (d->socket.bytesToWrite() > 0) {
    if (!isConnected() || deadline.hasExpired()) return false;
    d->socket.waitForBytesWritten(int(deadline.remainingTime()));
  }
  return true;
}

// Emits no dataArrived() for what it moves, so a caller takes lines until nextLine() gives
// nullopt.
void LocalClient::resume() { d->pull(*this); }

void LocalClient::shutDown() {
  {
    // Without the blocker, abort() could emit disconnected, and the caller would get dataArrived()
    // from its own shutDown().
    const QSignalBlocker blocker(&d->socket);
    d->socket.abort();
  }
  buffer_.clear();
  ended_ = false;
  cutLine_ = false;
}

}  // namespace os
