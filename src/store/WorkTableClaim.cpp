/*
 * Reserves a work table for one report by holding an exclusive lock on a claim file beside it. The
 * claim file is opened first, then the lock is polled until it is won or the deadline passes, and
 * only a won lock is moved into the returned claim. The claim can be moved but not copied, so one
 * object at a time owns the lock.
 */
#include "store/WorkTableClaim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "os/File.h"
#include "os/QtFile.h"
#include "store/StoreError.h"

namespace store {

struct WorkTableClaim::Held {
  os::File file;
};

// Defaulted here because unique_ptr can destroy a Held only where that type is complete.
WorkTableClaim::WorkTableClaim() = default;
WorkTableClaim::~WorkTableClaim() = default;
WorkTableClaim::WorkTableClaim(WorkTableClaim&&) noexcept = default;
WorkTableClaim& WorkTableClaim::operator=(WorkTableClaim&&) noexcept = default;

void WorkTableClaim::release() { file_.reset(); }

QString WorkTableClaim::claimFilePath(const QString& tablePath) {
  // Only the last suffix is replaced: "A.B.db" gives "A.B.claim".
  const QFileInfo fi(tablePath);
  return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".claim"));
}

WorkTableClaim WorkTableClaim::take(const QString& tablePath, int waitMs,
                                    const std::function<void(const QString&)>& status) {
  const QString shown = QDir::toNativeSeparators(tablePath);
  auto held = std::make_unique<Held>();
  try {
    held->file = os::File::openOrCreate(os::fsPath(claimFilePath(tablePath)));
  } catch (const px::EngineError& e) {
    throw Error(ErrorKind::Locked, QStringLiteral("Não foi possível reservar a tabela de trabalho %1 para o relatório: %2")
                                       .arg(shown, QString::fromUtf8(e.what()))
                                       .toStdString());
  }
  const QDeadlineTimer deadline(waitMs);
  bool waiting = false;
  // Clears the waiting message on both return and throw; holding `waiting` by reference, it stays
  // silent if no wait was announced.
  struct EndWait {
    bool& waiting;
    const std::function<void(const QString&)>& status;
    ~EndWait() {
      if (waiting && status) status(QString());
    }
  } endWait{waiting, status};
  // The lock is tried before the deadline is checked, so a waitMs of 0 still gets one attempt.
  while (!held->file.tryLockExclusive()) {
    // Seconds are rounded up: 1500 ms is reported as 2.
    if (deadline.hasExpired())
      throw Error(ErrorKind::Locked,
                  QStringLiteral("A tabela de trabalho %1 está em uso por outro relatório; esperei %2 segundo(s) e ele "
                                 "não terminou. Tente de novo daqui a pouco.")
                      .arg(shown)
                      .arg((waitMs + 999) / 1000)
                      .toStdString());
    if (!waiting) {
      waiting = true;
      if (status) status(QStringLiteral("Aguardando outro relatório liberar a tabela de trabalho %1...").arg(shown));
    }
    // The window keeps repainting while it waits; the user's input waits too.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(50);
  }
  WorkTableClaim claim;
  claim.file_ = std::move(held);
  return claim;
}

}  // namespace store
