// From a load request on the viewer's socket to the report's first page on
// screen, in the viewer's own window (offscreen), and where that time goes.
//
//   bench_viewer_first_page --table TABCPR.db --layout RelCP.rpt
//                           [--start DD/MM/AAAA --end DD/MM/AAAA] [--runs N]
//                           [--pause MS]  (between requests; 1000)
//                           [--parts]     (only the parts, no window)
//   bench_viewer_first_page --suite PASTA [...]   (PASTA/rpt/RelCP.rpt and
//                                                  PASTA/DADOS/TABCPR.db)
//
// bench/viewer-first-page.sh fills the work table with the quarter's report
// code 1 on a demo suite and runs this program on it.
//
// Each run sends one request from a client socket and times, on the viewer's
// clock: the "ok" back, the first page painted and the whole report laid out
// (the page count known). The medians are printed, the report shown is
// checked against the one built from the rows read whole, then the parts
// of the work on their own: copying the table, its order from the keys, the
// lines of the first pages, decoding and building the rest, laying out and
// painting the first page.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QPdfWriter>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <ctime>
#include <vector>

#include "QuarterRequest.h"
#include "os/Memory.h"
#include "runner/Layout.h"
#include "runner/Protocol.h"
#include "runner/ReportModel.h"
#include "render/Renderer.h"
#include "viewer/ReportLoader.h"
#include "viewer/ViewerServer.h"
#include "viewer/ViewerWindow.h"

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU time of the process.
struct CpuTimer {
  std::clock_t at = 0;
  void start() { at = std::clock(); }
  double ms() const { return 1000.0 * double(std::clock() - at) / CLOCKS_PER_SEC; }
};

