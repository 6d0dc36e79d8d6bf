// The window's two kinds of keyboard-aware controls: a button that Enter
// presses when it has the focus, and the masked date box of the period panel.
#pragma once

#include <QLineEdit>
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

}  // namespace app
