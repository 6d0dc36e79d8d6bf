#include "viewer/ReportLoader.h"

#include <QDateTime>
#include <numeric>

#include "os/MessageText.h"
#include "paradox/PxTable.h"
#include "runner/Layout.h"
#include "reports/Aging.h"

namespace viewer {

ReportLoader::ReportLoader(QObject* parent) : QObject(parent) {
  // A request that replaces one still being built reads its table meanwhile.
  pool_.setMaxThreadCount(2);
}

ReportLoader::~ReportLoader() {
  for (const Job& job : std::as_const(running_)) {
    *job.cancelled = true;
    job.shown->release();
  }
  pool_.waitForDone();
}

int ReportLoader::start(const runner::RunRequest& req) { return launch(req, nullptr); }

int ReportLoader::rebuild(const Source& source, const runner::RunRequest& req) { return launch(req, source); }

int ReportLoader::launch(const runner::RunRequest& req, const Source& reuse) {
  const int id = ++last_;
  const Job job{std::make_shared<std::atomic<bool>>(false), std::make_shared<QSemaphore>()};
  running_.insert(id, job);
  pool_.start([this, id, req, reuse, job] { run(id, req, reuse, job); });
  return id;
}

void ReportLoader::cancel(int id) {
  const auto it = running_.constFind(id);
  if (it == running_.cend()) return;
  *it->cancelled = true;
  it->shown->release();
}

void ReportLoader::firstPageShown(int id) {
  const auto it = running_.constFind(id);
  if (it != running_.cend()) it->shown->release();
}

void ReportLoader::run(int id, const runner::RunRequest& req, const Source& reuse, const Job& job) {
  const std::shared_ptr<std::atomic<bool>>& cancelled = job.cancelled;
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
    auto source = std::make_shared<ReportSource>();
    if (reuse) {
      *source = *reuse;
    } else if (reports::isAging(req)) {
      source->table =
          std::make_shared<const runner::WorkTable>(runner::readWorkTable(req.tablePath, reports::agingFields()));
    } else {
      source->layout = runner::loadLayout(req.layoutPath);
      // The supplier is read even when not filtered yet: the reader may ask.
      source->stored = std::make_shared<const runner::StoredWorkTable>(runner::storeWorkTable(
          req.tablePath, runner::requestFields(source->layout, req), {QString::fromLatin1(runner::kSupplierField)}));
    }
    source->request = req;
    read = true;
    tell([this, id, source = Source(source)] {
      emit sourceRead(id, source);
      emit tableRead(id, QString());
    });
    const runner::Layout& layout = source->layout;
    runner::BuildHooks hooks;
    std::shared_ptr<const runner::WorkTable> rows = source->table;
    if (!rows) {
      const runner::StoredWorkTable& stored = *source->stored;
      if (!req.summary) {
        // The first pages before the rest is decoded: the printed order from
        // the keys' distinct values, then the rows of those pages alone.
        hooks.order = runner::orderRows(layout, stored, req);
        if (hooks.order->size() > kFirstLines && !*cancelled) {
          runner::BuildHooks firstHooks;
          firstHooks.csv = false;  // only shown, never saved
          firstHooks.values = false;
          firstHooks.partial = true;
          firstHooks.order = QVector<int>(kFirstLines);
          std::iota(firstHooks.order->begin(), firstHooks.order->end(), 0);
          auto first = std::make_shared<runner::ReportModel>(
              runner::buildModel(layout, stored.rows(hooks.order->first(kFirstLines)), req, printedAt, firstHooks));
          first->lines.squeeze();  // room reserved for a group's end it will not have
          if (!*cancelled) {
            tell([this, id, first = Model(std::move(first))] { emit firstLines(id, first); });
            job.shown->tryAcquire(1, kFirstPageWaitMs);
          }
        }
      }
      if (*cancelled) {
        tell([] {}, true);
        return;
      }
      rows = std::make_shared<const runner::WorkTable>(stored.all());
    }
    const runner::WorkTable& table = *rows;
    hooks.firstLines = kFirstLines;
    hooks.first = [&](const runner::ReportModel& m) {
      if (hooks.order) return;  // told above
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
    Model model = std::make_shared<const runner::ReportModel>(
        reports::isAging(req) ? reports::agingModel(table, req, printedAt)
                              : runner::buildModel(layout, table, req, printedAt, hooks));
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
