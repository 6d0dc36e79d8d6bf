// relcp: the accounts-payable reports module. `relcp [--suite DIR]`;
// `--captura FILE [--relatorio CODE START END]` saves a picture of the window.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "app/Captura.h"
#include "app/Ganchos.h"
#include "app/QtMessageSink.h"
#include "app/TForm1.h"
#include "data/Form1Tables.h"
#include "os/Clock.h"
#include "os/CommandLine.h"
#include "os/Mensagens.h"
#include "runner/ViewerLauncher.h"
#include "store/Engine.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("relcp");
  // No display name: Qt would append it to the caption on window managers
  // that read _NET_WM_NAME ("... — RelCP"), and the caption must be exact.

  os::CommandLine cl;
  cl.addSuite();
  app::opcoesDeCaptura(cl);
  app::PedidoDeCaptura captura;
  QString erro;
  if (!cl.parse(QApplication::arguments().mid(1)) || !app::leCaptura(cl, captura, erro)) {
    std::fprintf(stderr,
                 "relcp: %s\nuso: relcp [--suite PASTA] [--captura ARQUIVO [--relatorio CODIGO INICIO FIM | --painel "
                 "CODIGO]]\n",
                 qPrintable(cl.error().isEmpty() ? erro : cl.error()));
    return 2;
  }
  const QString suiteDir = cl.suiteDir();
  // A picture run has nobody to close a box: from the first message on,
  // everything goes to stderr.
  app::MensagensNoTerminal terminal;
  try {
    store::Engine engine(suiteDir);
    data::registerIndexes(engine);
    os::Clock clock;
    report::ViewerLauncher launcher;
    app::TForm1 form(engine, clock, captura.arquivo.isEmpty() ? nullptr : &terminal, &launcher);
    form.startup().hooks() = app::ganchosDoPrograma(form.contextoLogin());
    if (!captura.arquivo.isEmpty()) return app::capturaJanela(form, captura);
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    if (!captura.arquivo.isEmpty()) terminal.error(os::mensagemDe(e));
    else QMessageBox::critical(nullptr, app::kTituloDasMensagens, os::mensagemDe(e));
    return 1;
  }
}
