#include "app/QtMessageSink.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {
void mostra(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, kTituloDasMensagens, text, QMessageBox::Ok, parent);
  box.exec();
}
}  // namespace

void QtMessageSink::message(const QString& text) { mostra(parent_, QMessageBox::NoIcon, text); }
void QtMessageSink::error(const QString& text) { mostra(parent_, QMessageBox::Critical, text); }

}  // namespace app
