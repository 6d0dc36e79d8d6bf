// The listening end of a local channel private to the user (the report
// viewer's). Every connection is checked with the system's word about the
// peer's user; another user's is dropped before a byte is read.
//
// POSIX: its own listening socket rather than QLocalServer's, which on a
// failed accept (descriptors run out) closes itself and deletes the socket
// file: here the server keeps listening, refusing only what it cannot take
// in, and it removes only the socket it made. Windows: QLocalServer's named
// pipe, opened for this user only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;

namespace os {

class LocalServer : public QObject {
  Q_OBJECT
 public:
  explicit LocalServer(QObject* parent = nullptr);
  ~LocalServer() override;

  // Listens on `name` (see channelPath). A socket of this user left there
  // is replaced; anything else holding the name is left alone and refused.
  // False with the reason (Portuguese, naming the channel) in `error`.
  bool listenOn(const QString& name, QString* error);
  // Stops listening and removes the socket, if it is still the one made here.
  void shutDown();
 signals:
  // A connection of this user's; the socket is a child of the server.
  void connectionArrived(QLocalSocket* socket);
  // A connection dropped: its peer is another user (`who`, as text).
  void connectionRefused(const QString& who);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace os
