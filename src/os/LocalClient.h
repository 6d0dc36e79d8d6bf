// The calling end of a local channel private to the user (the report
// viewer's): connect, write a request, take the answer a line at a time while
// the caller's event loop keeps running.
//
// POSIX: a plain AF_UNIX socket watched by a QSocketNotifier, so that the
// programs that only call the viewer need Qt Core alone (Qt Network costs
// every start its libraries). Windows: QLocalSocket's named pipe.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace os {

class LocalClient : public QObject {
  Q_OBJECT
 public:
  // maxLine: the longest line taken, its "\n" included. What arrives is
  // kept up to one byte more than that, never further.
  explicit LocalClient(qsizetype maxLine, QObject* parent = nullptr);
  ~LocalClient() override;
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  // Connects to `name` (see channelPath), waiting at most `timeoutMs` for a
  // listener whose queue is full. False at once when nobody listens there.
  bool connectTo(const QString& name, int timeoutMs);
  // Connected, and the other end has neither closed nor failed.
  bool isConnected() const;
  // For peerIsThisUser: the socket (POSIX), the pipe's handle (Windows); -1
  // when there is none open.
  std::intptr_t nativeHandle() const;
  // Writes all of `bytes` within `timeoutMs`. False when the other end has
  // gone (isConnected() then says so) or the time ran out.
  bool sendBytes(const QByteArray& bytes, int timeoutMs);
  // The next whole line, "\n" included; nullopt while none has arrived
  // whole. A line longer than maxLine comes out as its first maxLine + 1
  // bytes, which show it too long; when those do not end it, nothing after
  // them is read: its rest would pass for the next line.
  std::optional<QByteArray> nextLine();
  void shutDown();

 signals:
  // Bytes arrived or the other end closed: time to look at nextLine() and
  // isConnected(). Only while an event loop runs.
  void dataArrived();

 private:
  // Room left for what arrives; 0 once a line too long was handed out.
  qsizetype freeRoom() const;
  // Takes up reading again after nextLine() made room (each system's half).
  void resume();

  struct Impl;
  std::unique_ptr<Impl> d;
  const qsizetype maxLine_;
  QByteArray buffer_;
  bool ended_ = false;      // the other end closed or failed
  bool cutLine_ = false;  // a line too long was handed out
};

}  // namespace os
