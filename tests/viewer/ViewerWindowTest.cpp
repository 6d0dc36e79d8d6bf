// The viewer's window: requests shown, dialogs, the saved name, the window's place.

#include "viewer/ViewerFixture.h"

namespace viewer {
namespace {

TEST_F(Window, ShowsEachRequestAndKeepsTheLastGoodOne) {
  ViewerServer server(QStringLiteral("relcp-test-window-%1").arg(QCoreApplication::applicationPid()));
  ViewerWindow w(&server);
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  QSignalSpy shown(&w, &ViewerWindow::firstPageShown);
  const RunRequest req = request("RelCPF.rpt");
  EXPECT_EQ(w.showRequest(req), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_FALSE(server.busy());  // a request may come while a report is on screen
  EXPECT_EQ(w.pageCount(), 1);
  EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 1 de 1"));
  EXPECT_TRUE(w.windowTitle().startsWith("Contas Pagas por Forma de Pagamento"));
  EXPECT_TRUE(waitFor([&] { return shown.count() == 1; }));  // painted, the window being on screen

  RunRequest missing = req;
  missing.layoutPath = QDir(rpt_).filePath("Nada.rpt");
  EXPECT_TRUE(w.showRequest(missing).contains("Nada.rpt"));
  RunRequest noTable = req;
  noTable.tablePath = dir_.filePath("dados/SUMIU.db");
  EXPECT_TRUE(w.showRequest(noTable).contains("SUMIU.db"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");  // still the last good report
  EXPECT_EQ(w.pageCount(), 1);
  EXPECT_EQ(ready.count(), 1);

  // Saving from the window writes what is shown.
  w.savePdf(dir_.filePath("janela.pdf"));
  EXPECT_TRUE(pdfText(dir_.filePath("janela.pdf")).contains("Total pago em Cheque"));
  w.saveCsv(dir_.filePath("janela.csv"));
  QFile csv(dir_.filePath("janela.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll().count("\r\n"), 5);
  w.saveXlsx(dir_.filePath("janela.xlsx"));
  QFile xlsx(dir_.filePath("janela.xlsx"));
  ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
  EXPECT_TRUE(xlsx.read(2).startsWith("PK"));
  QString why;
  const QVector<QStringList> cells = testutil::xlsxCells(xlsx.fileName(), &why);
  ASSERT_FALSE(cells.isEmpty()) << why.toStdString();
  EXPECT_EQ(cells.front(), QStringList{"Contas Pagas por Forma de Pagamento"});
  EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [](const QStringList& row) {
    return !row.isEmpty() && row.front().startsWith("Total pago em Cheque");
  })) << "no cheque total among " << cells.size() << " rows";
  EXPECT_FALSE(server.busy());

  // While a dialog of the viewer is open the module is told it is busy.
  bool busyDuringDialog = false, dialogSeen = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogSeen = true;
      busyDuringDialog = server.busy();
      modal->close();
    }
  });
  closer.start(50);
  w.saveCsv();  // asks for a file name
  closer.stop();
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(busyDuringDialog);
  EXPECT_FALSE(server.busy());

  // A name typed without an extension is saved with the format's.
  for (const QString& typed : {QStringLiteral("mensal"), QStringLiteral("trimestral.v2")}) {
    bool typedIn = false;
    QTimer typer;
    QObject::connect(&typer, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg || typedIn) return;
      typedIn = true;
      dlg->setDirectory(dir_.path());
      // Typed into the name box, as the user does.
      auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(typed);
      static_cast<QDialog*>(dlg)->accept();
    });
    typer.start(50);
    w.savePdf();
    typer.stop();
    ASSERT_TRUE(typedIn);
    EXPECT_TRUE(pdfText(dir_.filePath(typed + ".pdf")).contains("Total pago em Cheque"))
        << typed.toStdString() << " " << w.statusBar()->currentMessage().toStdString();
    EXPECT_FALSE(QFile::exists(dir_.filePath(typed)));
  }
}

TEST(ProposedName, TitleAndPeriodMakeTheName) {
  const double dec1 = testutil::dayNumber(2026, 12, 1), dec31 = testutil::dayNumber(2026, 12, 31);
  EXPECT_EQ(ViewerWindow::proposedName("Contas a Pagar", "RelCPG", dec1, dec31), "Contas a Pagar 01-12-2026 a 31-12-2026");
  EXPECT_EQ(ViewerWindow::proposedName("Contas a Pagar", "RelCPG", 0, dec31), QString::fromUtf8("Contas a Pagar até 31-12-2026"));
  EXPECT_EQ(ViewerWindow::proposedName("Contas a Pagar", "RelCPG", 0, 0), "Contas a Pagar");
  EXPECT_EQ(ViewerWindow::proposedName("", "RelCPG", dec1, dec31), "RelCPG 01-12-2026 a 31-12-2026");
  EXPECT_EQ(ViewerWindow::proposedName("Pagas: Caixa/Banco", "X", 0, 0), "Pagas- Caixa-Banco");
}

