// relcp-suite: the suite tool. Makes demo suite folders, dumps tables and
// runs reports without the window.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "suite/Commands.h"

static void usage() {
  std::fputs(
      "uso: relcp-suite demo PASTA [--seed N] [--instalments N]\n"
      "     relcp-suite dump ARQUIVO\n"
      "     relcp-suite report [--suite PASTA] [--today DD/MM/AAAA] [--supplier PADRAO] [--summary] [--pdf ARQUIVO]\n"
      "                        [--xlsx ARQUIVO] [--png ARQUIVO] CODIGO INICIO FIM\n"
      "     relcp-suite aging [--suite PASTA] [--date DD/MM/AAAA] [--ranges 30,60,90] [--supplier PADRAO] [--detail]\n"
      "                       [--pdf ARQUIVO] [--xlsx ARQUIVO] [--csv ARQUIVO]\n"
      "     relcp-suite adduser [--suite PASTA] [--sem-direito] [--] NOME SENHA\n",
      stderr);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  const QString cmd = QString::fromLocal8Bit(argv[1]);
  QStringList args;
  for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  if (cmd == "report" || cmd == "aging") {
    // stderr of report carries the builder's messages only, one per line:
    // Qt's own warnings (a missing XDG_RUNTIME_DIR, fonts) are dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    // It makes its application itself: a GUI one only when it draws.
    return cmd == "aging" ? suite::cmdAging(argc, argv, args) : suite::cmdReport(argc, argv, args);
  }
  const QCoreApplication app(argc, argv);
  if (cmd == "dump") return suite::cmdDump(args);
  if (cmd == "demo") return suite::cmdDemo(args);
  if (cmd == "adduser") return suite::cmdAddUser(args);
  usage();
  return 2;
}