void say(const char* what, const std::vector<double>& ms) {
  std::printf("%-40s median %8.1f ms   (min %.1f, max %.1f, %zu runs)\n", what, median(ms),
              ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()),
              ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Waits in the event loop until `done` or `ms` run out. The loop sleeps
// between events (processEvents with a time limit never waits: it spun a
// core that the viewer's loader needs), and `done` is looked at every few
// milliseconds; the times are taken in the signals themselves.
bool waitFor(const std::function<bool()>& done, int ms) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bench::Options opt{app.arguments()};
  runner::RunRequest req = opt.quarterRequest();
  if (!opt("suite").isEmpty()) {
    const QDir suite(opt("suite"));
    if (req.tablePath.isEmpty()) req.tablePath = suite.filePath("DADOS/TABCPR.db");
    if (req.layoutPath.isEmpty()) req.layoutPath = suite.filePath("rpt/RelCP.rpt");
  }
  const int runs = std::max(1, opt("runs", "7").toInt());
  const int pauseMs = opt("pause", "1000").toInt();
  if (req.tablePath.isEmpty() || req.layoutPath.isEmpty()) {
    std::fprintf(stderr, "uso: bench_viewer_first_page (--suite PASTA | --table TABCPR.db --layout ARQ.rpt) [--runs N]\n");
    return 2;
  }

  viewer::ViewerServer server(QStringLiteral("relcp-bench-first-page-%1").arg(QCoreApplication::applicationPid()));
  QString why;
  if (!server.listen(&why)) {
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    return 1;
  }
  os::keepFreedMemory();  // as relcp-viewer does
  os::oneHeapForAllThreads();
  viewer::ViewerWindow window(&server);
  server.setLoadHandler([&](const runner::RunRequest& r, viewer::ViewerServer::Answer a) { window.load(r, std::move(a)); });
  window.show();

  QElapsedTimer clock;
  qint64 firstPageAt = -1, laidOutAt = -1;
  QObject::connect(&window, &viewer::ViewerWindow::firstPageShown, [&] {
    if (firstPageAt < 0) firstPageAt = clock.nsecsElapsed();
  });
  QObject::connect(&window, &viewer::ViewerWindow::previewReady, [&] {
    if (laidOutAt < 0) laidOutAt = clock.nsecsElapsed();
  });

  std::vector<double> okMs, firstMs, allMs;
  int pages = 0;
  const bool windowRuns = !opt.args.contains("--parts");
  for (int run = 0; windowRuns && run < runs; ++run) {
    QLocalSocket client;
    client.connectToServer(server.channel());
    if (!waitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000)) {
      std::fprintf(stderr, "sem conexão com o visualizador\n");
      return 1;
    }
    runner::proto::Message m;
    m.type = runner::proto::Type::Load;
    m.request = req;
    qint64 okAt = -1;
    QByteArray answer;
    QObject::connect(&client, &QLocalSocket::readyRead, [&] {
      answer += client.readAll();
      if (okAt < 0 && answer.endsWith('\n')) okAt = clock.nsecsElapsed();
    });
    firstPageAt = laidOutAt = -1;
    clock.start();
    client.write(runner::proto::encode(m));
    client.flush();
    if (!waitFor([&] { return okAt >= 0 && firstPageAt >= 0 && laidOutAt >= 0; }, 120000)) {
      std::fprintf(stderr, "o visualizador não terminou (resposta: %s)\n", answer.constData());
      return 1;
    }
    const auto reply = runner::proto::decode(answer);
    if (!reply || reply->type != runner::proto::Type::Ok) {
      std::fprintf(stderr, "resposta: %s\n", answer.constData());
      return 1;
    }
    okMs.push_back(okAt / 1e6);
    firstMs.push_back(firstPageAt / 1e6);
    allMs.push_back(laidOutAt / 1e6);
    pages = window.pageCount();
    client.disconnectFromServer();
    // Requests come one after another at a person's pace: the report
    // replaced is freed meanwhile.
    waitFor([] { return false; }, pauseMs);
  }
  if (windowRuns) {
  std::printf("relatório: %s, %d linha(s), %d página(s)\n", qPrintable(QDir::toNativeSeparators(req.tablePath)),
              window.model() ? window.model()->rowCount : 0, pages);
  say("pedido -> primeira página na tela", firstMs);
  say("pedido -> resposta \"ok\"", okMs);
  say("pedido -> todas as páginas contadas", allMs);
  // The viewer orders the stored records by their keys' values alone: its
  // report is the one built from the rows read whole.
  if (const runner::ReportModel* shown = window.model()) {
    const runner::ReportModel read = runner::loadReport(req, shown->printedAt);
    bool same = shown->lines.size() == read.lines.size() && shown->rowCount == read.rowCount;
    for (qsizetype i = 0; same && i < read.lines.size(); ++i)
      same = shown->lines[i].kind == read.lines[i].kind && shown->lines[i].label == read.lines[i].label &&
             shown->lines[i].cells == read.lines[i].cells;
    std::printf("linhas iguais às do relatório lido inteiro: %s\n", same ? "sim" : "NÃO");
    if (!same) return 1;
  }
  }

  // The parts on their own, in the order the viewer does them: CPU time
  // (only this thread works then; the wall clock of a shared machine says
  // more about the other programs).
  std::vector<double> storeMs, orderMs, firstMs2, decodeMs, buildMs, firstPageMs;
  for (int run = 0; run < runs; ++run) {
    CpuTimer t;
    t.start();
    const runner::Layout layout = runner::loadLayout(req.layoutPath);
    const runner::StoredWorkTable stored = runner::storeWorkTable(req.tablePath, runner::requestFields(layout, req));
    storeMs.push_back(t.ms());
    t.start();
    runner::BuildHooks hooks;
    hooks.order = runner::orderRows(layout, stored, req);
    orderMs.push_back(t.ms());
    t.start();
    const int n = int(std::min<qsizetype>(hooks.order->size(), viewer::ReportLoader::kFirstLines));
    runner::BuildHooks firstHooks;
    firstHooks.csv = false;
    firstHooks.values = false;
    firstHooks.partial = true;
    firstHooks.order = QVector<int>(n);
    std::iota(firstHooks.order->begin(), firstHooks.order->end(), 0);
    const runner::ReportModel first =
        runner::buildModel(layout, stored.rows(hooks.order->first(n)), req, QDateTime::currentDateTime(), firstHooks);
    firstMs2.push_back(t.ms());
    t.start();
    const runner::WorkTable table = stored.all();
    decodeMs.push_back(t.ms());
    t.start();
    const runner::ReportModel model = runner::buildModel(layout, table, req, QDateTime::currentDateTime(), hooks);
    buildMs.push_back(t.ms());
    t.start();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(1200);
    render::renderToDevice(first, writer, {}, 1);
    firstPageMs.push_back(t.ms());
  }
  say("copiar a tabela, CPU", storeMs);
  say("ordem pelas colunas-chave, CPU", orderMs);
  say("linhas das primeiras páginas, CPU", firstMs2);
  say("decodificar as linhas todas, CPU", decodeMs);
  say("montar as linhas todas, CPU", buildMs);
  say("paginar e pintar a 1a página (PDF), CPU", firstPageMs);
  return 0;
}
