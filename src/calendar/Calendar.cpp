#include "calendar/Calendar.h"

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

std::optional<QDate> parseParts(QStringView text, QChar sep, QStringView order) {
  // Read in place: builders read a date from text for many rows.
  if (order.size() != 3) return std::nullopt;
  const QStringView all = text.trimmed();
  int d = 0, m = 0, y = 0;
  qsizetype from = 0;
  for (int i = 0; i < 3; ++i) {
    const qsizetype sepAt = all.indexOf(sep, from);
    // Three parts, no more and no fewer.
    if ((i < 2) != (sepAt >= 0)) return std::nullopt;
    const qsizetype end = i < 2 ? sepAt : all.size();
    const QStringView p = all.mid(from, end - from).trimmed();
    from = end + 1;
    if (p.isEmpty() || p.size() > 4) return std::nullopt;
    int v = 0;
    for (QChar ch : p) {
      if (ch < u'0' || ch > u'9') return std::nullopt;
      v = v * 10 + (ch.unicode() - u'0');
    }
    if (order[i] == u'd') d = v;
    else if (order[i] == u'm') m = v;
    else y = p.size() <= 2 ? fullYear(v) : v;
  }
  return valid(QDate(y, m, d));
}

std::optional<QDate> parseDMYy(QStringView text) {
  const QStringView t = text.trimmed();
  qsizetype digits[3] = {0, 0, 0};
  int part = 0;
  for (QChar c : t) {
    if (c == u'/' && part < 2) ++part;
    else if (c >= u'0' && c <= u'9') ++digits[part];
    else return std::nullopt;
  }
  if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || (digits[2] != 4 && digits[2] != 2))
    return std::nullopt;
  return parseParts(t, u'/', u"dmy");
}

namespace {

// dd/mm/yy or dd/mm/yyyy written by hand for the years of four digits:
// QDate::toString reads its format at every call, and a listing of tens of
// thousands of rows prints two dates a row.
QString dayMonthYear(const QDate& date, bool fullYear) {
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);  // one conversion from the day number, not three
  if (y < 1 || y > 9999) return date.toString(fullYear ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yy"));
  char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'/',
                       char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'/'};
  int n = 6;
  if (fullYear) {
    text[n++] = char16_t(u'0' + y / 1000);
    text[n++] = char16_t(u'0' + y / 100 % 10);
  }
  text[n++] = char16_t(u'0' + y / 10 % 10);
  text[n++] = char16_t(u'0' + y % 10);
  return QString(reinterpret_cast<const QChar*>(text), n);
}

}  // namespace

QString ddMmYyyy(const QDate& date) { return date.isValid() ? dayMonthYear(date, true) : QString(); }
QString ddMmYy(const QDate& date) { return date.isValid() ? dayMonthYear(date, false) : QString(); }

}  // namespace calendar
