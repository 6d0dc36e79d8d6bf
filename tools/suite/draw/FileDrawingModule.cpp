// relcp-suite-draw: the drawing half of `relcp-suite report`, loaded by a run
// that writes a PDF, a workbook or a chart picture.
#include <QApplication>
#include <QDateTime>
#include <exception>
#include <memory>
#include <vector>
#include <stdexcept>

#include "os/MessageText.h"
#include "os/QtTranslations.h"
#include "render/ChartRender.h"
#include "render/Renderer.h"
#include "suite/FileDrawing.h"

namespace {

// The module carries its own copy of the engine: its error types are not the
// program's, so every failure leaves as a plain message.
template <class F>
void asMessage(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    throw std::runtime_error(os::userMessage(e).toStdString());
  }
}

// A listing drawn: its rows and lines stay until the process ends. The
// program ends right after drawing, and freeing a report of thousands of
// pages piece by piece took a tenth of a second that the end of the process
// does at once; the files are written whole and closed before. Kept
// reachable, so that a leak checker does not take it for lost.
struct Drawn {
  runner::WorkTable rows;
  runner::ReportModel model;
};
std::vector<std::unique_ptr<Drawn>>* const keptUntilExit = new std::vector<std::unique_ptr<Drawn>>;

class Drawing : public suite::FileDrawing {
 public:
  void writeListing(const runner::RunRequest& req, const QString& pdf, const QString& xlsx,
                    const std::function<void(int, int)>& progress) override {
    asMessage([&] {
      const runner::Layout layout = runner::loadLayout(req.layoutPath);
      auto drawn = std::make_unique<Drawn>();
      drawn->rows = runner::readWorkTable(req.tablePath, runner::requestFields(layout, req));
      runner::BuildHooks onlyDrawn;
      onlyDrawn.csv = false;
      onlyDrawn.values = !xlsx.isEmpty();
      drawn->model = runner::buildModel(layout, drawn->rows, req, QDateTime::currentDateTime(), onlyDrawn);
      const runner::ReportModel& model = keptUntilExit->emplace_back(std::move(drawn))->model;
      if (!pdf.isEmpty()) render::writePdf(model, pdf, progress);
      if (!xlsx.isEmpty()) render::writeXlsx(model, xlsx);
    });
  }
  void writeModel(const runner::ReportModel& model, const QString& pdf, const QString& xlsx,
                  const std::function<void(int, int)>& progress) override {
    asMessage([&] {
      if (!pdf.isEmpty()) render::writePdf(model, pdf, progress);
      if (!xlsx.isEmpty()) render::writeXlsx(model, xlsx);
    });
  }
  void writeChart(const QString& title, const QString& period, const std::vector<reports::ExpenseSlice>& slices,
                  const QString& png, const QString& pdf) override {
    asMessage([&] {
      if (!png.isEmpty()) render::renderExpenseChartPng(title, slices, png, QString(period).remove(QStringLiteral("Período: ")));
      if (!pdf.isEmpty()) render::renderExpenseChartPdf(title, period, slices, pdf);
    });
  }
};

}  // namespace

extern "C" Q_DECL_EXPORT void relcp_suite_file_drawing_v2(int& argc, char** argv, suite::FileDrawingModule& out) {
  out.app = std::make_unique<QApplication>(argc, argv);
  os::installQtTranslations();
  out.drawing = std::make_unique<Drawing>();
}
