// relcp-suite: the suite tool. Makes demo suite folders, dumps tables and
// runs reports without the window.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>

#include "os/Console.h"
#include "suite/Commands.h"

namespace {

// Shared by the help text on stdout and the usage error on stderr, so both list the same commands.
std::string usageLines() {
  std::string s;
  // The string is empty only on the first pass, so "uso: " opens the first line and five spaces,
  // the same width, open the rest: the commands line up in one column.
  for (const char* line : {suite::kUsageDemo, suite::kUsageDump, suite::kUsageReport, suite::kUsageAging, suite::kUsageAddUser})
    s += (s.empty() ? "uso: " : "     ") + std::string(line) + "\n";
  return s;
}

void usage() { std::fputs(usageLines().c_str(), stderr); }

// Written by hand and tied to no option parser: an option changed in a command has to be changed
// here too. The leading newline leaves a blank line after the usage lines it is appended to.
constexpr const char* kHelp =
    "\n"
    "demo: cria uma suíte de demonstração numa pasta nova ou vazia (nunca sobre uma suíte existente)\n"
    "  --seed N             semente dos dados (a mesma semente dá a mesma suíte)\n"
    "  --instalments N      número de parcelas\n"
    "  --today DD/MM/AAAA   a data de hoje dos dados\n"
    "  --bypass             cria SaltaRelF.db: o módulo abre sem pedir o login\n"
    "dump: mostra uma tabela Paradox em CSV\n"
    "report: monta um relatório sem a janela; sem arquivo, mostra a listagem no visualizador\n"
    "        (os gráficos, códigos 31 e 91, são desenhados só em arquivo, --png ou --pdf; sem ele, só as somas em DespCons)\n"
    "  --suite PASTA        pasta da suíte; sem ela, a da variável ZEDUZIRI_DIR ou a pasta padrão\n"
    "  --today DD/MM/AAAA   a data de hoje dos testes de pagamento\n"
    "  --pdf ARQUIVO        grava o relatório ou o gráfico em PDF\n"
    "  --xlsx ARQUIVO       grava a listagem numa pasta de trabalho do Excel\n"
    "  --png ARQUIVO        grava o gráfico em PNG (códigos 31 e 91)\n"
    "  --supplier PADRAO    só as linhas do fornecedor (valor inteiro, sem diferença de maiúsculas; * e ?)\n"
    "  --summary            só os cabeçalhos e totais dos grupos, sem as linhas\n"
    "  CODIGO INICIO FIM    código do relatório e período (DD/MM/AAAA; vazio: sem data)\n"
    "aging: contas a pagar em aberto por atraso numa data; sem arquivo, mostra no visualizador\n"
    "  --suite PASTA        pasta da suíte\n"
    "  --date DD/MM/AAAA    a data da posição (padrão: hoje)\n"
    "  --ranges 30,60,90    faixas de dias de atraso (1 a 6 números inteiros crescentes)\n"
    "  --supplier PADRAO    só os fornecedores que casam com o padrão\n"
    "  --detail             lista as parcelas de cada fornecedor\n"
    "  --pdf/--xlsx/--csv ARQUIVO   grava o relatório no arquivo\n"
    "adduser: inclui um usuário como a administração da suíte o faz\n"
    "  --suite PASTA        pasta da suíte\n"
    "  --sem-direito        sem o direito a este módulo\n"
    "  --                   o que vem depois são NOME e SENHA, mesmo começando por '-'\n"
    "\n"
    "  -h, --help           mostra este texto e termina\n";

}  // namespace

// The exit status is 0 for help, 2 for a missing or unknown command, and otherwise whatever the
// command's function returns.
int main(int argc, char** argv) {
  // Answered before any application exists: no display is needed for it.
  if (os::asksForHelp(argc, argv)) {
    os::printOut(usageLines() + kHelp);
    return 0;
  }
  if (argc < 2) {
    usage();
    return 2;
  }
  // Copied before an application object exists, because QApplication takes the options it knows
  // out of argv. For `relcp-suite dump X`, cmd is "dump" and args holds only "X".
  const QString cmd = QString::fromLocal8Bit(argv[1]);
  QStringList args;
  for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  // These two must branch off before the QCoreApplication below, since a process can hold only one
  // application object.
  if (cmd == "report" || cmd == "aging") {
    // stderr of report carries the builder's messages only, one per line:
    // Qt's own warnings (a missing XDG_RUNTIME_DIR, fonts) are dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      // Qt aborts once the handler returns from a fatal message, so this line is the only trace of
      // the cause.
      if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    // A variable set but empty counts as missing. With DISPLAY=:0, or a platform already chosen,
    // nothing is changed. This has to come before the command runs, as Qt reads the platform when
    // the GUI application is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    // It makes its application itself: a GUI one only when it draws.
    return cmd == "aging" ? suite::cmdAging(argc, argv, args) : suite::cmdReport(argc, argv, args);
  }
  // A named object, so that it lives until the command has returned.
  const QCoreApplication app(argc, argv);
  if (cmd == "dump") return suite::cmdDump(args);
  if (cmd == "demo") return suite::cmdDemo(args);
  if (cmd == "adduser") return suite::cmdAddUser(args);
  usage();
  return 2;
}
