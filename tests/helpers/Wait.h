// Waits for the Qt tests, handling events meanwhile. waitUntil says whether
// the condition came true in time: use it inside ASSERT_TRUE/EXPECT_TRUE, so
// that a wait that runs out fails the test (QtTest's QTRY_* only return from
// the function, and a GoogleTest test then passes).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <functional>

namespace testutil {

// Handles events for `ms` milliseconds: for checks that something does NOT
// happen within a time (a timer that must stay off, a report that must not
// come back), where no event marks the end.
inline void handleEventsFor(int ms) {
  QDeadlineTimer deadline(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMax<qint64>(1, qMin<qint64>(10, deadline.remainingTime()))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!deadline.hasExpired()) QThread::msleep(qMin<qint64>(5, deadline.remainingTime()));
  } while (!deadline.hasExpired());
}

// True as soon as `done()` is; false when it still is not after `timeoutMs`.
// `done` is asked every `pollMs` (ask a process less often than a variable).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000, int pollMs = 5) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    handleEventsFor(int(qMin<qint64>(pollMs, qMax<qint64>(1, deadline.remainingTime()))));
  }
}

}  // namespace testutil
