#include "app/Capture.h"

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

void addCaptureOptions(os::CommandLine& cl) {
  cl.add(QStringLiteral("captura"), QStringLiteral("ARQUIVO"));
  cl.add(QStringLiteral("relatorio"), QStringLiteral("CODIGO"));
  cl.add(QStringLiteral("painel"), QStringLiteral("CODIGO"));
}

bool readCaptureRequest(const os::CommandLine& cl, CaptureRequest& p, QString& erro) {
  p = {};
  const QStringList resto = cl.positional();
  p.arquivo = cl.value(QStringLiteral("captura"));
  auto codigo = [&](const QString& opcao) {
    bool ok = false;
    p.codigo = cl.value(opcao).toInt(&ok);
    if (!ok) erro = QStringLiteral("código de relatório inválido: %1").arg(cl.value(opcao));
    return ok;
  };
  if (cl.isSet(QStringLiteral("relatorio"))) {
    if (!codigo(QStringLiteral("relatorio"))) return false;
    if (resto.size() != 2) return erro = QStringLiteral("informe CODIGO INICIO FIM depois de --relatorio"), false;
    p.inicio = resto[0];
    p.fim = resto[1];
  } else if (cl.isSet(QStringLiteral("painel"))) {
    if (!codigo(QStringLiteral("painel"))) return false;
    p.soPainel = true;
  }
  if (!cl.isSet(QStringLiteral("relatorio")) && !resto.isEmpty())
    return erro = QStringLiteral("argumento a mais: %1").arg(resto.first()), false;
  if (p.arquivo.isEmpty() && p.codigo != 0) return erro = QStringLiteral("--relatorio e --painel valem só com --captura"), false;
  return true;
}

void TerminalMessages::message(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
void TerminalMessages::error(const QString& text) { std::fprintf(stderr, "relcp: %s\n", qPrintable(text)); }
void TerminalMessages::status(const QString& text) {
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

int captureWindow(TForm1& form, const CaptureRequest& pedido) {
  form.show();
  form.activateWindow();
  QDeadlineTimer espera(5000);
  while (form.startup().startState() == menu::Startup::StartState::NotStarted && !espera.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  form.FormActivate();  // a platform that never activates windows
  processa(200);

  if (pedido.codigo != 0) {
    const reports::ReportEntry* r = reports::findReport(pedido.codigo);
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
