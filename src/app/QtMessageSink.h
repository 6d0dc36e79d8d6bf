// Message boxes of the window: one OK button, modal over the main window.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "os/MessageSink.h"

namespace app {

// The message boxes' title; the program sets no application display name.
inline constexpr const char* kMessageTitle = "RelCP";

class QtMessageSink : public os::MessageSink {
 public:
  explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void message(const QString& text) override;
  void error(const QString& text) override;
  // The box of a run's many messages: OK, and "Juntar as demais numa lista".
  bool messageOfMany(const QString& text) override;
  void messageList(const QString& heading, const QStringList& texts) override;
  // A line along the bottom of the window while something is awaited.
  void status(const QString& text) override;

 private:
  QPointer<QWidget> parent_;
  QPointer<QLabel> statusLine_;
};

}  // namespace app
