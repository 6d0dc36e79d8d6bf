// One report at a time per work table: a run claims the table from the moment
// it empties it until its rows have been read (by the viewer or the chart).
// The claim is an operating-system lock on a file beside the table, so it
// holds between processes and dies with the process that held it: a run that
// was killed leaves nothing to clean up.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace store {

class WorkTableClaim {
 public:
  WorkTableClaim();
  ~WorkTableClaim();
  WorkTableClaim(WorkTableClaim&&) noexcept;
  WorkTableClaim& operator=(WorkTableClaim&&) noexcept;

  // Claims the work table at `tablePath`, waiting up to `waitMs` while another
  // run holds it. `status` gets a line saying that it waits when it starts to
  // wait and "" when the wait is over. Throws store::Error (Locked) naming the
  // table when the wait runs out, or when the claim file cannot be opened.
  static WorkTableClaim take(const QString& tablePath, int waitMs,
                             const std::function<void(const QString&)>& status = {});

  // The file that carries the lock: "TABCPR.claim" beside "TABCPR.db".
  static QString claimFilePath(const QString& tablePath);

  bool held() const { return file_ != nullptr; }
  void release();

 private:
  struct Held;
  std::unique_ptr<Held> file_;
};

}  // namespace store
