#include "app/Controls.h"

#include <QKeyEvent>

namespace app {

void BitBtn::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    e->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}

DateBox::DateBox(QChar separator, QWidget* parent) : QLineEdit(parent) {
  setInputMask(QString("99%199%199;_").arg(separator));
}

void DateBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    emit enterPressed();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void DateBox::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A message box or menu taking the focus is not the user leaving the box.
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) emit focusLeft();
}

}  // namespace app
