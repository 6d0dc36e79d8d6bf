/*
 * Turns the command line into a picture request and carries it out on the real window. leCaptura
 * fills a PedidoDeCaptura. capturaJanela shows the form, waits for its start-up, presses the
 * form's own buttons when a code was given, and saves the result through salva. Events are pumped
 * by hand between the steps, so that timers and repaints get their turn before the picture is
 * taken.
 */
#include "app/Captura.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "app/TForm1.h"
#include "menu/ReportMenu.h"
#include "reports/Catalog.h"

namespace app {

PedidoDeCaptura leCaptura(const QStringList& args) {
  PedidoDeCaptura p;
  const int c = args.indexOf("--captura");
  if (c >= 0 && c + 1 < args.size()) p.arquivo = args[c + 1];
  const int r = args.indexOf("--relatorio");
  // The code and both dates must follow the option: with r at 3, indexes 4 to 6 are read, so the
  // list needs at least 7 entries. With fewer, none of the three is taken.
  if (r >= 0 && r + 3 < args.size()) {
    p.codigo = args[r + 1].toInt();
    p.inicio = args[r + 2];
    p.fim = args[r + 3];
  }
  // Read after --relatorio, so a code given here replaces that one, and soPainel makes
  // capturaJanela return before it uses the dates.
  const int q = args.indexOf("--painel");
  if (q >= 0 && q + 1 < args.size()) {
    p.codigo = args[q + 1].toInt();
    p.soPainel = true;
  }
  return p;
}

void MensagensNoTerminal::message(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
void MensagensNoTerminal::error(const QString& text) { std::fprintf(stderr, "relcp: %s\n", qPrintable(text)); }
void MensagensNoTerminal::status(const QString& text) {
  if (!text.isEmpty()) std::fprintf(stderr, "relcp: %s\n", qPrintable(text));
}

namespace {
void processa(int ms) {
  QDeadlineTimer t(ms);
  while (!t.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}
int salva(QWidget& form, const QString& arquivo) {
  if (!form.grab().save(arquivo, "PNG")) {
    std::fprintf(stderr, "relcp: não foi possível gravar %s\n", qPrintable(arquivo));
    return 1;
  }
  return 0;
}
}  // namespace

int capturaJanela(TForm1& form, const PedidoDeCaptura& pedido) {
  form.show();
  form.activateWindow();
  QDeadlineTimer espera(5000);
  while (form.startup().estado() == menu::Startup::Estado::NaoIniciado && !espera.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  form.FormActivate();  // a platform that never activates windows
  processa(200);

  if (pedido.codigo != 0) {
    const reports::ReportEntry* r = reports::findReport(pedido.codigo);
    // A null name must not reach findChild, which would then match the first button of any name.
    const char* nome = r ? r->button : nullptr;
    auto* botao = nome ? form.findChild<QPushButton*>(nome) : nullptr;
    if (!botao) {
      std::fprintf(stderr, "relcp: código de relatório desconhecido: %d\n", pedido.codigo);
      return 2;
    }
    botao->click();
    if (pedido.soPainel) {
      processa(200);
      return salva(form, pedido.arquivo);
    }
    form.findChild<QLineEdit*>("DBEditDataInicial")->setText(pedido.inicio);
    form.findChild<QLineEdit*>("DBEditDataFinal")->setText(pedido.fim);
    form.findChild<QPushButton*>("BitBtn10")->click();
    processa(300);
  }

  return salva(form, pedido.arquivo);
}

}  // namespace app
