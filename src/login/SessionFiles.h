// The session files of the suite folder, shared with the suite's other
// programs: the hand-over file LOGON.NLF (written at a login) and the
// heartbeat ULTATIV.NLF (the last sign of activity). 8-bit Windows text,
// one value per line, CR LF; dates dd/mm/yy and times hh:nn:ss with the
// workstation's separators. Each write replaces the whole file at once
// (temporary file, then rename), so a reader never meets half a file.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "os/Clock.h"
#include "store/Engine.h"

namespace login {

inline constexpr const char* kLogonFile = "LOGON.NLF";
inline constexpr const char* kLastActivityFile = "ULTATIV.NLF";

// A session or log file that could not be written or read; the message is
// the user's, in Portuguese, naming the file.
class SessionFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `lines` as cp1252 text with CR LF after each, replacing `path` whole.
// Throws SessionFileError; the old file is then left as it was.
void writeLinesWhole(const QString& path, const QStringList& lines);

// The lines of a cp1252 text file, line i cut to limites[i] characters;
// lines the file lacks read as empty. Throws SessionFileError when the file
// cannot be read.
QStringList readLines(const QString& path, const std::vector<int>& limits);

// Day number of a moment, the fraction being its time to the second.
double dayAndTime(const QDateTime& t);

// Heartbeat write: ULTATIV.NLF with today's date and the time now.
void writeLastActivity(const store::Engine& engine, const os::Clock& clock);
// Hand-over write: LOGON.NLF with the key, the name, today's date and the time now.
void writeLogon(const store::Engine& engine, const os::Clock& clock, const QString& key, const QString& name);

// What a reader takes from the two files (lines cut as the suite reads them).
struct Logon {
  QString key, name, date, time;  // 60, 60, 20, 20 characters
};
Logon readLogon(const QString& path);
struct LastActivity {
  QString date, time;  // 20, 20 characters
};
LastActivity readLastActivity(const QString& path);

}  // namespace login
