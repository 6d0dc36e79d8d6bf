// The module's calendar: day numbers and the date texts the programs read
// and write. A day number counts days from 30/12/1899, the fraction being the
// time of day; 0 means no date. Every other part converts through here.
//
// The workstation's own date forms (its separators and order) are the table
// store's DateFormat, which calls these.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace calendar {

using DayNumber = double;

// 30/12/1899 as a Paradox file day (1 = 01/01/0001) and as a Julian day.
inline constexpr long long kParadoxDayOfEpoch = 693594;
inline constexpr long long kJulianDayOfEpoch = 2415019;
inline constexpr double kMsPerDay = 86400000.0;

// 0 for an invalid date.
DayNumber dayNumber(const QDate& date);
// The date of the day number's whole part.
QDate date(DayNumber day);
inline DayNumber fromParadoxDay(long long pxDay) { return DayNumber(pxDay - kParadoxDayOfEpoch); }
// The Paradox file day of a date; 0 (a blank date field) for an invalid date.
inline long long paradoxDay(const QDate& date) {
  return date.isValid() ? (long long)dayNumber(date) + kParadoxDayOfEpoch : 0;
}

// The suite's rule for two-digit years: 00-49 are 20xx, 50-99 are 19xx.
int fullYear(int twoDigitYear);

// "dd/mm/yyyy", two-digit day and month: the programs' options and the
// viewer's channel. nullopt when not a valid date.
std::optional<QDate> parseDdMmYyyy(const QString& text);
// As parseDdMmYyyy, day and month also of one digit ("5/3/2026").
std::optional<QDate> parseDMYyyy(const QString& text);
// "dd/mm/yyyy" or "dd/mm/yy" (the two-digit-year rule): dates kept as text.
std::optional<QDate> parseDdMmYy(const QString& text);
// "d/m/yyyy" or "d/m/yy" (the two-digit-year rule), day and month of one or
// two digits, no spaces inside: the period as typed on the panel and given
// to the programs. Read by hand: a report's start must not cost more than
// its rows.
std::optional<QDate> parseDMYy(QStringView text);
// Day, month and year in `order` ("dmy", "mdy", "ymd"), separated by `sep`,
// each of one to four digits, years of one or two digits by the rule: what a
// user types in the workstation's short date form.
std::optional<QDate> parseParts(QStringView text, QChar sep, QStringView order);
inline std::optional<QDate> parseParts(const QString& text, QChar sep, const QString& order) {
  return parseParts(QStringView(text), sep, QStringView(order));
}

// "dd/mm/yyyy" and "dd/mm/yy"; "" for an invalid date.
QString ddMmYyyy(const QDate& date);
QString ddMmYy(const QDate& date);

}  // namespace calendar
