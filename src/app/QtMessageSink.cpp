#include "app/QtMessageSink.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {
void mostra(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, kMessageTitle, text, QMessageBox::Ok, parent);
  box.exec();
}
}  // namespace

void QtMessageSink::message(const QString& text) { mostra(parent_, QMessageBox::NoIcon, text); }
void QtMessageSink::error(const QString& text) { mostra(parent_, QMessageBox::Critical, text); }

void QtMessageSink::status(const QString& text) {
  if (!parent_) return;
  if (text.isEmpty()) {
    if (statusLine_) statusLine_->hide();
    return;
  }
  if (!statusLine_) {
    statusLine_ = new QLabel(parent_);
    statusLine_->setObjectName(QStringLiteral("linhaDeEstado"));
    statusLine_->setAutoFillBackground(true);
    statusLine_->setMargin(4);
  }
  statusLine_->setText(text);
  statusLine_->adjustSize();
  statusLine_->setGeometry(0, parent_->height() - statusLine_->height(), parent_->width(), statusLine_->height());
  statusLine_->raise();
  statusLine_->show();
}

}  // namespace app
