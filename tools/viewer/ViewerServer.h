// The viewer's end of the channel: a local server private to the user that
// answers the module's requests (see runner/Protocol.h); a
// connection of another user is dropped unread (os::LocalServer).
#pragma once

#include <QHash>
#include <QObject>
#include <functional>

#include "os/LocalServer.h"
#include "runner/Report.h"

class QLocalSocket;

namespace viewer {

class ViewerServer : public QObject {
  Q_OBJECT
 public:
  // Tells the module how its request went: "" once the work table has been
  // read whole (the module may then let it go), else the message.
  using Answer = std::function<void(const QString& error)>;
  // Takes one request; calls the answer, at once or later, exactly once.
  using LoadHandler = std::function<void(const runner::RunRequest&, Answer)>;

  explicit ViewerServer(QString name, QObject* parent = nullptr);
  ~ViewerServer() override;

  // False when another viewer already answers on the name, or the name is
  // held by something that is not this user's socket, or listening failed:
  // `error` says why.
  bool listen(QString* error);
  void setLoadHandler(LoadHandler h) { handler_ = std::move(h); }

  // While busy, loads are answered "busy" (a modal dialog is open).
  void setBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }
  QString name() const { return name_; }
  // The channel's full name, once listening.
  QString channel() const { return channel_; }

 signals:
  void quitRequested();
  // A connection of another user was dropped (`who`: the peer's user).
  void strangerRefused(const QString& who);

 private:
  void onConnection(QLocalSocket* s);
  void onReadyRead(QLocalSocket* s);
  void handleLine(QLocalSocket* s, const QByteArray& line);

  QString name_;
  QString channel_;
  os::LocalServer server_;
  LoadHandler handler_;
  bool busy_ = false;
};

}  // namespace viewer
