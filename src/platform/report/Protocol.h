// The channel between the module and relcp-viewer: a local socket private to
// the user, one JSON object per line (UTF-8, "\n"), every message carrying
// "v": 1 and a "type".
//
//   module -> viewer   {"v":1,"type":"load","layout":PATH,"table":PATH,
//                       "code":N,"start":"dd/mm/yyyy","end":"dd/mm/yyyy"}
//                      {"v":1,"type":"ping"}   {"v":1,"type":"quit"}
//   viewer -> module   {"v":1,"type":"ok"}  {"v":1,"type":"busy"}
//                      {"v":1,"type":"error","message":TEXT}
//
// "start"/"end" may also be day numbers (days from 30/12/1899). A line that
// does not parse, has another version or an unknown type is answered with an
// error and otherwise ignored. Lines longer than kMaxLine are refused.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/report/Report.h"

namespace report::proto {

constexpr int kVersion = 1;
constexpr qsizetype kMaxLine = 64 * 1024;

enum class Type { Load, Ping, Quit, Ok, Busy, Error };

struct Message {
  Type type = Type::Ping;
  RunRequest request;  // Load
  QString message;     // Error
};

// One line, "\n" included.
QByteArray encode(const Message& m);
// Parses one line (with or without its "\n"). On failure returns nullopt and
// puts the reason (Portuguese) into `error`.
std::optional<Message> decode(const QByteArray& line, QString* error = nullptr);

// Server name of the viewer: RELCP_VIEWER_SERVER when set, else
// "relcp-viewer-" followed by the user's id, so each user has their own.
QString defaultServerName();

// Day number <-> "dd/mm/yyyy" ("" for 0).
QString dayText(double dayNumber);
std::optional<double> parseDayText(const QString& text);

}  // namespace report::proto
