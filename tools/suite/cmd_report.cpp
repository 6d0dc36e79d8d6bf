// relcp-suite report: runs the builder of a report code on a suite folder as
// "Montar Relatório" does, without the window. Consistency messages go to
// stderr, one line each; the work table stays as the builder left it.
// relcp-suite aging: the aged payables as of a date, the same way.
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "store/SuitePaths.h"
#include "data/Form1Tables.h"
#include "calendar/Calendar.h"
#include "os/Clock.h"
#include "os/CommandLine.h"
#include "os/Memory.h"
#include "os/QtFile.h"
#include "os/MessageText.h"
#include "os/Console.h"
#include "os/MessageSink.h"
#include "os/LockWaitStatus.h"
#include "paradox/PxError.h"
#include "runner/Report.h"
#include "runner/ViewerLauncher.h"
#include "store/DateFormat.h"
#include "store/Engine.h"
#include "reports/Aging.h"
#include "reports/Catalog.h"
#include "suite/Commands.h"
#include "suite/FileDrawing.h"

namespace suite {

namespace {

void printErr(const QString& line) {
  const QByteArray b = (line + '\n').toUtf8();
  std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
  std::fflush(stderr);
}

// Every message of the builder is one line on stderr, in the order shown.
struct StderrSink : os::MessageSink {
  void message(const QString& text) override { printErr(QString(text).replace('\n', ' ')); }
  void error(const QString& text) override { printErr(QString(text).replace('\n', ' ')); }
  // A status is said once, not at every look at the lock it waits for.
  void status(const QString& text) override {
    if (!text.isEmpty() && text != lastStatus) printErr(QString(text).replace('\n', ' '));
    lastStatus = text;
  }
  QString lastStatus;
};

// A long PDF tells a person at the terminal how far it got, one line
// rewritten in place; nothing is said to a file or pipe, nor to anyone for
// the first second.
class PdfProgress {
 public:
  explicit PdfProgress(const QElapsedTimer& since) : since_(since), shown_(os::stderrIsTerminal()) {}
  ~PdfProgress() {
    if (written_) std::fputc('\n', stderr);
  }
  void operator()(int done, int pages) {
    if (!shown_ || since_.elapsed() < 1000 || (done < pages && lastMs_ >= 0 && since_.elapsed() - lastMs_ < 100)) return;
    lastMs_ = since_.elapsed();
    std::fprintf(stderr, "\rGerando PDF: página %d de %d", done, pages);
    std::fflush(stderr);
    written_ = true;
  }

