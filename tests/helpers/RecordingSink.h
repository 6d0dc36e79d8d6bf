// A message sink that keeps what it was told, for tests and benchmarks that
// look at the messages instead of a box.
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "os/MessageSink.h"

namespace testutil {

class RecordingSink : public os::MessageSink {
 public:
  void message(const QString& text) override { messages << text; }
  void error(const QString& text) override { errors << text; }
  void status(const QString& text) override { statuses << text; }
  // A message of a run of many is kept with the others; at message number
  // `gatherAt` (from 1; 0 never) the user is taken to ask for the rest of
  // the run's messages in one list.
  bool messageOfMany(const QString& text) override {
    messages << text;
    return gatherAt > 0 && messages.size() == gatherAt;
  }
  void messageList(const QString& heading, const QStringList& texts) override {
    lists << (QStringList{heading} + texts);
    if (whenListed) whenListed();
  }
  QStringList messages;
  QStringList errors;
  QStringList statuses;
  int gatherAt = 0;
  QList<QStringList> lists;  // each list shown: its heading, then its messages
  std::function<void()> whenListed;
};

}  // namespace testutil
