// Message boxes of the window: one OK button, modal over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/os/MessageSink.h"

namespace app {

// The message boxes' title; the program sets no application display name.
inline constexpr const char* kTituloDasMensagens = "RelCP";

class QtMessageSink : public os::MessageSink {
 public:
  explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void message(const QString& text) override;
  void error(const QString& text) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace app
