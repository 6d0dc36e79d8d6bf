// Where the logic shows its modal messages: the window puts message boxes
// behind it, the command line prints, tests record.
#pragma once

#include <QString>
#include <QStringList>

namespace os {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A modal box with one OK button; returns when the user closed it.
  virtual void message(const QString& text) = 0;
  // The toolkit's error box for an error nobody caught.
  virtual void error(const QString& text) = 0;
  // A passing line on what the program waits for ("" when the wait is over):
  // not modal, nothing to close.
  virtual void status(const QString& text) { (void)text; }
};

}  // namespace os
