// Pictures of the window for the documentation: `relcp --captura FILE`
// shows the window, lets the start-up sequence run and saves what it shows;
// with `--relatorio CODE START END` it first asks for that report through
// the menu, as a person would (button, dates, "Montar Relatório"); with
// `--painel CODE` it only opens the period panel of that report.
#pragma once

#include <QString>
#include <QStringList>

#include "os/CommandLine.h"
#include "os/MessageSink.h"

namespace app {

class TForm1;

struct CaptureRequest {
  QString file;        // PNG file
  int code = 0;        // 0: the menu only
  QString start, end;  // "dd/mm/yy"
  bool panelOnly = false;
};

// The options of a picture run: --captura ARQUIVO [--relatorio CODIGO
// (INICIO FIM as the two plain arguments) | --painel CODIGO].
void addCaptureOptions(os::CommandLine& cl);
// The picture asked for (empty `file` when none); false with `error` set
// when the arguments do not fit together.
bool readCaptureRequest(const os::CommandLine& cl, CaptureRequest& request, QString& error);

// A picture run has nobody to close a message box: messages go to stderr.
class TerminalMessages : public os::MessageSink {
 public:
  void message(const QString& text) override;
  void error(const QString& text) override;
  void status(const QString& text) override;
};

// Returns the process exit status: 0 when the picture was saved.
int captureWindow(TForm1& form, const CaptureRequest& request);

}  // namespace app
