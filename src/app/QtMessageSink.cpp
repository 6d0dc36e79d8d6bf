/*
 * Shows the program's messages as modal dialogs over the parent window, and its waiting notices as
 * a label laid along that window's bottom edge. The dialogs live on the stack and run through
 * exec, so each call returns only after the user has closed the box, while events go on being
 * handled meanwhile. status does not block; it keeps one label and reuses it from call to call.
 */
#include "app/QtMessageSink.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, kMessageTitle, text, QMessageBox::Ok, parent);
  box.exec();
}
}  // namespace

void QtMessageSink::message(const QString& text) { showBox(parent_, QMessageBox::NoIcon, text); }

bool QtMessageSink::messageOfMany(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kMessageTitle, text, QMessageBox::Ok, parent_);
  QPushButton* gather = box.addButton(QStringLiteral("Juntar as demais numa lista"), QMessageBox::ActionRole);
  gather->setObjectName(QStringLiteral("juntarMensagens"));
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  // True only when the extra button closed the box. The pointer is compared while box, which owns
  // the button, still exists.
  return box.clickedButton() == gather;
}

void QtMessageSink::messageList(const QString& heading, const QStringList& texts) {
  QDialog dlg(parent_);
  dlg.setWindowTitle(kMessageTitle);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(new QLabel(heading, &dlg));
  // One text per line; with wrapping off, a long message scrolls sideways instead of looking like
  // several.
  auto* list = new QPlainTextEdit(texts.join('\n'), &dlg);
  list->setObjectName(QStringLiteral("listaDeMensagens"));
  list->setReadOnly(true);
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  layout->addWidget(buttons);
  dlg.resize(720, 420);
  dlg.exec();
}
void QtMessageSink::error(const QString& text) { showBox(parent_, QMessageBox::Critical, text); }

void QtMessageSink::status(const QString& text) {
  if (!parent_) return;
  if (text.isEmpty()) {
    if (statusLine_) statusLine_->hide();
    return;
  }
  // Made at the first notice. The label is a child of the window and dies with it; the QPointer
  // then reads null, so no dangling label is touched.
  if (!statusLine_) {
    statusLine_ = new QLabel(parent_);
    statusLine_->setObjectName(QStringLiteral("linhaDeEstado"));
    statusLine_->setAutoFillBackground(true);
    statusLine_->setMargin(4);
  }
  statusLine_->setText(text);
  statusLine_->adjustSize();
  // Needs the height that adjustSize has just set: in a window 600 high, a label of 24 goes to y =
  // 576. Position and width are worked out again for each text.
  statusLine_->setGeometry(0, parent_->height() - statusLine_->height(), parent_->width(), statusLine_->height());
  // The label is in no layout, so it must be lifted above sibling widgets that cover the same
  // strip.
  statusLine_->raise();
  statusLine_->show();
}

}  // namespace app
