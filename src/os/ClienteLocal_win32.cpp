/*
 * Connects to a named local channel, sends with a deadline and collects what arrives in buffer_.
 * Arriving data is moved by puxa and announced with chegou; linha then takes a line out and calls
 * retoma, which fills the freed room from the socket. A lost connection sets fim_ and is announced
 * by the same signal.
 */
#include <QDeadlineTimer>
#include <QLocalSocket>

#include "os/ClienteLocal.h"

namespace os {

struct ClienteLocal::Impl {
  QLocalSocket socket;
  // Moves what the pipe holds into the line buffer, up to its room.
  void puxa(ClienteLocal& c) {
    // Room is asked again after each read. When it runs out, the rest waits in the socket until
    // linha frees some.
    for (qsizetype livre = c.espaco(); livre > 0 && socket.bytesAvailable() > 0; livre = c.espaco())
      c.buffer_ += socket.read(livre);
  }
};

ClienteLocal::ClienteLocal(qsizetype maxLinha, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), maxLinha_(maxLinha) {
  // The pipe is read no further ahead than the line buffer holds.
  d->socket.setReadBufferSize(maxLinha + 1);
  connect(&d->socket, &QLocalSocket::readyRead, this, [this] {
    d->puxa(*this);
    emit chegou();
  });
  connect(&d->socket, &QLocalSocket::disconnected, this, [this] {
    fim_ = true;
    emit chegou();
  });
}

ClienteLocal::~ClienteLocal() { fecha(); }

bool ClienteLocal::conecta(const QString& nome, int prazoMs) {
  // Drops any earlier connection together with its buffered bytes and flags, so the new one starts
  // empty.
  fecha();
  d->socket.connectToServer(nome);
  if (d->socket.waitForConnected(prazoMs)) return true;
  fecha();
  return false;
}

bool ClienteLocal::conectado() const { return !fim_ && d->socket.state() == QLocalSocket::ConnectedState; }

std::intptr_t ClienteLocal::descritor() const { return conectado() ? std::intptr_t(d->socket.socketDescriptor()) : -1; }

bool ClienteLocal::envia(const QByteArray& dados, int prazoMs) {
  if (!conectado() || d->socket.write(dados) != dados.size()) return false;
  const QDeadlineTimer prazo(prazoMs);
  // write only queues the bytes, so this waits until they have left, with each wait limited to
  // what remains of the deadline. After a false, part of the data may already have been sent.
  while (d->socket.bytesToWrite() > 0) {
    if (!conectado() || prazo.hasExpired()) return false;
    d->socket.waitForBytesWritten(int(prazo.remainingTime()));
  }
  return true;
}

void ClienteLocal::retoma() { d->puxa(*this); }

void ClienteLocal::fecha() {
  {
    // abort can emit disconnected, whose handler would set fim_ and emit chegou for a close asked
    // for here, even from the destructor. The inner block ends the silence before the fields are
    // reset.
    const QSignalBlocker quieto(&d->socket);
    d->socket.abort();
  }
  buffer_.clear();
  fim_ = false;
  cortada_ = false;
}

}  // namespace os
