// The real hand-off to the report viewer: talks to relcp-viewer over the
// user's local socket, starting the program when no viewer answers. A
// listener of another user, or a name held by anything but this user's
// socket, is refused with a message; nothing is sent to it.
//
// Runs on the window's thread. While it waits (start-up, reply) it runs a
// local event loop that repaints the window; the user's input that arrives
// meanwhile is dropped, not held back to be replayed after the wait on
// whatever is then under the pointer. A launch() that arrives meanwhile
// returns false at once. A viewer this object
// started is asked to quit when the object is destroyed; one that was already
// running is left open.
#pragma once

#include <QEvent>
#include <QString>
#include <memory>

#include "runner/Report.h"

class QProcess;

namespace os {
class LocalClient;
}

namespace runner {

class ViewerLauncher : public ReportLauncher {
 public:
  // serverName: empty for proto::defaultServerName(). program: empty for
  // RELCP_VIEWER, else relcp-viewer beside the running program.
  explicit ViewerLauncher(QString serverName = {}, QString program = {});
  ~ViewerLauncher() override;
  ViewerLauncher(const ViewerLauncher&) = delete;
  ViewerLauncher& operator=(const ViewerLauncher&) = delete;

  // Returns false when the viewer is busy or another launch is waiting.
  // Throws std::runtime_error: viewer missing or not starting (naming the
  // program file), no reply, or the viewer's own error about the request.
  bool launch(const RunRequest& req) override;

  // Asks a viewer started here to close and waits for it (a few seconds).
  void closeViewer();

  QString program() const { return program_; }
  QString serverName() const { return serverName_; }
  bool startedViewer() const;
  void setTimeouts(int startMs, int replyMs) { startMs_ = startMs; replyMs_ = replyMs; }

 private:
  // The channel's full name (see proto::channelName); throws when the user
  // has no private folder for it.
  QString channel();
  // Connects when a viewer of this user answers; a listener of another user
  // is left at once and impostor_ says so.
  bool connectOnce();
  // Throws when something that is not this user's socket holds the name.
  void checkNameFree();
  void startViewer();
  QByteArray exchange(const QByteArray& line);

  QString serverName_;
  QString channel_;
  QString impostor_;
  QString program_;
  std::unique_ptr<os::LocalClient> socket_;
  std::unique_ptr<QProcess> process_;
  bool waiting_ = false;
  int startMs_ = 15000;
  int replyMs_ = 30000;
};

// Mouse, keyboard, wheel, touch and tablet events: what a wait drops.
bool isUserInput(QEvent::Type type);

// The program file the launcher starts: RELCP_VIEWER, else relcp-viewer in
// the running program's folder.
QString defaultViewerProgram();

}  // namespace runner
