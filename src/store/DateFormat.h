// Day numbers and the workstation's date and time texts.
// A day number counts days from 30/12/1899; the fraction is the time of day;
// 0 means no date. Patterns use d, m, y for dates and h, n, s for times.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "calendar/Calendar.h"

namespace store {

struct DateFormat {
  QChar dateSeparator = '/';
  QChar timeSeparator = ':';
  QString shortDateFormat = "dd/mm/yyyy";
  QString longTimeFormat = "hh:nn:ss";
  QChar decimalSeparator = ',';

  // Brazilian defaults; fromSystem() reads the system locale; a setting may override.
  static DateFormat brazilian();
  static DateFormat fromSystem();

  // "dd/mm/yy", "dd/mm/yyyy", "hh:nn:ss", "hh:nn" with this format's separators.
  QString format(const QString& pattern, double dayNumber) const;
  QString shortDate(double dayNumber) const;  // "" for 0
  // Parses a date in the short date form (two-digit years pivot as the suite
  // does: 00-49 -> 20xx, 50-99 -> 19xx). nullopt when not a valid date.
  std::optional<double> parseDate(const QString& text) const;
  // True when a day of the years 1000 to 9999 written in the short date form
  // reads back as the same day: day, month and a four-digit year, numbers
  // only, between them the date separator, which is not a digit.
  bool shortDateReadsBack() const;
  std::optional<double> parseTime(const QString& text) const;
};

}  // namespace store
