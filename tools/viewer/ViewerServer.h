// The viewer's end of the channel: a local server private to the user that
// answers the module's requests (see platform/report/Protocol.h).
#pragma once

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <functional>

#include "platform/report/Report.h"

class QLocalSocket;

namespace report {

class ViewerServer : public QObject {
  Q_OBJECT
 public:
  // Shows one request; returns "" when shown, else the message for the module.
  using LoadHandler = std::function<QString(const RunRequest&)>;

  explicit ViewerServer(QString name, QObject* parent = nullptr);
  ~ViewerServer() override;

  // False when another viewer already answers on the name (or listening
  // failed: `error` says why).
  bool listen(QString* error);
  void setLoadHandler(LoadHandler h) { handler_ = std::move(h); }

  // While busy, loads are answered "busy" (a modal dialog is open, a report
  // is being drawn).
  void setBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }
  QString name() const { return name_; }

 signals:
  void quitRequested();

 private:
  void onConnection();
  void onReadyRead(QLocalSocket* s);
  void handleLine(QLocalSocket* s, const QByteArray& line);

  QString name_;
  QLocalServer server_;
  LoadHandler handler_;
  bool busy_ = false;
};

}  // namespace report
