// Search keys made of a component's variants: a whole number is, for every
// column type, the key its double makes (the scan's lookups pass ints, the
// window's date searches doubles), and a date column still reads it as a day.
#include <gtest/gtest.h>

#include <QDate>
#include <QVariant>

#include "store/DateFormat.h"
#include "store/FieldConvert.h"
#include "store/KeyOrder.h"

using px::FieldType;

TEST(FieldConvert, AWholeNumberKeyIsTheKeyOfItsDouble) {
  const store::DateFormat fmt = store::DateFormat::brazilian();
  const QString table = "T";
  for (const FieldType type : {FieldType::Short, FieldType::Long, FieldType::AutoInc, FieldType::Number, FieldType::Money,
                               FieldType::BCD, FieldType::Date, FieldType::Timestamp, FieldType::Time, FieldType::Alpha,
                               FieldType::Logical}) {
    for (const int n : {0, 1, -1, 45678, 2147483647, -2147483647}) {
      SCOPED_TRACE(std::to_string(int(type)) + " " + std::to_string(n));
      const store::KeyValue fromInt = store::keyFromVariant(QVariant(n), type, fmt, table);
      const store::KeyValue fromDouble = store::keyFromVariant(QVariant(double(n)), type, fmt, table);
      EXPECT_EQ(fromInt.isBlank, fromDouble.isBlank);
      EXPECT_EQ(fromInt.num, fromDouble.num);
      if (!store::KeyOrder::isTextKey(type)) continue;
      EXPECT_EQ(fromInt.str, QString::number(n).toStdString());
    }
  }
}
