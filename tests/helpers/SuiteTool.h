// relcp-suite run as a person runs it: the suite folder only from what the
// arguments say (ZEDUZIRI_DIR of the test's own environment removed).
#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace testutil {

struct ToolRun {
  int exit;
  QString out, err;
};

inline ToolRun runSuiteTool(const QString& command, const QStringList& args, int waitMs = 60000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("ZEDUZIRI_DIR");
  p.setProcessEnvironment(env);
  p.start(QString(RELCP_BIN_DIR) + "/relcp-suite", QStringList{command} + args);
  EXPECT_TRUE(p.waitForFinished(waitMs)) << args.join(' ').toStdString();
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The bytes of a file the tool wrote; empty when there is none.
inline QByteArray fileBytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace testutil
