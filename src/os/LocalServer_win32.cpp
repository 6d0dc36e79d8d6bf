/*
 * Opens a QLocalServer and hands on the connections whose peer passes peerIsThisUser, while the
 * others are reported and dropped. The constructor connects the handler once, so listenOn() only
 * has to open the name.
 */
#include "os/LocalServer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "os/UserId.h"

namespace os {

struct LocalServer::Impl {
  QLocalServer server;
};

LocalServer::LocalServer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
  connect(&d->server, &QLocalServer::newConnection, this, [this] {
    // One signal may stand for several waiting sockets, so the queue is emptied until it gives
    // null.
    while (QLocalSocket* s = d->server.nextPendingConnection()) {
      std::string who;
      if (!peerIsThisUser(s->socketDescriptor(), true, &who)) {
        emit connectionRefused(QString::fromStdString(who));
        s->abort();
        s->deleteLater();
        continue;
      }
      // Qt makes the socket a child of the QLocalServer; moved here, it does not go with that one.
      s->setParent(this);
      emit connectionArrived(s);
    }
  });
}

LocalServer::~LocalServer() { shutDown(); }

bool LocalServer::listenOn(const QString& name, QString* error) {
  // The pipe's access list names this user alone.
  d->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (d->server.listen(name)) return true;
  if (error) *error = QStringLiteral("Não foi possível abrir o canal %1.").arg(name);
  return false;
}

void LocalServer::shutDown() { d->server.close(); }

}  // namespace os
