// Today's date and the time now; tests put a fixed clock in its place.
#pragma once

#include <QDate>
#include <QDateTime>

namespace os {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const { return QDateTime::currentDateTime(); }
  QDate today() const { return now().date(); }
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
  QDateTime now() const override { return t_; }
  void set(QDateTime t) { t_ = std::move(t); }

 private:
  QDateTime t_;
};

}  // namespace os
