#include "platform/calendar/Calendar.h"

#include <QStringList>
#include <cmath>

namespace calendar {

DayNumber dayNumber(const QDate& date) {
  if (!date.isValid()) return 0;
  return DayNumber(date.toJulianDay() - kJulianDayOfEpoch);
}

QDate date(DayNumber day) { return QDate::fromJulianDay(qint64(std::floor(day)) + kJulianDayOfEpoch); }

int fullYear(int twoDigitYear) { return twoDigitYear + (twoDigitYear < 50 ? 2000 : 1900); }

namespace {

std::optional<QDate> valid(const QDate& d) { return d.isValid() ? std::optional<QDate>(d) : std::nullopt; }

}  // namespace

std::optional<QDate> parseDdMmYyyy(const QString& text) {
  return valid(QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy")));
}

std::optional<QDate> parseDMYyyy(const QString& text) {
  if (auto d = parseDdMmYyyy(text)) return d;
  return valid(QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy")));
}

std::optional<QDate> parseDdMmYy(const QString& text) {
  if (auto d = parseDdMmYyyy(text)) return d;
  const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yy"));
  if (!d.isValid()) return std::nullopt;
  // Qt reads yy as 19yy.
  return d.year() < 1950 ? d.addYears(100) : d;
}

std::optional<QDate> parseParts(const QString& text, QChar sep, const QString& order) {
  const QStringList parts = text.trimmed().split(sep);
  if (parts.size() != 3 || order.size() != 3) return std::nullopt;
  int d = 0, m = 0, y = 0;
  for (int i = 0; i < 3; ++i) {
    const QString p = parts[i].trimmed();
    if (p.isEmpty() || p.size() > 4) return std::nullopt;
    for (QChar ch : p)
      if (!ch.isDigit()) return std::nullopt;
    bool ok = false;
    const int v = p.toInt(&ok);
    if (!ok) return std::nullopt;
    if (order[i] == 'd') d = v;
    else if (order[i] == 'm') m = v;
    else y = p.size() <= 2 ? fullYear(v) : v;
  }
  return valid(QDate(y, m, d));
}

QString ddMmYyyy(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
QString ddMmYy(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd/MM/yy")) : QString(); }

}  // namespace calendar