 private:
  const QElapsedTimer& since_;
  bool shown_;
  bool written_ = false;
  qint64 lastMs_ = -1;
};

// --pdf / --xlsx: the report is rendered to a file instead of a preview.
struct FileLauncher : runner::ReportLauncher {
  FileLauncher(FileDrawing& drawing, QString pdf, QString xlsx, const QElapsedTimer& since)
      : drawing_(drawing), pdf_(std::move(pdf)), xlsx_(std::move(xlsx)), since_(since) {}
  bool launch(const runner::RunRequest& req) override {
    PdfProgress progress(since_);
    drawing_.writeListing(req, pdf_, xlsx_, std::ref(progress));
    return true;
  }
  FileDrawing& drawing_;
  QString pdf_, xlsx_;
  const QElapsedTimer& since_;
};

// The charts go to the files asked for instead of the window: --png the
// picture, --pdf the picture with the rows of DespCons.
struct ChartFiles : reports::ExpenseChart {
  explicit ChartFiles(FileDrawing& d) : drawing(d) {}
  void showChart(const QString& title, store::Table& despCons) override {
    drawing.writeChart(title, period, reports::readDespCons(despCons), png, pdf);
  }
  FileDrawing& drawing;
  QString png, pdf, period;
};

using reports::isChart;

// "31 e 91": the chart codes of the catalog, for the messages.
QString chartCodes() {
  QStringList codes;
  for (const reports::ReportEntry& e : reports::kCatalog)
    if (e.chart) codes << QString::number(e.code);
  return codes.join(" e ");
}

QString dayText(double day) { return day == 0 ? QString() : calendar::ddMmYy(calendar::date(day)); }

// "DD/MM/YYYY" or "DD/MM/YY" -> day number; "" -> 0; nullopt when not a date.
std::optional<double> parseDay(const QString& text) {
  if (QStringView(text).trimmed().isEmpty()) return 0.0;
  const auto d = calendar::parseDMYy(text);
  if (!d) return std::nullopt;
  return calendar::dayNumber(*d);
}

// Fonts, the platform plugin and widgets cost a tenth of a second at start:
// only a run that draws loads them (the preview is the viewer's own process).
// False, with the message printed, when the drawing module cannot be loaded.
bool startApplication(bool draws, int& argc, char** argv, FileDrawingModule& drawing) {
  if (!draws) {
    drawing.app = std::make_unique<QCoreApplication>(argc, argv);
    return true;
  }
  try {
    drawing = loadFileDrawing(argc, argv);
    return true;
  } catch (const std::exception& e) {
    printErr(os::userMessage(e));
    return false;
  }
}

// The viewer shares our stderr: keep Qt's chatter out of the messages.
std::unique_ptr<runner::ReportLauncher> quietViewerLauncher() {
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
  return std::make_unique<runner::ViewerLauncher>();
}

int usage(const QString& why) {
  printErr("relcp-suite report: " + why);
  printErr(QStringLiteral("uso: ") + kUsageReport);
  return 2;
}

// The period panel's part of "Montar Relatório": the dates go into the one
// record of Periodo (posted only when it was being edited, errors of the post
// ignored) and are read back from it.
void storePeriod(store::Table& periodTable, double& start, double& end) {
  periodTable.open();
  periodTable.edit();
  auto put = [&](const char* field, double day) {
    if (day == 0)
      periodTable.clearField(field);
    else
      periodTable.setAsDateTime(field, day);
  };
  put("DataInicial", start);
  put("DataFinal", end);
  if (periodTable.state() == store::DataSetState::Edit) {
    try {
      periodTable.post();
    } catch (const std::exception&) {
    }
  }
  start = periodTable.asDateTime("DataInicial");
  end = periodTable.asDateTime("DataFinal");
  periodTable.close();
}

// The platform the viewer we start takes from the environment (main() sets
// "offscreen" when there is no screen).
QString platformName() { return qEnvironmentVariable("QT_QPA_PLATFORM"); }

// What a command runs a builder over, as the window has it: the engine with
// its indexes, the window's tables and the report component.
struct BuilderRun {
  BuilderRun(const QString& suiteDir, std::unique_ptr<runner::ReportLauncher> l)
      : engine(suiteDir), tables(withIndexes(engine)), launcher(std::move(l)), report(launcher.get()) {
    report.ReportDir = engine.suitePath(store::kReportFolder);
  }
  // A preview started here stays open for the user after the command ends;
  // without a screen nobody could close it, so there it is closed with us.
  void leavePreviewOpen() {
    if (auto* viewer = dynamic_cast<runner::ViewerLauncher*>(launcher.get());
        viewer && viewer->startedViewer() && platformName() != "offscreen")
      (void)launcher.release();
  }

  store::Engine engine;
  data::Form1Tables tables;
  StderrSink sink;
  std::unique_ptr<runner::ReportLauncher> launcher;
  runner::TReport report;

