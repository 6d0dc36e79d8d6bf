/*
 * Declares the picture options, checks them as a set and drives the window to the state to be
 * saved. addCaptureOptions must run on the CommandLine before it is parsed; readCaptureRequest
 * then fills the CaptureRequest that captureWindow works from. captureWindow goes through the
 * form's own buttons and pumps events between steps, so the picture shows what the handlers and
 * repaints have produced. TerminalMessages sends text to stderr, so nothing waits for a click.
 */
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
  // The option itself holds only the code; the two dates arrive as plain arguments, which
  // readCaptureRequest counts.
  cl.add(QStringLiteral("relatorio"), QStringLiteral("CODIGO"));
  cl.add(QStringLiteral("painel"), QStringLiteral("CODIGO"));
}

bool readCaptureRequest(const os::CommandLine& cl, CaptureRequest& p, QString& error) {
  // Starts from defaults, so nothing from an earlier request lingers in the caller's struct.
  p = {};
  const QStringList rest = cl.positional();
  p.file = cl.value(QStringLiteral("captura"));
  auto readCode = [&](const QString& option) {
    bool ok = false;
    // The ok flag tells a typed 0 from text that is no number, since toInt gives 0 for both.
    p.code = cl.value(option).toInt(&ok);
    if (!ok) error = QStringLiteral("código de relatório inválido: %1").arg(cl.value(option));
    return ok;
  };
  if (cl.isSet(QStringLiteral("relatorio"))) {
    if (!readCode(QStringLiteral("relatorio"))) return false;
    if (rest.size() != 2) return error = QStringLiteral("informe CODIGO INICIO FIM depois de --relatorio"), false;
    p.start = rest[0];
    p.end = rest[1];
  } else if (cl.isSet(QStringLiteral("painel"))) {
    if (!readCode(QStringLiteral("painel"))) return false;
    p.panelOnly = true;
  }
  // Plain arguments belong only to --relatorio, which has already checked that there are exactly
  // two; without it, one stray word refuses the whole line.
  if (!cl.isSet(QStringLiteral("relatorio")) && !rest.isEmpty())
    return error = QStringLiteral("argumento a mais: %1").arg(rest.first()), false;
  if (p.file.isEmpty() && p.code != 0) return error = QStringLiteral("--relatorio e --painel valem só com --captura"), false;
  return true;
}

void TerminalMessages::message(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
void TerminalMessages::error(const QString& text) { std::fprintf(stderr, "relcp: %s\n", qPrintable(text)); }
void TerminalMessages::status(const QString& text) {
  // An empty text means the wait is over; a terminal has no line to hide, so nothing is printed.
  if (!text.isEmpty()) std::fprintf(stderr, "relcp: %s\n", qPrintable(text));
}

namespace {
void pumpEvents(int ms) {
  QDeadlineTimer t(ms);
  while (!t.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}
int savePicture(QWidget& form, const QString& file) {
  if (!form.grab().save(file, "PNG")) {
    std::fprintf(stderr, "relcp: não foi possível gravar %s\n", qPrintable(file));
    return 1;
  }
  return 0;
}
}  // namespace

// Gives 0 when the picture is saved, 1 when the file cannot be written and 2 when no button is
// found for the code; in that last case no file is written.
int captureWindow(TForm1& form, const CaptureRequest& request) {
  form.show();
  form.activateWindow();
  // Bounds the wait for start-up to five seconds, so a window that is never activated cannot hang
  // the run.
  QDeadlineTimer startDeadline(5000);
  while (form.startup().startState() == menu::Startup::StartState::NotStarted && !startDeadline.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  form.FormActivate();  // a platform that never activates windows
  pumpEvents(200);

  if (request.code != 0) {
    const reports::ReportEntry* r = reports::findReport(request.code);
    const char* name = r ? r->button : nullptr;
    auto* button = name ? form.findChild<QPushButton*>(name) : nullptr;
    if (!button) {
      std::fprintf(stderr, "relcp: código de relatório desconhecido: %d\n", request.code);
      return 2;
    }
    // click() runs directly connected handlers before it returns, so the panel's handler has run
    // by the time the dates are filled in.
    button->click();
    if (request.panelOnly) {
      pumpEvents(200);
      return savePicture(form, request.file);
    }
    form.findChild<QLineEdit*>("DBEditDataInicial")->setText(request.start);
    form.findChild<QLineEdit*>("DBEditDataFinal")->setText(request.end);
    form.findChild<QPushButton*>("BitBtn10")->click();
    pumpEvents(300);
  }

  return savePicture(form, request.file);
}

}  // namespace app
