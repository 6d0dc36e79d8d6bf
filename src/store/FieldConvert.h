// Conversions between a field's stored value and what the program reads and
// writes: text in the workstation's forms, numbers, day numbers, integers, and
// key values for searches. Plain functions: the table components use them,
// and so may any code that holds a px::Value.
//
// Errors are px::EngineError(InvalidArgument) naming the field and the table
// (`table` is the component's name, `field` the field as the caller named it).
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "paradox/PxTypes.h"
#include "store/DateFormat.h"
#include "store/KeyOrder.h"

namespace store {

// Reads. Blank reads as "", 0, day 0.
QString textOf(const px::Value& v, const DateFormat& fmt);
double floatOf(const px::Value& v, const DateFormat& fmt, const QString& table, const QString& field);
// Text holding a date (a date kept in a text field) reads through the short date form.
double dateOf(const px::Value& v, const DateFormat& fmt, const QString& table, const QString& field);
long long intOf(const px::Value& v, const DateFormat& fmt, const QString& table, const QString& field);

// Writes: the value the field `fd` stores. Empty text and day 0 leave the field blank.
px::Value fromText(const px::FieldDef& fd, const QString& text, const DateFormat& fmt, const QString& table);
px::Value fromFloat(const px::FieldDef& fd, double v, const DateFormat& fmt, const QString& table);
px::Value fromDay(const px::FieldDef& fd, double day, const DateFormat& fmt, const QString& table);

// Keys. A value of another table (a master's field) as a key of a column of `colType`.
KeyValue keyFromValue(const px::Value& v, px::FieldType colType, const DateFormat& fmt, const QString& table);
// A search value given by the caller (text, number, QDate, QDateTime) as a key of the column.
KeyValue keyFromVariant(const QVariant& v, px::FieldType colType, const DateFormat& fmt, const QString& table);

// Numbers as the user writes them: the workstation's decimal separator or a point.
std::optional<double> parseFloat(const QString& text, QChar decimalSep);

}  // namespace store
