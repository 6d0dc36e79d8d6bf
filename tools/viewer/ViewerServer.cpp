#include "viewer/ViewerServer.h"

#include <QLocalSocket>

#include "platform/report/Protocol.h"

namespace report {

namespace {

void reply(QLocalSocket* s, proto::Type t, const QString& message = {}) {
  proto::Message m;
  m.type = t;
  m.message = message;
  s->write(proto::encode(m));
  s->flush();
}

}  // namespace

ViewerServer::ViewerServer(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  connect(&server_, &QLocalServer::newConnection, this, &ViewerServer::onConnection);
}

ViewerServer::~ViewerServer() { server_.close(); }

bool ViewerServer::listen(QString* error) {
  {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(500)) {
      if (error) *error = QStringLiteral("Outro visualizador de relatórios já está aberto.");
      return false;
    }
  }
  // Nobody answers: a name left over by a viewer that died can go.
  QLocalServer::removeServer(name_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    if (error) *error = QStringLiteral("Não foi possível abrir o canal %1: %2").arg(name_, server_.errorString());
    return false;
  }
  return true;
}

void ViewerServer::onConnection() {
  while (QLocalSocket* s = server_.nextPendingConnection()) {
    connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
  }
}

void ViewerServer::onReadyRead(QLocalSocket* s) {
  while (s->canReadLine()) handleLine(s, s->readLine(proto::kMaxLine + 1));
  if (s->bytesAvailable() > proto::kMaxLine) {
    reply(s, proto::Type::Error, QStringLiteral("Mensagem recusada: longa demais."));
    s->disconnectFromServer();
  }
}

void ViewerServer::handleLine(QLocalSocket* s, const QByteArray& line) {
  QString why;
  const auto m = proto::decode(line, &why);
  if (!m) {
    reply(s, proto::Type::Error, QStringLiteral("Mensagem recusada: %1.").arg(why));
    return;
  }
  switch (m->type) {
    case proto::Type::Ping: reply(s, proto::Type::Ok); break;
    case proto::Type::Quit:
      reply(s, proto::Type::Ok);
      emit quitRequested();
      break;
    case proto::Type::Load: {
      if (busy_ || !handler_) {
        reply(s, proto::Type::Busy);
        break;
      }
      const QString err = handler_(m->request);
      if (err.isEmpty()) reply(s, proto::Type::Ok);
      else reply(s, proto::Type::Error, err);
      break;
    }
    default: reply(s, proto::Type::Error, QStringLiteral("Mensagem recusada: pedido desconhecido.")); break;
  }
}

}  // namespace report
