/*
 * Wraps a QLocalServer so that novaConexao carries just the sockets whose peer passes
 * peerIsThisUser; recusada tells of the others. escuta() opens the name and fecha() closes it,
 * also on destruction.
 */
#include "os/ServidorLocal.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "os/UserId.h"

namespace os {

struct ServidorLocal::Impl {
  QLocalServer server;
};

ServidorLocal::ServidorLocal(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
  connect(&d->server, &QLocalServer::newConnection, this, [this] {
    // Several clients may be waiting behind one signal: runs until none is left.
    while (QLocalSocket* s = d->server.nextPendingConnection()) {
      std::string quem;
      if (!peerIsThisUser(s->socketDescriptor(), true, &quem)) {
        emit recusada(QString::fromStdString(quem));
        s->abort();
        // Left to the event loop, as the socket may still have events under way.
        s->deleteLater();
        continue;
      }
      s->setParent(this);
      emit novaConexao(s);
    }
  });
}

ServidorLocal::~ServidorLocal() { fecha(); }

bool ServidorLocal::escuta(const QString& nome, QString* erro) {
  // The pipe's access list names this user alone.
  d->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (d->server.listen(nome)) return true;
  if (erro) *erro = QStringLiteral("Não foi possível abrir o canal %1.").arg(nome);
  return false;
}

void ServidorLocal::fecha() { d->server.close(); }

}  // namespace os
