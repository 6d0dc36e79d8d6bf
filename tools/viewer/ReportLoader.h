// Loads the viewer's requests off the window's thread, so that the window
// stays responsive while a long report is read and built. Each load tells, in
// this order and on the window's thread: tableRead (the layout read
// and the work table read whole, or why not), then firstLines (the model of
// the first lines, only for a report longer than that) and loaded (the whole
// model), or failed. A cancelled load tells nothing after tableRead. A
// listing's first lines come before its rows are decoded: the order comes
// from the keys' distinct values alone, then only the first pages' rows are decoded.
// The rest waits until the window says the first page is on screen (or a
// short while): the two would otherwise share one heap's lock.
#pragma once

#include <QObject>
#include <QHash>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "runner/ReportModel.h"

namespace viewer {

// What a report was built from: enough to build it again for other view
// options (the supplier filter, the summary) without reading the work table
// again, which the next report run may already have emptied.
struct ReportSource {
  runner::RunRequest request;
  runner::Layout layout;  // a listing's; aged payables have none
  std::shared_ptr<const runner::WorkTable> table;          // aged payables' rows
  std::shared_ptr<const runner::StoredWorkTable> stored;  // a listing's, decoded for each build
};

class ReportLoader : public QObject {
  Q_OBJECT
 public:
  using Model = std::shared_ptr<const runner::ReportModel>;
  using Source = std::shared_ptr<const ReportSource>;
  // Lines of the first model told: a few pages' worth.
  static constexpr int kFirstLines = 400;
  // How long the rest waits for the first page at most (a window not shown
  // paints nothing).
  static constexpr int kFirstPageWaitMs = 100;

  explicit ReportLoader(QObject* parent = nullptr);
  // Cancels every load and waits for them.
  ~ReportLoader() override;

  // Starts loading `req`; returns the load's number (increasing).
  int start(const runner::RunRequest& req);
  // Builds the report of `source` again for `req`, which differs only in
  // its view options; tells as start() does.
  int rebuild(const Source& source, const runner::RunRequest& req);
  // The load stops building at its next check and tells nothing more.
  void cancel(int id);
  // The first lines of load `id` are on screen: the rest goes on.
  void firstPageShown(int id);
  // No load runs or waits to run, cancelled ones included: whatever they
  // told is queued for the window's thread by now.
  bool idle() { return pool_.waitForDone(0); }

 signals:
  void sourceRead(int id, const viewer::ReportLoader::Source& source);  // just before tableRead ""
  void tableRead(int id, const QString& error);  // "" when read whole
  void firstLines(int id, const viewer::ReportLoader::Model& model);
  void loaded(int id, const viewer::ReportLoader::Model& model);
  void failed(int id, const QString& error);

 private:
  int launch(const runner::RunRequest& req, const Source& reuse);
  // What a load's worker shares with the window's thread.
  struct Job {
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::shared_ptr<QSemaphore> shown;  // released when its first page is shown, or it is cancelled
  };
  void run(int id, const runner::RunRequest& req, const Source& reuse, const Job& job);

  QThreadPool pool_;
  QHash<int, Job> running_;
  int last_ = 0;
};

}  // namespace viewer