// Once the next request's table is read the report shown can no longer be
// saved, but it is still whole on screen: its pages stay counted.
TEST_F(Window, TheReportShownKeepsItsCountWhileTheNextIsBuilt) {
  ViewerWindow w;
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  QStringList labels;
  QObject::connect(w.pageView(), &PageView::currentPageChanged, [&] { labels << w.pageLabel(); });
  // Told once the table is read: the old report is still the one on screen.
  bool told = false;
  w.load(request("RelCP.rpt", longTable(20000)), [&](const QString& error) {
    told = true;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(w.model());
    EXPECT_EQ(w.pageCount(), 1);
    w.pageView()->setCurrentPage(1);
    EXPECT_EQ(w.pageLabel(), QString::fromUtf8("Página 1 de 1"));
  });
  ASSERT_TRUE(waitFor([&] { return told; }));
  ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }, 60000));
  // The first lines of the new one came in between, still uncounted.
  EXPECT_TRUE(labels.contains(QString::fromUtf8("Página 1 de ..."))) << labels.join('|').toStdString();
  EXPECT_GT(w.pageCount(), 1);
}

// A dialog runs its own event loop: a request accepted before it opened may
// drop the report shown (its table read) or replace it (built) meanwhile.
// What is saved or printed is still the report that was on screen, under its
// own name. The dialogs are answered at those very moments.
TEST_F(Window, DialogsKeepTheReportTheyWereOpenedFor) {
  ViewerWindow w;
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  const QString longa = longTable(20000);
  auto shortOneShown = [&] { return w.model() && w.model()->title == "Contas Pagas por Forma de Pagamento"; };
  // Whatever is left open goes, so that a fault fails instead of hanging.
  QTimer rescue;
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "dialog left open: " << modal->metaObject()->className();
      modal->close();
    }
  });
  rescue.start(30000);

  for (const bool whenBuilt : {false, true}) {
    SCOPED_TRACE(whenBuilt ? "replaced" : "dropped");
    if (!shortOneShown()) {
      ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
      ASSERT_TRUE(waitFor(shortOneShown));
    }
    QString proposed;
    bool answered = false;
    auto answer = [&] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg || answered) return;
      answered = true;
      proposed = dlg->selectedFiles().value(0);
      static_cast<QDialog*>(dlg)->accept();  // the name proposed
    };
    const auto built = QObject::connect(&w, &ViewerWindow::previewReady, [&] {
      if (whenBuilt) answer();
    });
    w.load(request("RelCP.rpt", longa), [&](const QString&) {
      if (!whenBuilt) answer();
    });
    w.saveCsv();
    QObject::disconnect(built);
    ASSERT_TRUE(answered);
    EXPECT_EQ(QFileInfo(proposed).fileName(), "Contas Pagas por Forma de Pagamento 01-03-2026 a 31-03-2026.csv");
    QFile csv(proposed);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("\r\n"), 5);
    csv.remove();
    ASSERT_TRUE(waitFor([&] { return !w.loading(); }, 60000));
  }

  // Printing, the dialog answered once the report was dropped.
  ASSERT_EQ(w.showRequest(request("RelCPF.rpt")), "");
  ASSERT_TRUE(waitFor(shortOneShown));
  const QString pdf = dir_.filePath("impresso.pdf");
  bool printed = false;
  w.load(request("RelCP.rpt", longa), [&](const QString&) {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    printed = true;
    static_cast<QDialog*>(dlg)->accept();
    dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
    dlg->printer()->setOutputFileName(pdf);
  });
  w.print();
  ASSERT_TRUE(printed);
  EXPECT_TRUE(pdfText(pdf).contains("Total pago em Cheque"));
  ASSERT_TRUE(waitFor([&] { return !w.loading(); }, 60000));
}

