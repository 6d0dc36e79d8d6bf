// relcp: the accounts-payable reports module. `relcp [--suite DIR]`;
// `--captura FILE [--relatorio CODE START END]` saves a picture of the window.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "app/Capture.h"
#include "app/Hooks.h"
#include "app/QtMessageSink.h"
#include "app/TForm1.h"
#include "data/Form1Tables.h"
#include "os/Clock.h"
#include "os/CommandLine.h"
#include "os/Console.h"
#include "os/QtTranslations.h"
#include "os/MessageText.h"
#include "runner/ViewerLauncher.h"
#include "store/Engine.h"

namespace {

constexpr const char* kUsage =
    "uso: relcp [--suite PASTA] [--captura ARQUIVO [--relatorio CODIGO INICIO FIM | --painel CODIGO]]\n";
constexpr const char* kHelp =
    "Relatórios de Contas a Pagar.\n"
    "\n"
    "  --suite PASTA        pasta da suíte; sem ela, a da variável ZEDUZIRI_DIR ou a pasta padrão\n"
    "  --captura ARQUIVO    grava uma imagem PNG da janela e termina, sem mostrá-la\n"
    "  --relatorio CODIGO INICIO FIM\n"
    "                       com --captura: monta antes o relatório do código no período\n"
    "                       (datas como se digitam no painel, DD/MM/AA)\n"
    "  --painel CODIGO      com --captura: abre antes o painel de período do código\n"
    "  -h, --help           mostra este texto e termina\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application exists: no display is needed for it.
  if (os::asksForHelp(argc, argv)) {
    os::printOut(std::string(kUsage) + kHelp);
    return 0;
  }
  QApplication app(argc, argv);
  os::installQtTranslations();
  QApplication::setApplicationName("relcp");
  // No display name: Qt would append it to the caption on window managers
  // that read _NET_WM_NAME ("... — RelCP"), and the caption must be exact.

  os::CommandLine cl;
  cl.addSuite();
  app::addCaptureOptions(cl);
  app::CaptureRequest capture;
  QString error;
  if (!cl.parse(QApplication::arguments().mid(1)) || !app::readCaptureRequest(cl, capture, error)) {
    std::fprintf(stderr, "relcp: %s\n%s", qPrintable(cl.error().isEmpty() ? error : cl.error()), kUsage);
    return 2;
  }
  const QString suiteDir = cl.suiteDir();
  // A picture run has nobody to close a box: from the first message on,
  // everything goes to stderr.
  app::TerminalMessages terminal;
  try {
    store::Engine engine(suiteDir);
    data::registerIndexes(engine);
    os::Clock clock;
    runner::ViewerLauncher launcher;
    app::TForm1 form(engine, clock, capture.file.isEmpty() ? nullptr : &terminal, &launcher);
    form.startup().hooks() = app::programHooks(form.loginContext());
    if (!capture.file.isEmpty()) return app::captureWindow(form, capture);
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    if (!capture.file.isEmpty()) terminal.error(os::userMessage(e));
    else QMessageBox::critical(nullptr, app::kMessageTitle, os::userMessage(e));
    return 1;
  }
}
