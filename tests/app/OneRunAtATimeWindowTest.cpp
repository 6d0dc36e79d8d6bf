// A report asked for in the window while another run holds the work table:
// the window says it waits, then shows the refusal; the status line of the
// message boxes' sink comes and goes.
#include <QLabel>
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "app/QtMessageSink.h"
#include "store/WorkTableClaim.h"
#include "reports/Catalog.h"

TEST_F(WindowFixture, AReportWhoseWorkTableIsHeldWaitsThenIsRefused) {
  putNoLoginMarker();
  openWindow();
  form->dispatch().set(1, [](reports::ReportContext& c) {
    c.claimWaitMs = 200;
    reports::MontaContasAPagar(c);
  });
  const store::WorkTableClaim other =
      store::WorkTableClaim::take(engine->tablePath("c:\\zeduziri\\dados", "TabCPR.db"), 0);
  click("BitBtn13");
  typeInto("DBEditDataInicial", "010224");
  typeInto("DBEditDataFinal", "290224");
  click("BitBtn10");
  ASSERT_EQ(sink.errors.size(), 1);
  EXPECT_TRUE(sink.errors[0].contains("em uso por outro relatório")) << sink.errors[0].toStdString();
  ASSERT_EQ(sink.statuses.size(), 2);
  EXPECT_TRUE(sink.statuses[0].startsWith("Aguardando")) << sink.statuses[0].toStdString();
  EXPECT_TRUE(sink.statuses[1].isEmpty());
}

TEST(StatusLine, ShownAlongTheBottomWhileWaitingAndGoneAfter) {
  QWidget w;
  w.resize(500, 300);
  w.show();
  app::QtMessageSink sink(&w);
  sink.status("Aguardando outro relatório liberar a tabela de trabalho TABCPR.db...");
  auto* line = w.findChild<QLabel*>("linhaDeEstado");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_TRUE(line->text().startsWith("Aguardando"));
  EXPECT_EQ(line->geometry().bottom(), w.height() - 1);
  EXPECT_EQ(line->width(), w.width());
  sink.status(QString());
  EXPECT_FALSE(line->isVisible());
}
