#include "viewer/ViewerServer.h"

#include <QLocalSocket>
#include <QPointer>
#include <QVariant>

#include "os/UserId.h"
#include "runner/Protocol.h"

namespace viewer {

namespace {

// False when the connection was dropped: the other end left too much of
// the answers unread.
bool reply(QLocalSocket* s, runner::proto::Type t, const QString& message = {}) {
  runner::proto::Message m;
  m.type = t;
  m.message = message;
  s->write(runner::proto::encode(m));
  s->flush();
  if (s->bytesToWrite() <= runner::proto::kMaxUnread) return true;
  s->abort();
  s->deleteLater();
  return false;
}

// Set on a connection while the rest of an over-long line is being dropped.
constexpr const char* kDropping = "relcpDescartando";

}  // namespace

ViewerServer::ViewerServer(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  connect(&server_, &os::LocalServer::connectionArrived, this, &ViewerServer::onConnection);
  connect(&server_, &os::LocalServer::connectionRefused, this, &ViewerServer::strangerRefused);
}

ViewerServer::~ViewerServer() { server_.shutDown(); }

bool ViewerServer::listen(QString* error) {
  QString why;
  const auto channel = runner::proto::channelName(name_, &why);
  if (!channel) {
    if (error) *error = why;
    return false;
  }
  channel_ = *channel;
  {
    QLocalSocket probe;
    probe.connectToServer(channel_);
    if (probe.waitForConnected(500)) {
      std::string who;
      if (error)
        *error = os::peerIsThisUser(probe.socketDescriptor(), false, &who)
                     ? QStringLiteral("Outro visualizador de relatórios já está aberto.")
                     : QStringLiteral("O canal %1 está ocupado por um programa de outro usuário (%2); o visualizador não "
                                      "foi aberto.")
                           .arg(channel_, QString::fromStdString(who));
      return false;
    }
  }
  // Nobody answers: a socket of ours left by a viewer that died is replaced,
  // anything else holding the name is refused.
  return server_.listenOn(channel_, error);
}

void ViewerServer::onConnection(QLocalSocket* s) {
  // A line and the byte that tells it is too long; the rest waits in the system.
  s->setReadBufferSize(runner::proto::kMaxLine + 1);
  connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
  connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
}

void ViewerServer::onReadyRead(QLocalSocket* s) {
  // readLine(kMaxLine + 1) stops at the newline or after kMaxLine + 1 bytes:
  // a piece without its newline at that size is a line too long, dropped up
  // to its end however long it runs, so that no tail of it is ever taken
  // for a message.
  while (s->state() == QLocalSocket::ConnectedState && s->bytesAvailable() > 0) {
    const bool dropping = s->property(kDropping).toBool();
    if (!dropping && !s->canReadLine() && s->bytesAvailable() <= runner::proto::kMaxLine) return;  // the rest of the line is on its way
    const QByteArray piece = s->readLine(runner::proto::kMaxLine + 1);
    const bool whole = piece.endsWith('\n');
    if (dropping) {
      if (whole) s->setProperty(kDropping, false);
      continue;
    }
    if (!whole || piece.size() > runner::proto::kMaxLine) {
      if (!reply(s, runner::proto::Type::Error, QStringLiteral("Mensagem recusada: longa demais."))) return;
      if (!whole) s->setProperty(kDropping, true);
      continue;
    }
    handleLine(s, piece);
  }
}

void ViewerServer::handleLine(QLocalSocket* s, const QByteArray& line) {
  QString why;
  const auto m = runner::proto::decode(line, &why);
  if (!m) {
    reply(s, runner::proto::Type::Error, QStringLiteral("Mensagem recusada: %1.").arg(why));
    return;
  }
  switch (m->type) {
    case runner::proto::Type::Ping: reply(s, runner::proto::Type::Ok); break;
    case runner::proto::Type::Quit:
      reply(s, runner::proto::Type::Ok);
      emit quitRequested();
      break;
    case runner::proto::Type::Load: {
      if (busy_ || !handler_) {
        reply(s, runner::proto::Type::Busy);
        break;
      }
      // The module may have hung up by the time the answer comes.
      handler_(m->request, [s = QPointer<QLocalSocket>(s)](const QString& err) {
        if (!s) return;
        if (err.isEmpty()) reply(s, runner::proto::Type::Ok);
        else reply(s, runner::proto::Type::Error, err);
      });
      break;
    }
    default: reply(s, runner::proto::Type::Error, QStringLiteral("Mensagem recusada: pedido desconhecido.")); break;
  }
}

}  // namespace viewer
