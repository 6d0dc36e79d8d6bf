// What `relcp-suite report` draws to files: the listing as PDF or Excel, the
// expense chart as PNG or PDF. It lives in a module of its own beside the
// program, loaded only by a run that draws: the window, chart and print
// libraries it needs take longer to load than a week's report takes to build.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "reports/DespConsRows.h"
#include "runner/ReportModel.h"

namespace suite {

class FileDrawing {
 public:
  virtual ~FileDrawing() = default;
  // Failures come back as std::runtime_error with the message to show.
  virtual void writeListing(const runner::RunRequest& req, const QString& pdf, const QString& xlsx,
                            const std::function<void(int done, int pages)>& progress) = 0;
  // A report built here (aged payables) drawn as it is.
  virtual void writeModel(const runner::ReportModel& model, const QString& pdf, const QString& xlsx,
                          const std::function<void(int done, int pages)>& progress) = 0;
  virtual void writeChart(const QString& title, const QString& period,
                          const std::vector<reports::ExpenseSlice>& slices, const QString& png, const QString& pdf) = 0;
};

// The module's one entry point: the application a drawing needs (made
// before any other Qt object) and the drawing itself.
struct FileDrawingModule {
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<FileDrawing> drawing;
};
using FileDrawingEntry = void (*)(int& argc, char** argv, FileDrawingModule& out);
// Named with its version: a module of another build is not taken for ours.
inline constexpr const char* kFileDrawingEntry = "relcp_suite_file_drawing_v2";

// Loads the module from the program's folder and makes its application.
// Throws std::runtime_error with a Portuguese message when it cannot.
FileDrawingModule loadFileDrawing(int& argc, char** argv);

}  // namespace suite
