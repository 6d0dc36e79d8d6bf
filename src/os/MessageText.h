// What every message a user reads goes through: values echoed from outside
// are cut to a readable length, and exceptions from the libraries are told
// in Portuguese.
#pragma once

#include <QLocale>
#include <QString>
#include <exception>

namespace os {

// Brazilian Portuguese: the one language and number form of every text.
const QLocale& brazilianLocale();

// The most of an echoed value a message shows.
inline constexpr int kMaxEcho = 200;

// `text` as a message echoes it: control characters as \xHH codes, at most
// kMaxEcho characters, "…" marking a cut.
QString clipEcho(const QString& text);

// The text of an exception caught at a boundary (a program's main, the
// viewer's request handler, the window): the exception's own message, but
// memory exhaustion and the standard library's system and file-system
// errors (English) in Portuguese.
QString userMessage(const std::exception& e);

// A write that failed, told the one way: "Não foi possível gravar <what>:
// <why>". `what` names the file as the user knows it ("o layout X" or just
// the path), `why` the reason (failureReason, a write's own reason).
QString cannotWrite(const QString& what, const QString& why);

}  // namespace os
