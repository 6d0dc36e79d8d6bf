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
#include <QTimer>
#include <cstdio>

#include "platform/os/Mensagens.h"
#include "platform/paradox/PxFile.h"
#include "platform/report/Protocol.h"
#include "viewer/Renderer.h"
#include "viewer/ViewerServer.h"
#include "viewer/ViewerWindow.h"

namespace {

void say(const QString& text) { std::fprintf(stderr, "relcp-viewer: %s\n", text.toUtf8().constData()); }

int usage() {
  say(QStringLiteral("uso: relcp-viewer [--server NOME] | (--pdf|--csv|--xlsx) SAIDA LAYOUT [--table ARQUIVO] [--code N] "
                     "[--start DD/MM/AAAA] [--end DD/MM/AAAA]"));
  return 2;
}

// A name looked up without regard to letter case, as the suite's files are;
// "" when the folder has no such entry.
QString findCaseless(const QDir& dir, const QString& name) {
  const auto e =
      px::findEntryIgnoringCase(QFile::encodeName(dir.path()).toStdString(), QFile::encodeName(name).toStdString());
  return e ? dir.filePath(QFile::decodeName(QByteArray::fromStdString(*e))) : QString();
}

int headless(const QStringList& args) {
  const QString kind = args[1];
  if (args.size() < 4) return usage();
  const QString out = args[2];
  report::RunRequest req;
  req.layoutPath = args[3];
  for (int i = 4; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    const QString& opt = args[i];
    const QString& val = args[i + 1];
    if (opt == "--table") {
      req.tablePath = val;
    } else if (opt == "--code") {
      bool ok = false;
      req.reportCode = val.toInt(&ok);
      if (!ok) return usage();
    } else if (opt == "--start" || opt == "--end") {
      const auto d = report::proto::parseDayText(val);
      if (!d) {
        say(QStringLiteral("data inválida: %1 (use DD/MM/AAAA)").arg(os::recorte(val)));
        return 2;
      }
      (opt == "--start" ? req.periodStart : req.periodEnd) = *d;
    } else {
      return usage();
    }
  }
  try {
    if (req.tablePath.isEmpty()) {
      const QDir dados(QFileInfo(req.layoutPath).absoluteDir().filePath("../DADOS"));
      QDir parent = QFileInfo(req.layoutPath).absoluteDir();
      parent.cdUp();
      const QString dadosDir = findCaseless(parent, "DADOS");
      const QString found = dadosDir.isEmpty() ? QString() : findCaseless(QDir(dadosDir), "TabCPR.db");
      if (found.isEmpty()) {
        say(QStringLiteral("tabela de trabalho não encontrada em %1; informe --table").arg(QDir::cleanPath(dados.path())));
        return 1;
      }
      req.tablePath = found;
    }
    if (kind == "--pdf") report::renderToPdf(req, out);
    else if (kind == "--xlsx") report::renderToXlsx(req, out);
    else report::renderToCsv(req, out);
  } catch (const std::exception& e) {
    say(os::mensagemDe(e));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool batch =
      argc > 1 && (qstrcmp(argv[1], "--pdf") == 0 || qstrcmp(argv[1], "--csv") == 0 || qstrcmp(argv[1], "--xlsx") == 0);
  if (batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (batch) return headless(args);

  QString serverName = report::proto::defaultServerName();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--server" && i + 1 < args.size()) serverName = args[++i];
    else return usage();
  }

  report::ViewerServer server(serverName);
  QString why;
  if (!server.listen(&why)) {
    say(why);
    return 1;
  }
  QObject::connect(&server, &report::ViewerServer::strangerRefused, &app,
                   [](const QString& who) { say(QStringLiteral("conexão de outro usuário recusada (%1)").arg(who)); });
  report::ViewerWindow window(&server);
  server.setLoadHandler([&](const report::RunRequest& req) { return window.showRequest(req); });
  // Test hook: stay busy for a while after drawing a report.
  const int hold = qEnvironmentVariableIntValue("RELCP_VIEWER_BUSY_MS");
  if (hold > 0) {
    QObject::connect(&window, &report::ViewerWindow::previewReady, &server, [&] {
      server.setBusy(true);
      QTimer::singleShot(hold, &server, [&] { server.setBusy(false); });
    });
  }
  QObject::connect(&server, &report::ViewerServer::quitRequested, &app, [&] { QTimer::singleShot(0, &app, &QApplication::quit); });
  window.show();
  return app.exec();
}
