// A private X server for the tests that need a real window manager's view.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace testutil {

// Starts Xvfb on a free display with one screen of `screen` ("WxHxD"): the
// display's name (":N"), or a null string when the server did not start.
inline QString startXvfb(QProcess& server, const QString& xvfb, const QString& screen) {
  // The server picks a free display and writes its number when it is ready.
  server.setProgram(xvfb);
  server.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen});
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.setStandardErrorFile(QProcess::nullDevice());
  server.start();
  QByteArray out;
  while (!out.contains('\n') && server.waitForReadyRead(15000)) out += server.readAllStandardOutput();
  bool ok = false;
  const int n = out.trimmed().toInt(&ok);
  return ok ? QString(":%1").arg(n) : QString();
}

}  // namespace testutil
