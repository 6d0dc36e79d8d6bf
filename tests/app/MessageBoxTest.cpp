// The window's box for a run's many messages: OK goes on one at a time; the
// second button has the rest gathered, and they come in one list.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/QtMessageSink.h"

namespace {

// Answers the next modal box or dialog with `answer` once it is shown.
void answerNext(const std::function<void(QWidget*)>& answer) {
  auto* t = new QTimer;
  QObject::connect(t, &QTimer::timeout, [t, answer] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      t->stop();
      t->deleteLater();
      answer(modal);
    }
  });
  t->start(20);
}

}  // namespace

TEST(MessageBox, ManyMessagesOfARunCanBeGatheredIntoOneList) {
  QWidget w;
  w.show();
  app::QtMessageSink sink(&w);

  answerNext([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
  EXPECT_FALSE(sink.messageOfMany("Erro de consistência. Código CPR:1"));

  QString shown;
  answerNext([&](QWidget* box) {
    shown = static_cast<QMessageBox*>(box)->text();
    auto* gather = box->findChild<QPushButton*>("juntarMensagens");
    ASSERT_NE(gather, nullptr);
    EXPECT_EQ(gather->text(), "Juntar as demais numa lista");
    gather->click();
  });
  EXPECT_TRUE(sink.messageOfMany("Erro de consistência. Código CPR:2"));
  EXPECT_EQ(shown, "Erro de consistência. Código CPR:2");

  QString listed;
  answerNext([&](QWidget* dialog) {
    auto* list = dialog->findChild<QPlainTextEdit*>("listaDeMensagens");
    ASSERT_NE(list, nullptr);
    listed = list->toPlainText();
    static_cast<QDialog*>(dialog)->accept();
  });
  sink.messageList("Mais 2 mensagens deste relatório:", {"CPR:3", "CPR:4"});
  EXPECT_EQ(listed, "CPR:3\nCPR:4");
}
