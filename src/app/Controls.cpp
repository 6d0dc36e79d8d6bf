#include "app/Controls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "runner/ViewerLauncher.h"

namespace app {

void BitBtn::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    e->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}

void EditBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    emit enterPressed();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void EditBox::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A message box or menu taking the focus is not the user leaving the box.
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) emit focusLeft();
}

DateBox::DateBox(QChar separator, QWidget* parent) : EditBox(parent) {
  setInputMask(QString("99") + separator + "99" + separator + "99;_");
}

void DateBox::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // Entered by keyboard or program, the whole date is selected and typing replaces it.
  if (e->reason() != Qt::MouseFocusReason && e->reason() != Qt::ActiveWindowFocusReason) selectAll();
}

InputBlocker::InputBlocker(QWidget* window) : blockedWindow_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
  QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(this);
}

bool InputBlocker::eventFilter(QObject* o, QEvent* e) {
  if (!blockedWindow_ || !runner::isUserInput(e->type())) return false;
  // The system hands input to the window's QWindow first, then to its widgets;
  // a shortcut's event goes to the shortcut object, a child of a widget.
  if (blockedWindow_->windowHandle() && o == blockedWindow_->windowHandle()) return true;
  for (QObject* p = o; p; p = p->parent())
    if (p->isWidgetType()) return static_cast<QWidget*>(p)->window() == blockedWindow_;
  return false;
}

}  // namespace app