// The window fits the screen's free area whatever size it had, and comes
// back at the size and place it was left at.
TEST(WindowPlace, FitsTheScreenAndComesBackWhereItWasLeft) {
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  {
    ViewerWindow w;
    w.show();
    EXPECT_TRUE(free.contains(w.frameGeometry())) << free.width() << "x" << free.height();
  }
  QByteArray saved;
  QPoint was;
  {
    ViewerWindow w;
    w.resize(free.width() / 2, free.height() / 2);
    w.move(free.topLeft() + QPoint(30, 20));
    w.show();
    was = w.pos();
    saved = w.saveGeometry();
  }
  {
    ViewerWindow w;
    w.placeOnScreen(saved);
    w.show();
    EXPECT_EQ(w.size(), QSize(free.width() / 2, free.height() / 2));
    EXPECT_EQ(w.pos(), was);
  }
  {
    // Kept on a bigger screen than this one: made to fit.
    ViewerWindow w;
    w.resize(free.width() * 3, free.height() * 3);
    w.move(free.topLeft() + QPoint(free.width(), 0));
    const QByteArray big = w.saveGeometry();
    ViewerWindow again;
    again.placeOnScreen(big);
    again.show();
    EXPECT_TRUE(free.contains(again.frameGeometry()));
  }
}

// A request that comes while a long report is still being built replaces it;
// the replaced one never comes back on screen.
TEST_F(Window, ASecondRequestReplacesOneStillLoading) {
  ViewerWindow w;
  w.show();
  QSignalSpy ready(&w, &ViewerWindow::previewReady);
  QStringList answers;
  w.load(request("RelCP.rpt", longTable(20000)), [&](const QString& e) { answers << "longo:" + e; });
  w.load(request("RelCPF.rpt"), [&](const QString& e) { answers << "curto:" + e; });
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2 && !w.loading(); }, 60000));
  EXPECT_TRUE(answers.contains("longo:") && answers.contains("curto:")) << answers.join(' ').toStdString();  // each read whole
  ASSERT_TRUE(w.model());
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_EQ(w.pageCount(), 1);
  // Nothing of the long one arrives later: once no load runs, what any of
  // them told is handled.
  ReportLoader* loader = w.findChild<ReportLoader*>();
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(waitFor([&] { return loader->idle(); }, 60000));
  testutil::handleEventsFor(50);
  EXPECT_EQ(w.model()->title, "Contas Pagas por Forma de Pagamento");
  EXPECT_EQ(ready.count(), 1);

  // A failing request while one loads leaves that one to finish.
  w.load(request("RelCP.rpt", longTable(2000, "OUTRA.db")));
  EXPECT_TRUE(w.showRequest(request("Nada.rpt")).contains("Nada.rpt"));
  ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }));
  EXPECT_EQ(w.model()->title, "Contas a Pagar por Forma de Pagamento");
  EXPECT_EQ(w.model()->rowCount, 2000);
}

// "ok" goes to the module only once the work table has been read whole: the
// module holds the table until then. A fill holding the table's lock keeps
// the viewer reading, and the report holds what the fill wrote.
TEST_F(Window, OkOnlyOnceTheTableIsReadWhole) {
  ViewerServer server(QStringLiteral("relcp-test-ok-%1").arg(QCoreApplication::applicationPid()));
  QString why;
  ASSERT_TRUE(server.listen(&why)) << why.toStdString();
  ViewerWindow w(&server);
  server.setLoadHandler([&](const RunRequest& r, ViewerServer::Answer a) { w.load(r, std::move(a)); });
  QSignalSpy ready(&w, &ViewerWindow::previewReady);

  auto table = px::PxTable::open(std::filesystem::path(QFile::encodeName(table_).toStdString()), px::OpenMode::ReadWrite);
  const uint32_t before = table->recordCount();
  table->beginFill();
  QLocalSocket client;
  client.connectToServer(server.channel());
  ASSERT_TRUE(waitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000));
  proto::Message load;
  load.type = proto::Type::Load;
  load.request = request("RelCP.rpt");
  client.write(proto::encode(load));
  client.flush();
  QByteArray answer;
  QObject::connect(&client, &QLocalSocket::readyRead, [&] { answer += client.readAll(); });
  // The viewer has the table open (its read waits for our lock): no answer yet.
  const int ours = openedHere(table_);
  ASSERT_TRUE(waitFor([&] { return openedHere(table_) > ours; }));
  testutil::handleEventsFor(100);
  EXPECT_TRUE(answer.isEmpty()) << answer.constData();  // still waiting for the table
  std::vector<px::Value> row(testutil::tabCprFields().size(), px::Value::null());
  row[0] = testutil::dateValue(QDate(2026, 3, 9));
  row[1] = px::Value::number(77.5);
  row[8] = px::Value::text("Boleto");
  table->append(row);
  table->endFill();
  ASSERT_TRUE(waitFor([&] { return answer.endsWith('\n'); }, 20000));
  const auto reply = proto::decode(answer);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, proto::Type::Ok) << answer.constData();
  ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
  EXPECT_EQ(w.model()->rowCount, int(before) + 1);
}

}  // namespace
}  // namespace viewer
