/*
 * Checks how day numbers, dates and times turn into text and back. A day number is a double whose
 * whole part counts days from 30/12/1899 and whose fraction is the time of day. The tests pass
 * such numbers through a DateFormat that is Brazilian, set by hand or taken from the system, and
 * parsing gives an empty result for text it refuses. For the system forms, a helper program is
 * started under each locale.
 */
#include <QDate>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

#include "calendar/Calendar.h"
#include "store/DateFormat.h"
#include "store/FieldConvert.h"

#include <limits>

using store::DateFormat;

namespace {

TEST(DateFormatTest, DayNumbersCountFrom18991230) {
  EXPECT_EQ(calendar::dayNumber(QDate(1899, 12, 30)), 0);
  // 1900 has no 29 February: 1 January is day 2, 1 February is 33, and 28 days later 1 March is
  // 61.
  EXPECT_EQ(calendar::dayNumber(QDate(1900, 3, 1)), 61);
  EXPECT_EQ(calendar::dayNumber(QDate(2024, 2, 29)), 45351);
  // The fraction is cut off, not rounded, so 45351.99, shortly before midnight, is still
  // 29/02/2024.
  EXPECT_EQ(calendar::date(45351.99), QDate(2024, 2, 29));
  EXPECT_EQ(calendar::fromParadoxDay(calendar::kParadoxDayOfEpoch + 45351), 45351);
  // An invalid date also gives 0, the number of 30/12/1899; shortDate(0) turns that number into
  // empty text.
  EXPECT_EQ(calendar::dayNumber(QDate()), 0);
}

TEST(DateFormatTest, FormatsWithTheWorkstationSeparators) {
  DateFormat br = DateFormat::brazilian();
  const double dn = calendar::dayNumber(QDate(2024, 3, 5)) + (13 * 3600 + 4 * 60 + 9) / 86400.0;
  EXPECT_EQ(br.format("dd/mm/yy", dn), "05/03/24");
  EXPECT_EQ(br.format("dd/mm/yyyy", dn), "05/03/2024");
  EXPECT_EQ(br.format("hh:nn:ss", dn), "13:04:09");
  EXPECT_EQ(br.format("hh:nn", dn), "13:04");
  EXPECT_EQ(br.shortDate(dn), "05/03/2024");
  EXPECT_EQ(br.shortDate(0), "");

  // The / and : in a form stand for the separators set here, so yyyy/mm/dd gives 2024-03-05 and
  // hh:nn gives 13.04. Minutes are nn, since mm is the month.
  DateFormat other;
  other.dateSeparator = '-';
  other.timeSeparator = '.';
  other.shortDateFormat = "yyyy/mm/dd";
  EXPECT_EQ(other.shortDate(dn), "2024-03-05");
  EXPECT_EQ(other.format("hh:nn", dn), "13.04");
  EXPECT_EQ(other.parseDate("2024-03-05"), calendar::dayNumber(QDate(2024, 3, 5)));
  EXPECT_FALSE(other.parseDate("05/03/2024"));
}

TEST(DateFormatTest, ParsesShortDatesAndTimes) {
  const DateFormat br = DateFormat::brazilian();
  // Years of two digits split at 50: 49 reads as 2049 and 50 as 1950. Outer spaces are dropped and
  // a one-digit day or month passes, but a sign, another separator or a missing year refuses the
  // text.
  struct Case {
    const char* text;
    QDate want;  // invalid = refused
  } cases[] = {
      {"05/03/2024", QDate(2024, 3, 5)}, {"5/3/24", QDate(2024, 3, 5)},   {"01/01/49", QDate(2049, 1, 1)},
      {"01/01/50", QDate(1950, 1, 1)},   {" 29/02/2024 ", QDate(2024, 2, 29)}, {"29/02/2023", QDate()},
      {"32/01/2024", QDate()},           {"05-03-2024", QDate()},         {"05/03", QDate()},
      {"", QDate()},                     {"aa/bb/cccc", QDate()},         {"+5/03/2024", QDate()},
  };
  for (const Case& c : cases) {
    const auto got = br.parseDate(c.text);
    if (c.want.isValid()) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, calendar::dayNumber(c.want)) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
  EXPECT_DOUBLE_EQ(*br.parseTime("13:04:09"), (13 * 3600 + 4 * 60 + 9) / 86400.0);
  EXPECT_DOUBLE_EQ(*br.parseTime("07:30"), 7.5 / 24);
  EXPECT_FALSE(br.parseTime("24:00"));
  EXPECT_FALSE(br.parseTime("12"));
}

TEST(DateFormatTest, WholeNumbersReadAsTextAcrossTheirRange) {
  const DateFormat br = DateFormat::brazilian();
  // The smallest int64_t has no positive counterpart, so writing it by negating it first would
  // overflow.
  for (const int64_t v : {int64_t(0), int64_t(7), int64_t(-1), int64_t(1234567), std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min()})
    EXPECT_EQ(store::textOf(px::Value::integer(v), br), QString::number(v)) << v;
}

TEST(DateFormatTest, SystemLocaleGivesAUsableForm) {
  const DateFormat sys = DateFormat::fromSystem();
  // Day 22 cannot pass for a month, so an order swapped between writing and reading would show.
  const double dn = calendar::dayNumber(QDate(2031, 11, 22));
  // Whatever the locale, a date written in its short form reads back.
  EXPECT_EQ(sys.parseDate(sys.shortDate(dn)), dn) << sys.shortDateFormat.toStdString();
}

// The forms taken from the system under a few locales, each read by a
// program started under it: the order of day, month and year, the
// separators, and 22/11/2031 as each writes it.
TEST(DateFormatTest, SystemFormsUnderEachLocale) {
  struct Case {
    const char* locale;
    const char* form;
    char dateSep, timeSep, decimal;
    const char* sample;
  } cases[] = {
      {"C", "dd/mm/yyyy", '/', ':', ',', "22/11/2031"},  // no workstation settings: the Brazilian ones
      {"POSIX", "dd/mm/yyyy", '/', ':', ',', "22/11/2031"},
      {"pt_BR.UTF-8", "dd/mm/yyyy", '/', ':', ',', "22/11/2031"},
      {"en_US.UTF-8", "mm/dd/yyyy", '/', ':', '.', "11/22/2031"},
      {"de_DE.UTF-8", "dd/mm/yyyy", '.', ':', ',', "22.11.2031"},
      {"ja_JP.UTF-8", "yyyy/mm/dd", '/', ':', '.', "2031/11/22"},
      {"sv_SE.UTF-8", "yyyy/mm/dd", '-', ':', ',', "2031-11-22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ names; clearing these as well keeps the settings of
    // whoever runs the tests out of the result.
    for (const char* v : {"LANG", "LANGUAGE", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LC_CTYPE"}) env.remove(v);
    env.insert("LC_ALL", c.locale);
    p.setProcessEnvironment(env);
    p.start(RELCP_SYSTEM_DATE_FORM, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QMap<QString, QString> got;
    // Each line is name=value and is cut at the first = only, so a value may itself hold that
    // sign.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
      got.insert(line.section('=', 0, 0), line.section('=', 1));
    EXPECT_EQ(got.value("shortDateFormat"), c.form);
    EXPECT_EQ(got.value("dateSeparator"), QString(QChar(c.dateSep)));
    EXPECT_EQ(got.value("timeSeparator"), QString(QChar(c.timeSep)));
    EXPECT_EQ(got.value("decimalSeparator"), QString(QChar(c.decimal)));
    EXPECT_EQ(got.value("sample"), c.sample);
  }
}

}  // namespace
