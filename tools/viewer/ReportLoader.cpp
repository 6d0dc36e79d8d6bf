#include "viewer/ReportLoader.h"

#include <QDateTime>

#include "os/MessageText.h"
#include "paradox/PxTable.h"
#include "runner/Layout.h"

namespace viewer {

ReportLoader::ReportLoader(QObject* parent) : QObject(parent) {
  // A request that replaces one still being built reads its table meanwhile.
  pool_.setMaxThreadCount(2);
}

ReportLoader::~ReportLoader() {
  for (const auto& flag : std::as_const(running_)) *flag = true;
  pool_.waitForDone();
}

int ReportLoader::start(const runner::RunRequest& req) {
  const int id = ++last_;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  running_.insert(id, cancelled);
  pool_.start([this, id, req, cancelled] { run(id, req, cancelled); });
  return id;
}

void ReportLoader::cancel(int id) {
  if (const auto flag = running_.value(id)) *flag = true;
}

void ReportLoader::run(int id, const runner::RunRequest& req, const std::shared_ptr<std::atomic<bool>>& cancelled) {
  // What the worker tells goes to the window's thread in order; the load is
  // forgotten with its last word.
  auto tell = [this, id](auto f, bool last = false) {
    QMetaObject::invokeMethod(this, [this, id, f, last] {
      if (last) running_.remove(id);
      f();
    }, Qt::QueuedConnection);
  };
  const QDateTime printedAt = QDateTime::currentDateTime();
  bool read = false;
  try {
    const runner::Layout layout = runner::loadLayout(req.layoutPath);
    const runner::WorkTable table = runner::readWorkTable(req.tablePath, runner::layoutFields(layout));
    read = true;
    tell([this, id] { emit tableRead(id, QString()); });
    runner::BuildHooks hooks;
    hooks.firstLines = kFirstLines;
    hooks.first = [&](const runner::ReportModel& m) {
      if (*cancelled) return;
      // The copy would share the builder's buffers, reserved for the whole
      // report, and keep them once the builder appends again: its lines get
      // a buffer of their own, and the CSV rows go (a model of the first
      // lines is only shown, never saved).
      auto first = std::make_shared<runner::ReportModel>(m);
      first->lines.squeeze();
      first->csvRows = {};
      tell([this, id, first = Model(std::move(first))] { emit firstLines(id, first); });
    };
    hooks.cancelled = [&] { return bool(*cancelled); };
    Model model = std::make_shared<const runner::ReportModel>(runner::buildModel(layout, table, req, printedAt, hooks));
    if (*cancelled) {
      tell([] {}, true);
      return;
    }
    tell([this, id, model] { emit loaded(id, model); }, true);
  } catch (const std::exception& e) {
    const QString error = os::userMessage(e);
    if (read) tell([this, id, error] { emit failed(id, error); }, true);
    else tell([this, id, error] { emit tableRead(id, error); }, true);
  }
}

}  // namespace viewer
