// system-date-form: prints the date and number forms the store takes from
// the system locale, one "name=value" a line, and a sample date in the short
// form. The locale comes from the environment (LC_ALL, LANG), which Qt reads
// once per process: the tests run this under each locale they check.
#include <QCoreApplication>
#include <QDate>
#include <cstdio>

#include "calendar/Calendar.h"
#include "store/DateFormat.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const store::DateFormat f = store::DateFormat::fromSystem();
  const double sample = calendar::dayNumber(QDate(2031, 11, 22));
  const QString out = QStringLiteral("shortDateFormat=%1\ndateSeparator=%2\ntimeSeparator=%3\ndecimalSeparator=%4\nsample=%5\n")
                          .arg(f.shortDateFormat, QString(f.dateSeparator), QString(f.timeSeparator), QString(f.decimalSeparator),
                               f.shortDate(sample));
  std::fputs(out.toUtf8().constData(), stdout);
  return 0;
}
