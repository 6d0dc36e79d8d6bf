// The calendar's day numbers and date texts: the epoch, the two-digit-year
// rule and what each text form accepts and refuses.
#include <gtest/gtest.h>

#include "calendar/Calendar.h"

namespace {

TEST(Calendar, DayNumbersCountFromTheEpoch) {
  EXPECT_EQ(calendar::dayNumber(QDate(1899, 12, 30)), 0);
  EXPECT_EQ(calendar::dayNumber(QDate(1900, 1, 1)), 2);
  EXPECT_EQ(calendar::dayNumber(QDate(2026, 3, 1)), 46082);
  EXPECT_EQ(calendar::dayNumber(QDate()), 0);
  EXPECT_EQ(calendar::date(46082.75), QDate(2026, 3, 1));  // the time of day does not move the date
  EXPECT_EQ(calendar::date(-1), QDate(1899, 12, 29));
  // Paradox day 1 is 01/01/0001.
  EXPECT_EQ(calendar::date(calendar::fromParadoxDay(calendar::kParadoxDayOfEpoch + 2)), QDate(1900, 1, 1));
}

TEST(Calendar, TextFormsAcceptWhatTheirCallersTake) {
  struct Case {
    const char* text;
    std::optional<QDate> ddMmYyyy, dMYyyy, ddMmYy, parts, dMYy;
  };
  const QDate mar5(2026, 3, 5);
  const Case cases[] = {
      {"05/03/2026", mar5, mar5, mar5, mar5, mar5},
      {" 05/03/2026 ", mar5, mar5, mar5, mar5, mar5},
      {"5/3/2026", {}, mar5, {}, mar5, mar5},
      {"05/03/26", {}, {}, mar5, mar5, mar5},
      {"5/3/26", {}, {}, {}, mar5, mar5},
      {"05/03/49", {}, {}, QDate(2049, 3, 5), QDate(2049, 3, 5), QDate(2049, 3, 5)},
      {"05/03/50", {}, {}, QDate(1950, 3, 5), QDate(1950, 3, 5), QDate(1950, 3, 5)},
      {"05 / 03 / 2026", {}, {}, {}, mar5, {}},
      {"005/03/2026", {}, {}, {}, mar5, {}},
      {"05/03/202", {}, {}, {}, QDate(202, 3, 5), {}},
      {"31/02/2026", {}, {}, {}, {}, {}},
      {"2026-03-05", {}, {}, {}, {}, {}},
      {"", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calendar::parseDdMmYyyy(c.text), c.ddMmYyyy);
    EXPECT_EQ(calendar::parseDMYyyy(c.text), c.dMYyyy);
    EXPECT_EQ(calendar::parseDdMmYy(c.text), c.ddMmYy);
    EXPECT_EQ(calendar::parseParts(c.text, '/', "dmy"), c.parts);
    EXPECT_EQ(calendar::parseDMYy(QString::fromUtf8(c.text)), c.dMYy);
  }
  EXPECT_EQ(calendar::parseParts("2026.3.5", '.', "ymd"), mar5);
  // Each part may be spaced; a fourth part, an empty one, a fifth digit or
  // a digit of another script is refused.
  EXPECT_EQ(calendar::parseParts(" 05 / 3 /2026", '/', "dmy"), mar5);
  for (const char* bad : {"05/03/2026/1", "05//2026", "05/03/", "00005/03/2026", "05/03/2026x", "-5/03/2026"})
    EXPECT_EQ(calendar::parseParts(bad, '/', "dmy"), std::nullopt) << bad;
  EXPECT_EQ(calendar::parseParts(QString::fromUtf8("٠٥/03/2026"), '/', "dmy"), std::nullopt);
  EXPECT_EQ(calendar::ddMmYy(mar5), "05/03/26");
  EXPECT_EQ(calendar::ddMmYyyy(mar5), "05/03/2026");
  EXPECT_EQ(calendar::ddMmYyyy(QDate()), "");
}

// The date texts are written by hand: the same as Qt's format across the
// years and the ends of the range.
TEST(Calendar, DateTextsAsQtFormatsThem) {
  for (const QDate& d : {QDate(1, 1, 1), QDate(5, 2, 28), QDate(99, 12, 31), QDate(999, 7, 4), QDate(1899, 12, 30),
                         QDate(1900, 1, 1), QDate(2000, 2, 29), QDate(2026, 3, 5), QDate(2049, 10, 10), QDate(9999, 12, 31),
                         QDate(10000, 1, 1), QDate(-5, 3, 1)}) {
    EXPECT_EQ(calendar::ddMmYy(d), d.toString("dd/MM/yy")) << d.toJulianDay();
    EXPECT_EQ(calendar::ddMmYyyy(d), d.toString("dd/MM/yyyy")) << d.toJulianDay();
  }
  for (QDate d(2024, 1, 1); d < QDate(2028, 1, 1); d = d.addDays(1)) ASSERT_EQ(calendar::ddMmYy(d), d.toString("dd/MM/yy"));
}

}  // namespace