 private:
  static store::Engine& withIndexes(store::Engine& e) {
    data::registerIndexes(e);
    return e;
  }
};

}  // namespace

int cmdReport(int& argc, char** argv, const QStringList& args) {
  QElapsedTimer since;
  since.start();
  os::CommandLine cl;
  cl.addSuite();
  for (const char* name : {"today", "pdf", "xlsx", "png", "supplier"}) cl.add(name, "VALOR");
  cl.add("summary");
  if (!cl.parse(args)) return usage(cl.error());
  const QString pdf = cl.value("pdf"), xlsx = cl.value("xlsx"), png = cl.value("png");
  const QStringList pos = cl.positional();
  if (pos.size() != 3) return usage("informe CODIGO INICIO FIM");

  bool codeOk = false;
  const int code = pos[0].trimmed().toInt(&codeOk);
  if (!codeOk) return usage("código de relatório inválido: " + os::clipEcho(pos[0]));
  const reports::Builder builder = reports::builderFor(code);
  if (!builder) return usage(QString("o código %1 não corresponde a nenhum relatório").arg(code));
  if (!png.isEmpty() && !isChart(code))
    return usage(QString("--png vale só para os gráficos (códigos %1), não para o código %2").arg(chartCodes()).arg(code));
  if (!xlsx.isEmpty() && isChart(code))
    return usage(QString("--xlsx vale só para as listagens, não para o gráfico do código %1").arg(code));
  if ((cl.isSet("supplier") || cl.isSet("summary")) && isChart(code))
    return usage(QString("--supplier e --summary valem só para as listagens, não para o gráfico do código %1").arg(code));
  const auto start = parseDay(pos[1]);
  if (!start) return usage("data inicial inválida: " + os::clipEcho(pos[1]));
  const auto end = parseDay(pos[2]);
  if (!end) return usage("data final inválida: " + os::clipEcho(pos[2]));

  std::unique_ptr<os::Clock> clock = std::make_unique<os::Clock>();
  if (cl.isSet("today")) {
    const auto today = parseDay(cl.value("today"));
    if (!today || *today == 0) return usage("data de hoje inválida: " + os::clipEcho(cl.value("today")));
    clock = std::make_unique<os::FixedClock>(QDateTime(calendar::date(*today), QTime(12, 0)));
  }

  const QString suiteDir = cl.suiteDir();
  if (!QFileInfo(suiteDir).isDir()) return usage("pasta da suíte não encontrada: " + QDir::toNativeSeparators(suiteDir));

  const bool draws = !pdf.isEmpty() || !xlsx.isEmpty() || !png.isEmpty();
  os::keepFreedMemory();
  FileDrawingModule drawing;
  if (!startApplication(draws, argc, argv, drawing)) return 1;

  try {
    std::unique_ptr<runner::ReportLauncher> launcher;
    if ((!pdf.isEmpty() || !xlsx.isEmpty()) && !isChart(code)) {
      launcher = std::make_unique<FileLauncher>(*drawing.drawing, pdf, xlsx, since);
    } else {
      launcher = quietViewerLauncher();
    }
    BuilderRun run(suiteDir, std::move(launcher));
    data::Form1Tables& tables = run.tables;

    std::unique_ptr<ChartFiles> chart;
    if (isChart(code) && (!png.isEmpty() || !pdf.isEmpty())) {
      chart = std::make_unique<ChartFiles>(*drawing.drawing);
      chart->png = png;
      chart->pdf = pdf;
    }

    reports::ReportContext ctx{run.engine, tables, *clock, run.sink, run.report, chart.get()};
    ctx.reportCode = code;
    ctx.periodStart = *start;
    ctx.periodEnd = *end;
    ctx.supplier = cl.value("supplier").trimmed();
    ctx.summary = cl.isSet("summary");
    storePeriod(tables.Periodo, ctx.periodStart, ctx.periodEnd);
    if (chart) chart->period = QString("Período: %1 a %2").arg(dayText(ctx.periodStart), dayText(ctx.periodEnd));
    {
      // A table another program holds is waited for a few seconds, said on stderr as the window says it.
      const os::LockWaitStatus waitShown(run.sink);
      builder(ctx);
    }

    // The chart table stays open after phase 3 in the window; here it is done.
    if (tables.DespCons.active()) tables.DespCons.close();
    // A chart is drawn in the module's window; here only to a file. Without
    // one the sums are still made (DespCons), and the user is told where the
    // picture is.
    if (isChart(code) && !chart)
      printErr(QString("relcp-suite report: as somas do gráfico do código %1 estão em DespCons; o gráfico só é "
                       "desenhado com --png ARQUIVO ou --pdf ARQUIVO (ou na janela do relcp)")
                   .arg(code));
    run.leavePreviewOpen();
    return 0;
  } catch (const std::exception& e) {
    printErr(os::userMessage(e));
    return 1;
  }
}

namespace {

int agingUsage(const QString& why) {
  printErr("relcp-suite aging: " + why);
  printErr("uso: relcp-suite aging [--suite PASTA] [--date DD/MM/AAAA] [--ranges 30,60,90] [--supplier PADRAO] [--detail] [--pdf ARQUIVO] [--xlsx ARQUIVO] [--csv ARQUIVO]");
  return 2;
}

}  // namespace

int cmdAging(int& argc, char** argv, const QStringList& args) {
  QElapsedTimer since;
  since.start();
  os::CommandLine cl;
  cl.addSuite();
  for (const char* name : {"date", "ranges", "supplier", "pdf", "xlsx", "csv"}) cl.add(name, "VALOR");
  cl.add("detail");
  if (!cl.parse(args)) return agingUsage(cl.error());
  if (!cl.positional().isEmpty()) return agingUsage("argumento a mais: " + os::clipEcho(cl.positional().first()));
  const QString pdf = cl.value("pdf"), xlsx = cl.value("xlsx"), csv = cl.value("csv");

  QVector<int> ranges = reports::kAgingRanges;
  if (cl.isSet("ranges")) {
    QString why;
    const auto parsed = reports::parseAgingRanges(cl.value("ranges"), &why);
    if (!parsed) return agingUsage(why);
    ranges = *parsed;
  }
  double asOf = calendar::dayNumber(os::Clock().today());
  if (cl.isSet("date")) {
    const auto day = parseDay(cl.value("date"));
    if (!day || *day == 0) return agingUsage("data inválida: " + os::clipEcho(cl.value("date")) + " (use DD/MM/AAAA)");
    asOf = *day;
  }
  const QString suiteDir = cl.suiteDir();
  if (!QFileInfo(suiteDir).isDir())
    return agingUsage("pasta da suíte não encontrada: " + QDir::toNativeSeparators(suiteDir));

  const bool draws = !pdf.isEmpty() || !xlsx.isEmpty();
  const bool toFiles = draws || !csv.isEmpty();
  os::keepFreedMemory();
  FileDrawingModule drawing;
  if (!startApplication(draws, argc, argv, drawing)) return 1;

  try {
    BuilderRun run(suiteDir, toFiles ? nullptr : quietViewerLauncher());
    const os::Clock clock;
    reports::ReportContext ctx{run.engine, run.tables, clock, run.sink, run.report, nullptr};
    ctx.periodStart = asOf;
    ctx.periodEnd = asOf;
    ctx.supplier = cl.value("supplier").trimmed();
    ctx.summary = !cl.isSet("detail");

    const os::LockWaitStatus waitShown(run.sink);
    if (!toFiles) {
      reports::MontaAging(ctx, ranges);
      run.leavePreviewOpen();
      return 0;
    }
    // The rows are read back while the work table is still ours.
    runner::ReportModel model;
    reports::MontaAging(ctx, ranges, [&](const runner::RunRequest& req) { model = reports::loadAgingReport(req); });
    if (!csv.isEmpty()) {
      QString why;
      if (!os::writeWholeFile(csv, runner::toCsv(model), &why)) {
        printErr(os::cannotWrite(QDir::toNativeSeparators(csv), why));
        return 1;
      }
    }
    if (draws) {
      PdfProgress progress(since);
      drawing.drawing->writeModel(model, pdf, xlsx, std::ref(progress));
    }
    return 0;
  } catch (const std::exception& e) {
    printErr(os::userMessage(e));
    return 1;
  }
}

}  // namespace suite
