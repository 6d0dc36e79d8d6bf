// The window's two kinds of keyboard-aware controls: a button that Enter
// presses when it has the focus, and the masked date box of the period panel;
// and the guard that keeps the user's input away from the window while a
// report is being built.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace app {

class BitBtn : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// A text box whose Enter is taken from it and reported, and whose loss of
// the focus to another control of the window is reported after the box has
// handled it.
class EditBox : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 signals:
  void enterPressed();
  void focusLeft();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
};

// Date box "dd/mm/yy": digits only, in the form of the mask.
class DateBox : public EditBox {
  Q_OBJECT
 public:
  explicit DateBox(QChar separator, QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* e) override;
};

// While it lives the user's input to `window` (mouse, keyboard, wheel,
// touch) is dropped: neither handled now nor kept to be handled afterwards on
// whatever is then under the pointer. Other windows, such as a message box
// opened by the work, still take theirs. At its end the input the system
// still holds for the window is fetched and dropped too.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(QWidget* window);
  ~InputBlocker() override;
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QPointer<QWidget> blockedWindow_;
};

}  // namespace app
