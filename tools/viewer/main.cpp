// relcp-viewer: the report viewer (preview, print, PDF, CSV, XLSX).
//
//   relcp-viewer [--server NAME]          window; answers the module's requests
//                                         (NAME: a socket path, or a name put
//                                         in the user's private folder)
//   relcp-viewer --pdf OUT LAYOUT [--table FILE] [--code N]
//                [--start DD/MM/YYYY] [--end DD/MM/YYYY]
//   relcp-viewer --csv OUT LAYOUT [...]   the same, as CSV
//   relcp-viewer --xlsx OUT LAYOUT [...]  the same, as an Excel workbook
//
// Without --table the work table is TabCPR.db in the DADOS folder beside the
// layout's folder (the suite's rpt and DADOS folders are siblings).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <cstdio>

#include "os/CommandLine.h"
#include "os/Console.h"
#include "os/QtTranslations.h"
#include "os/Memory.h"
#include "os/MessageText.h"
#include "os/QtFile.h"
#include "runner/Protocol.h"
#include "render/Renderer.h"
#include "store/SuitePaths.h"
#include "viewer/ViewerServer.h"
#include "viewer/ViewerWindow.h"

namespace {

void say(const QString& text) { std::fprintf(stderr, "relcp-viewer: %s\n", text.toUtf8().constData()); }

constexpr const char* kUsage =
    "uso: relcp-viewer [--server NOME] | (--pdf|--csv|--xlsx) SAIDA LAYOUT [--table ARQUIVO] [--code N] "
    "[--start DD/MM/AAAA] [--end DD/MM/AAAA]";
constexpr const char* kHelp =
    "Visualizador dos relatórios: mostra, imprime e salva em PDF, CSV ou Excel.\n"
    "\n"
    "Sem --pdf, --csv ou --xlsx abre a janela e atende os pedidos do módulo.\n"
    "  --server NOME        nome do canal (um caminho de soquete, ou um nome na pasta privada do usuário)\n"
    "\n"
    "Com uma saída, grava o arquivo sem mostrar a janela:\n"
    "  --pdf SAIDA          o relatório em PDF\n"
    "  --csv SAIDA          as linhas do relatório em CSV\n"
    "  --xlsx SAIDA         o relatório numa pasta de trabalho do Excel\n"
    "  LAYOUT               o arquivo de layout (.rpt)\n"
    "  --table ARQUIVO      a tabela de trabalho; sem ela, TabCPR.db na pasta DADOS ao lado da pasta do layout\n"
    "  --code N             o código do relatório\n"
    "  --start DD/MM/AAAA   início do período\n"
    "  --end DD/MM/AAAA     fim do período\n"
    "  -h, --help           mostra este texto e termina\n";

int usage() {
  say(QString::fromUtf8(kUsage));
  return 2;
}

// A name looked up without regard to letter case, as the suite's files are;
// "" when the folder has no such entry.
QString findCaseless(const QDir& dir, const QString& name) {
  const auto e = os::findEntryIgnoringCase(dir.path(), name);
  return e ? dir.filePath(*e) : QString();
}

int usage(const QString& why) {
  say(why);
  return usage();
}

// --pdf, --csv or --xlsx: the one output asked for.
int headless(const os::CommandLine& cl) {
  QString kind;
  for (const char* k : {"pdf", "csv", "xlsx"})
    if (cl.isSet(k)) {
      if (!kind.isEmpty()) return usage(QStringLiteral("informe só uma saída: --pdf, --csv ou --xlsx"));
      kind = k;
    }
  const QString out = cl.value(kind);
  const QStringList pos = cl.positional();
  if (pos.isEmpty()) return usage(QStringLiteral("informe o LAYOUT"));
  if (pos.size() > 1) return usage(QStringLiteral("argumento a mais: %1").arg(os::clipEcho(pos[1])));
  runner::RunRequest req;
  req.layoutPath = pos[0];
  req.tablePath = cl.value("table");
  if (cl.isSet("code")) {
    bool ok = false;
    req.reportCode = cl.value("code").toInt(&ok);
    if (!ok) return usage(QStringLiteral("código de relatório inválido: %1").arg(os::clipEcho(cl.value("code"))));
  }
  for (const char* opt : {"start", "end"}) {
    if (!cl.isSet(opt)) continue;
    const QString val = cl.value(opt);
    const auto d = runner::proto::parseDayText(val);
    if (!d) {
      say(QStringLiteral("data inválida: %1 (use DD/MM/AAAA)").arg(os::clipEcho(val)));
      return 2;
    }
    (qstrcmp(opt, "start") == 0 ? req.periodStart : req.periodEnd) = *d;
  }
  try {
    if (req.tablePath.isEmpty()) {
      // The work table of the suite whose layout this is.
      const QDir dataFolder(QFileInfo(req.layoutPath).absoluteDir().filePath(QStringLiteral("../") + store::kLocalDataFolder));
      QDir parent = QFileInfo(req.layoutPath).absoluteDir();
      parent.cdUp();
      const QString dataDir = findCaseless(parent, store::kLocalDataFolder);
      const QString found = dataDir.isEmpty() ? QString() : findCaseless(QDir(dataDir), store::kWorkTable);
      if (found.isEmpty()) {
        say(QStringLiteral("tabela de trabalho não encontrada em %1; informe --table").arg(QDir::cleanPath(dataFolder.path())));
        return 1;
      }
      req.tablePath = found;
    }
    if (kind == "pdf") render::renderToPdf(req, out);
    else if (kind == "xlsx") render::renderToXlsx(req, out);
    else render::renderToCsv(req, out);
  } catch (const std::exception& e) {
    say(os::userMessage(e));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application exists: no display is needed for it.
  if (os::asksForHelp(argc, argv)) {
    os::printOut(std::string(kUsage) + "\n" + kHelp);
    return 0;
  }
  // A file asked for needs no screen: decided before Qt picks its platform.
  bool batch = false;
  for (int i = 1; i < argc; ++i)
    for (const char* k : {"--pdf", "--csv", "--xlsx"})
      batch = batch || qstrcmp(argv[i], k) == 0 || QByteArray(argv[i]).startsWith(QByteArray(k) + '=');
  if (batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  os::installQtTranslations();

  os::CommandLine cl;
  for (const char* name : {"server", "pdf", "csv", "xlsx", "table", "code", "start", "end"}) cl.add(name, "VALOR");
  if (!cl.parse(app.arguments().mid(1))) return usage(cl.error());
  if (batch) {
    if (cl.isSet("server")) return usage(QStringLiteral("--server não vale com --pdf, --csv ou --xlsx"));
    return headless(cl);
  }
  for (const char* name : {"table", "code", "start", "end"})
    if (cl.isSet(name)) return usage(QStringLiteral("--%1 vale só com --pdf, --csv ou --xlsx").arg(name));
  if (!cl.positional().isEmpty()) return usage(QStringLiteral("argumento a mais: %1").arg(os::clipEcho(cl.positional()[0])));
  const QString serverName = cl.isSet("server") ? cl.value("server") : runner::proto::defaultServerName();

  viewer::ViewerServer server(serverName);
  QString why;
  if (!server.listen(&why)) {
    say(why);
    return 1;
  }
  QObject::connect(&server, &viewer::ViewerServer::strangerRefused, &app,
                   [](const QString& who) { say(QStringLiteral("conexão de outro usuário recusada (%1)").arg(who)); });
  // Each report read allocates and frees some tens of megabytes on the
  // loading threads: the heap keeps them for the next report rather than
  // fault them in again.
  os::keepFreedMemory();
  os::oneHeapForAllThreads();
  viewer::ViewerWindow window(&server);
  // Test hook: stay busy for a while after taking a report.
  const int hold = qEnvironmentVariableIntValue("RELCP_VIEWER_BUSY_MS");
  server.setLoadHandler([&](const runner::RunRequest& req, viewer::ViewerServer::Answer answer) {
    window.load(req, [&server, hold, answer = std::move(answer)](const QString& error) {
      if (hold > 0 && error.isEmpty()) {
        server.setBusy(true);
        QTimer::singleShot(hold, &server, [&server] { server.setBusy(false); });
      }
      answer(error);
    });
  });
  QObject::connect(&server, &viewer::ViewerServer::quitRequested, &app, [&] { QTimer::singleShot(0, &app, &QApplication::quit); });
  // Size and place are kept from one run to the next, per user.
  QSettings settings(QStringLiteral("relcp"), QStringLiteral("relcp-viewer"));
  window.placeOnScreen(settings.value(QStringLiteral("janela/geometria")).toByteArray());
  window.show();
  const int status = app.exec();
  settings.setValue(QStringLiteral("janela/geometria"), window.saveGeometry());
  return status;
}
