#include "store/DateFormat.h"

#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace store {

namespace {

// The pattern's letters are ASCII: only they are lowered (QChar::toLower
// looks every character up in the Unicode tables).
char16_t asciiLower(QChar c) {
  const char16_t u = c.unicode();
  return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

}  // namespace

DateFormat DateFormat::brazilian() { return DateFormat{}; }

DateFormat DateFormat::fromSystem() {
  DateFormat f;
  // The C and POSIX locales say nothing about a workstation: keep the defaults.
  if (QLocale::system().language() == QLocale::C) return f;
  // Qt's pattern letters: d, M, y; we keep only the order and the separator.
  const QString qt = QLocale::system().dateFormat(QLocale::ShortFormat);
  QString order;
  QChar sep;
  for (QChar c : qt) {
    const QChar l = c.toLower();
    if (l == 'd' || l == 'm' || l == 'y') {
      if (!order.endsWith(l)) order += l;
    } else if (sep.isNull() && !order.isEmpty() && c != '\'' && !c.isLetter()) {
      sep = c;
    }
  }
  if (order.size() == 3 && !sep.isNull() && !sep.isSpace()) {
    f.dateSeparator = sep;
    QString pat;
    for (QChar l : order) {
      if (!pat.isEmpty()) pat += '/';
      pat += l == 'd' ? "dd" : l == 'm' ? "mm" : "yyyy";
    }
    f.shortDateFormat = pat;
  }
  const QString dp = QLocale::system().decimalPoint();
  if (dp.size() == 1) f.decimalSeparator = dp[0];
  const QString tf = QLocale::system().timeFormat(QLocale::LongFormat);
  for (QChar c : tf) {
    if (!c.isLetterOrNumber() && !c.isSpace() && c != '\'') {
      f.timeSeparator = c;
      break;
    }
  }
  return f;
}

// '/' and ':' in a pattern stand for this format's separators.
QString DateFormat::format(const QString& pattern, double dayNumber) const {
  const QDate date = calendar::date(dayNumber);
  double frac = dayNumber - std::floor(dayNumber);
  qint64 ms = qint64(std::llround(frac * calendar::kMsPerDay));
  if (ms >= qint64(calendar::kMsPerDay)) ms = qint64(calendar::kMsPerDay) - 1;
  const int hh = int(ms / 3600000), nn = int(ms / 60000 % 60), ss = int(ms / 1000 % 60);
  // Written into a buffer on the stack and made a string once: dates are
  // formatted for every row a builder copies.
  QVarLengthArray<char16_t, 32> out;
  auto num = [&](int v, int width) {
    if (v < 0) {
      const QString t = QString::number(v).rightJustified(width, '0');
      out.append(reinterpret_cast<const char16_t*>(t.utf16()), t.size());
      return;
    }
    char16_t digits[12];
    int len = 0;
    do {
      digits[len++] = char16_t(u'0' + v % 10);
      v /= 10;
    } while (v > 0);
    for (int k = len; k < width; ++k) out.append(u'0');
    while (len > 0) out.append(digits[--len]);
  };
  for (qsizetype i = 0; i < pattern.size();) {
    const char16_t c = asciiLower(pattern[i]);
    qsizetype n = 1;
    if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u'n' || c == u's')
      while (i + n < pattern.size() && asciiLower(pattern[i + n]) == c) ++n;
    if (c == u'd') num(date.day(), n >= 2 ? 2 : 1);
    else if (c == u'm') num(date.month(), n >= 2 ? 2 : 1);
    else if (c == u'y') {
      if (n <= 2) num(date.year() % 100, 2);
      else num(date.year(), 4);
    } else if (c == u'h') num(hh, n >= 2 ? 2 : 1);
    else if (c == u'n') num(nn, n >= 2 ? 2 : 1);
    else if (c == u's') num(ss, n >= 2 ? 2 : 1);
    else if (c == u'/') out.append(dateSeparator.unicode());
    else if (c == u':') out.append(timeSeparator.unicode());
    else out.append(pattern[i].unicode());
    i += n;
  }
  return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

bool DateFormat::shortDateReadsBack() const {
  // Asked for each date a builder copies: nothing allocated.
  if (dateSeparator.isDigit() || dateSeparator.isNull()) return false;
  char16_t seen[5];
  int count = 0;
  for (qsizetype i = 0; i < shortDateFormat.size();) {
    const char16_t c = asciiLower(shortDateFormat[i]);
    qsizetype n = 1;
    while (i + n < shortDateFormat.size() && asciiLower(shortDateFormat[i + n]) == c) ++n;
    const bool part = c == u'd' || c == u'm' || c == u'y';
    // Parts and single separators take turns, each part once.
    if (count == 5 || part != (count % 2 == 0)) return false;
    if (part && (std::find(seen, seen + count, c) != seen + count || (c == u'y' && n < 3))) return false;
    if (!part && (c != u'/' || n != 1)) return false;
    seen[count++] = part ? c : u'/';
    i += n;
  }
  return count == 5;
}

QString DateFormat::shortDate(double dayNumber) const {
  if (dayNumber == 0) return {};
  return format(shortDateFormat, dayNumber);
}

std::optional<double> DateFormat::parseDate(const QString& text) const {
  // The order of day, month and year follows the short date form.
  char16_t order[3];
  int n = 0;
  for (QChar c : shortDateFormat) {
    const char16_t l = asciiLower(c);
    if ((l == u'd' || l == u'm' || l == u'y') && std::find(order, order + n, l) == order + n) {
      if (n == 3) break;
      order[n++] = l;
    }
  }
  const QStringView dmy = n == 3 ? QStringView(order, 3) : QStringView(u"dmy");
  const auto date = calendar::parseParts(text, dateSeparator, dmy);
  if (!date) return std::nullopt;
  return calendar::dayNumber(*date);
}

std::optional<double> DateFormat::parseTime(const QString& text) const {
  const QStringList parts = text.trimmed().split(timeSeparator);
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  int v[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    const QString p = parts[i].trimmed();
    if (p.isEmpty() || p.size() > 2) return std::nullopt;
    for (QChar ch : p)
      if (!ch.isDigit()) return std::nullopt;
    v[i] = p.toInt();
  }
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
  return (v[0] * 3600 + v[1] * 60 + v[2]) / 86400.0;
}

}  // namespace store
