// A message sink that keeps what it was told, for tests and benchmarks that
// look at the messages instead of a box.
#pragma once

#include <QStringList>

#include "os/MessageSink.h"

namespace testutil {

class RecordingSink : public os::MessageSink {
 public:
  void message(const QString& text) override { messages << text; }
  void error(const QString& text) override { errors << text; }
  void status(const QString& text) override { statuses << text; }
  QStringList messages;
  QStringList errors;
  QStringList statuses;
};

}  // namespace testutil
