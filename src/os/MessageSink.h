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
  // One of the messages of a run that may bring many (the scan's consistency
  // messages): shown as message() shows it, the box also offering to gather
  // the rest of the run's messages into one list. True when that was chosen.
  // A sink without such a choice shows it as any message.
  virtual bool messageOfMany(const QString& text) {
    message(text);
    return false;
  }
  // The messages gathered, shown together once the run is over.
  virtual void messageList(const QString& heading, const QStringList& texts) {
    message(heading + QStringLiteral("\n\n") + texts.join('\n'));
  }
};

// The messages of one run: each shown as it comes, until the user chooses to
// gather the rest; those are kept and shown as one list by finish().
class RunMessages {
 public:
  explicit RunMessages(MessageSink& sink) : sink_(sink) {}
  void add(const QString& text);
  // Shows the gathered messages, if any; called once the run has done its work.
  void finish();
  const QStringList& gathered() const { return gathered_; }

 private:
  MessageSink& sink_;
  bool gathering_ = false;
  QStringList gathered_;
};

}  // namespace os
