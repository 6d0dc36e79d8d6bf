// The daily access log: with Parsist.Op16 on, every entry of a user (a login
// or a hand-over accepted at start-up) appends two lines to LOGmmdd.TXT in
// the log folder. 8-bit Windows text, CR LF.
#pragma once

#include <QString>

#include "data/Form1Tables.h"
#include "os/Clock.h"
#include "os/MessageSink.h"
#include "store/Engine.h"

namespace login {

inline constexpr const char* kLogMessage = "Não consegui criar o arquivo LOG.";

// The log folder: "LOG" in the program's folder when the program runs from
// the suite folder (a Windows installation), else "LOG" in the suite folder
// (an installed program has no folder of its own to write in).
QString logFolder(const QString& programFolder, const QString& suiteFolder);

class AccessLog {
 public:
  AccessLog(store::Engine& engine, data::Form1Tables& tables, const os::Clock& clock,
                 os::MessageSink& messages, QString programFolder);

  // Log preparation: creates the log folder (a failure is not reported
  // here), names today's file and reads the switch Parsist.Op16. Errors of
  // the table engine are the caller's.
  void prepareLog();
  bool isOn() const { return on_; }
  const QString& file() const { return file_; }

  // RegistraAcesso: appends the entry of `name`. A file that existed and
  // cannot be written loses the entry silently; one that cannot be created
  // gives "Não consegui criar o arquivo LOG.". Never throws.
  void addEntry(const QString& name);

 private:
  store::Engine& engine_;
  data::Form1Tables& tables_;
  const os::Clock& clock_;
  os::MessageSink& messages_;
  QString programFolder_;
  QString file_;
  bool on_ = false;
};

}  // namespace login
