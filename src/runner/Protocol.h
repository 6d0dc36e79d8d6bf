// The channel between the module and relcp-viewer: a local socket private to
// the user (inside a folder only the user can enter, and both ends check
// that the other runs as the same user), one JSON object per line (UTF-8,
// "\n"), every message carrying "v": 1 and a "type".
//
//   module -> viewer   {"v":1,"type":"load","layout":PATH,"table":PATH,
//                       "code":N,"start":"dd/mm/yyyy","end":"dd/mm/yyyy"}
//                      {"v":1,"type":"ping"}   {"v":1,"type":"quit"}
//   viewer -> module   {"v":1,"type":"ok"}  {"v":1,"type":"busy"}
//                      {"v":1,"type":"error","message":TEXT}
//
//   optional in "load": "supplier":PATTERN, "summary":true, and "ranges":[30,60,90]
//   for aged payables as of "end", which then need no "layout".
// "start"/"end" may also be day numbers (days from 30/12/1899). A line that
// does not parse, has another version or an unknown type is answered with an
// error and otherwise ignored. A line longer than kMaxLine is refused whole:
// everything up to its "\n" is dropped, and the next line is read as usual.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "runner/Report.h"

namespace runner::proto {

constexpr int kVersion = 1;
constexpr qsizetype kMaxLine = 64 * 1024;
// What the viewer keeps for one connection: at most a line of what came in
// and this much of its answers the other end has not read; a connection
// past it is dropped (it sends without reading, and would grow the viewer).
constexpr qsizetype kMaxUnread = 64 * 1024;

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
// The channel's full name for a server name (see os::channelPath): a plain
// name goes into the user's private folder, a path is taken as it is.
// nullopt, with the reason in `error`, when there is no private folder.
std::optional<QString> channelName(const QString& serverName, QString* error);

// Day number <-> "dd/mm/yyyy" ("" for 0).
QString dayText(double dayNumber);
std::optional<double> parseDayText(const QString& text);

}  // namespace runner::proto
