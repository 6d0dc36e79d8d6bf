/*
 * Moves values between px::Value and the forms the program handles, across two date scales:
 * program day numbers, where the fraction is the time and 0 means no date, and Paradox ones,
 * shifted by kParadoxDayOfEpoch. Reading switches on the kind of the value found, writing on the
 * type of the target field. The writers share work: fromText parses and hands dates to fromDay,
 * while fromDay and fromFloat pass each other the types they don't handle themselves. The key
 * functions use the scales the writers store, so a search key can match a record's key. No state
 * is kept; separators and date forms come from the DateFormat passed in.
 */
#include "store/FieldConvert.h"

#include <cstring>

#include <QDateTime>
#include <cmath>

#include "calendar/Calendar.h"
#include "paradox/Codepage.h"
#include "paradox/PxError.h"

namespace store {

namespace {

using px::ErrorKind;
using px::FieldType;
using px::Value;

// Being noreturn, it can end a switch case or a value-returning function without a break or a
// dummy result.
[[noreturn]] void fail(const QString& msg) { throw px::EngineError(ErrorKind::InvalidArgument, msg.toStdString()); }

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// UTF-8 of a field's text in one allocation (none for short texts), as
// toStdString() makes it; text with surrogates goes through Qt's encoder.
std::string utf8Of(QStringView s) {
  const char16_t* p = s.utf16();
  const size_t n = size_t(s.size());
  // Field texts are mostly ASCII: that run is narrowed in place, four
  // characters to a test, before any character needs encoding.
  std::string out(n, '\0');
  char* o = out.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Four UTF-16 units are tested at once: a unit of 0x80 or more leaves a bit under its FF80
    // mask, as ã (0x00E3) leaves 0x80. memcpy is used because p + i need not be aligned for a
    // 64-bit read.
    uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    if (w & 0xFF80FF80FF80FF80ull) break;
    o[i] = char(p[i]);
    o[i + 1] = char(p[i + 1]);
    o[i + 2] = char(p[i + 2]);
    o[i + 3] = char(p[i + 3]);
  }
  // Takes the last one to three units, or the ASCII ones ahead of the character that stopped the
  // loop above.
  for (; i < n && p[i] < 0x80; ++i) o[i] = char(p[i]);
  if (i == n) return out;
  // Cuts the string to the bytes written so far, since the rest is appended and may need more than
  // one byte a character.
  out.resize(i);
  for (; i < n; ++i) {
    const char16_t c = p[i];
    // A surrogate is half of a pair and can't be encoded alone, so the partial result is dropped
    // and the whole text converted again.
    if (c < 0x80) out += char(c);
    else if (QChar::isSurrogate(c)) return s.toUtf8().toStdString();
    else px::appendUtf8(out, c);
  }
  return out;
}

using calendar::kMsPerDay;

// A whole number's digits written by hand: builders print several numbers
// a row, and QString::number goes through the locale's machinery.
QString intText(int64_t v) {
  // Room enough: an int64_t needs at most 19 digits and a sign. The digits are filled in from the
  // end backwards.
  char16_t buf[24];
  char16_t* end = buf + 24;
  char16_t* p = end;
  // Negating as unsigned gives the right magnitude even for the lowest int64_t, whose signed
  // negation would overflow.
  uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  // The test comes last so that 0 still yields one digit.
  do {
    *--p = char16_t(u'0' + u % 10);
    u /= 10;
  } while (u > 0);
  if (v < 0) *--p = u'-';
  return QString(reinterpret_cast<const QChar*>(p), end - p);
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 gives 0.3, not 0.30000000000000004. Very
// large or small values come out with an exponent.
QString floatText(double v, QChar decimalSep) {
  QString s = QString::number(v, 'g', 15);
  if (decimalSep != '.') s.replace('.', decimalSep);
  return s;
}

std::optional<long long> parseInt(const QString& text) {
  bool ok = false;
  const long long v = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// The three-argument arg() substitutes in one pass, so a user text that itself contains %2 is
// shown as typed.
[[noreturn]] void badValue(const QString& text, const px::FieldDef& fd, const QString& table) {
  fail(QString("'%1' não é um valor válido para o campo %2 da tabela %3.").arg(text, qs(fd.name), table));
}

// Refuses rather than truncates: 40000 fails for a Short but passes for a Long. The lowest 16-bit
// and 32-bit values, -32768 and -2147483648, lie outside the accepted ranges.
Value integerFor(const px::FieldDef& fd, long long v, const QString& table) {
  const long long lo = fd.type == FieldType::Short ? -32767 : -2147483647LL;
  const long long hi = fd.type == FieldType::Short ? 32767 : 2147483647LL;
  if (v < lo || v > hi) badValue(QString::number(v), fd, table);
  return Value::integer(v);
}

// The text has four decimals and a point whatever the workstation uses: 12.5 becomes 12.5000.
// textOf and floatOf rely on that point.
Value bcd(double v) {
  Value x;
  x.kind = Value::Kind::Bcd;
  x.s = QString::number(v, 'f', 4).toStdString();
  return x;
}

}  // namespace

std::optional<double> parseFloat(const QString& text, QChar decimalSep) {
  QString t = text.trimmed();
  if (decimalSep != '.') t.replace(decimalSep, '.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString textOf(const Value& v, const DateFormat& fmt) {
  switch (v.kind) {
    case Value::Kind::Null: return {};
    case Value::Kind::Text: return qs(v.s);
    case Value::Kind::Int: return intText(v.i);
    case Value::Kind::Double: return floatText(v.d, fmt.decimalSeparator);
    case Value::Kind::Bool: return v.i ? "True" : "False";
    case Value::Kind::Date: return fmt.shortDate(calendar::fromParadoxDay(v.i));
    case Value::Kind::Time: return fmt.format(fmt.longTimeFormat, v.i / kMsPerDay);
    case Value::Kind::Timestamp: {
      // A timestamp counts milliseconds on the Paradox scale; dividing gives days, and the offset
      // is taken off to reach the program's day number.
      const double dn = v.d / kMsPerDay - double(calendar::kParadoxDayOfEpoch);
      return fmt.shortDate(dn) + ' ' + fmt.format(fmt.longTimeFormat, dn);
    }
    case Value::Kind::Bcd: {
      QString s = qs(v.s);
      s.replace('.', fmt.decimalSeparator);
      return s;
    }
    case Value::Kind::Bytes: return QString::fromLatin1(v.s.data(), qsizetype(v.s.size()));
  }
  return {};
}

// Dates, times and timestamps come out on one scale, days with the time as fraction, so they can
// be added and compared. Bytes have no numeric reading and fail.
double floatOf(const Value& v, const DateFormat& fmt, const QString& table, const QString& field) {
  switch (v.kind) {
    case Value::Kind::Null: return 0;
    case Value::Kind::Int:
    case Value::Kind::Bool: return double(v.i);
    case Value::Kind::Double: return v.d;
    case Value::Kind::Date: return calendar::fromParadoxDay(v.i);
    case Value::Kind::Time: return v.i / kMsPerDay;
    case Value::Kind::Timestamp: return v.d / kMsPerDay - double(calendar::kParadoxDayOfEpoch);
    case Value::Kind::Text:
    case Value::Kind::Bcd: {
      const QString t = qs(v.s);
      if (t.trimmed().isEmpty()) return 0;
      // BCD text is stored with a point, so the workstation's separator applies to ordinary text
      // only.
      if (auto x = parseFloat(t, v.kind == Value::Kind::Bcd ? QChar('.') : fmt.decimalSeparator)) return *x;
      fail(QString("'%1' não é um número válido (campo %2 da tabela %3).").arg(t, field, table));
    }
    case Value::Kind::Bytes: break;
  }
  fail(QString("O campo %1 da tabela %2 não pode ser lido como número.").arg(field, table));
}

double dateOf(const Value& v, const DateFormat& fmt, const QString& table, const QString& field) {
  if (v.kind == Value::Kind::Text) {
    const QString t = qs(v.s).trimmed();
    if (t.isEmpty()) return 0;
    if (auto d = fmt.parseDate(t)) return *d;
    fail(QString("'%1' não é uma data válida (campo %2 da tabela %3).").arg(t, field, table));
  }
  return floatOf(v, fmt, table, field);
}

// Integers are returned directly, without a detour through double that would lose digits above
// 2^53. Text must be a whole number: 12,5 fails here though floatOf may read it. Other kinds are
// rounded, halves away from zero (2.5 gives 3), and a date yields the program's day number, not
// the stored one.
long long intOf(const Value& v, const DateFormat& fmt, const QString& table, const QString& field) {
  if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Bool) return v.i;
  if (v.kind == Value::Kind::Text) {
    const QString t = qs(v.s).trimmed();
    if (t.isEmpty()) return 0;
    if (auto x = parseInt(t)) return *x;
    fail(QString("'%1' não é um número inteiro válido (campo %2 da tabela %3).").arg(t, field, table));
  }
  return std::llround(floatOf(v, fmt, table, field));
}

// Only a truly empty text means blank. Spaces go on to the type's own case, where an Alpha field
// keeps them and a number field refuses them. The cases that end in badValue don't fall through,
// as it never returns.
Value fromText(const px::FieldDef& fd, const QString& text, const DateFormat& fmt, const QString& table) {
  if (text.isEmpty()) return Value::null();
  switch (fd.type) {
    // The cut is made before encoding, so the field size counts UTF-16 units and not UTF-8 bytes;
    // an accented letter costs one.
    case FieldType::Alpha: return Value::text(utf8Of(QStringView(text).left(fd.size)));
    case FieldType::Memo:
    case FieldType::FmtMemo: return Value::text(text.toStdString());
    case FieldType::Date:
      if (auto d = fmt.parseDate(text)) return fromDay(fd, *d, fmt, table);
      badValue(text, fd, table);
    case FieldType::Time:
      if (auto t = fmt.parseTime(text)) return Value::time(std::llround(*t * kMsPerDay));
      badValue(text, fd, table);
    case FieldType::Timestamp: {
      const QString t = text.trimmed();
      const int sp = t.indexOf(' ');
      auto d = fmt.parseDate(sp < 0 ? t : t.left(sp));
      // A text without a space is a date alone and gets midnight. Otherwise the first space splits
      // it, and either half failing refuses the whole text.
      std::optional<double> tm = 0.0;
      if (sp >= 0) tm = fmt.parseTime(t.mid(sp + 1));
      if (!d || !tm) badValue(text, fd, table);
      return fromDay(fd, *d + *tm, fmt, table);
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      if (auto x = parseInt(text)) return integerFor(fd, *x, table);
      badValue(text, fd, table);
    case FieldType::Number:
    case FieldType::Money:
      if (auto x = parseFloat(text, fmt.decimalSeparator)) return Value::number(*x);
      badValue(text, fd, table);
    case FieldType::BCD:
      if (auto x = parseFloat(text, fmt.decimalSeparator)) return bcd(*x);
      badValue(text, fd, table);
    case FieldType::Logical: {
      const QString t = text.trimmed().toUpper();
      if (t == "TRUE" || t == "T" || t == "S" || t == "SIM" || t == "1") return Value::boolean(true);
      if (t == "FALSE" || t == "F" || t == "N" || t == "NAO" || t == "NÃO" || t == "0") return Value::boolean(false);
      badValue(text, fd, table);
    }
    // Latin-1 mirrors how textOf reads bytes back; characters outside it can't be kept.
    default: return Value::bytes(text.toLatin1().toStdString());
  }
}

// Integer fields round before the range check, so 32767.4 fits a Short as 32767. Types without a
// case here store the number as text with the workstation's separator, subject to fromText's cut
// for Alpha.
Value fromFloat(const px::FieldDef& fd, double v, const DateFormat& fmt, const QString& table) {
  if (!std::isfinite(v)) badValue(QString::number(v), fd, table);
  switch (fd.type) {
    case FieldType::Number:
    case FieldType::Money: return Value::number(v);
    case FieldType::BCD: return bcd(v);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: return integerFor(fd, std::llround(v), table);
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return fromDay(fd, v, fmt, table);
    case FieldType::Logical: return Value::boolean(v != 0);
    default: return fromText(fd, floatText(v, fmt.decimalSeparator), fmt, table);
  }
}

// The default hands over to fromFloat, which sends back just Date, Time and Timestamp; those must
// keep their cases here or the two would call each other endlessly.
Value fromDay(const px::FieldDef& fd, double day, const DateFormat& fmt, const QString& table) {
  switch (fd.type) {
    case FieldType::Date:
      if (day == 0) return Value::null();
      // floor drops the time and goes to the earlier day for negative numbers too: -1.25 gives -2,
      // where a cast would give -1.
      return Value::date((long long)std::floor(day) + calendar::kParadoxDayOfEpoch);
    // Just the fraction counts: 45000.25 stores 06:00, or 21600000 ms. There is no blank for 0
    // here, because 0 is midnight.
    case FieldType::Time: return Value::time(std::llround((day - std::floor(day)) * kMsPerDay));
    case FieldType::Timestamp:
      if (day == 0) return Value::null();
      return Value::timestamp(std::round((day + double(calendar::kParadoxDayOfEpoch)) * kMsPerDay));
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FmtMemo: return fromText(fd, fmt.shortDate(day), fmt, table);
    default: return fromFloat(fd, day, fmt, table);
  }
}

// The column's type decides the form, not the value's: a number looked up in a text column is
// compared as its displayed text.
KeyValue keyFromValue(const Value& v, FieldType colType, const DateFormat& fmt, const QString& table) {
  if (v.isNull()) return KeyValue::blank();
  if (KeyOrder::isTextKey(colType)) return KeyValue::text(textOf(v, fmt).toStdString());
  switch (v.kind) {
    case Value::Kind::Int:
    case Value::Kind::Bool:
    case Value::Kind::Date:
    // Stored numbers go in unshifted, on the Paradox scale that KeyOrder::keyOf reads from
    // records.
    case Value::Kind::Time: return KeyValue::number(double(v.i));
    case Value::Kind::Double:
    case Value::Kind::Timestamp: return KeyValue::number(v.d);
    // Text, BCD and bytes take the path of a typed search value; textOf writes BCD with the
    // workstation's separator, which parseFloat then undoes.
    default: return keyFromVariant(QVariant(textOf(v, fmt)), colType, fmt, table);
  }
}

KeyValue keyFromVariant(const QVariant& v, FieldType colType, const DateFormat& fmt, const QString& table) {
  // A whole number for a number column (a scan's lookups, one a row): the
  // number toDouble makes of it below, without the conversion's machinery.
  if (v.typeId() == QMetaType::Int && !KeyOrder::isTextKey(colType) && colType != FieldType::Date &&
      colType != FieldType::Timestamp && colType != FieldType::Time)
    return KeyValue::number(double(*static_cast<const int*>(v.constData())));
  if (v.isNull() || !v.isValid()) return KeyValue::blank();
  if (KeyOrder::isTextKey(colType)) {
    const QString s = v.toString();
    return s.isEmpty() ? KeyValue::blank() : KeyValue::text(utf8Of(s));
  }
  const bool isText = v.typeId() == QMetaType::QString;
  // For number and date columns spaces alone mean blank, whereas a text column above treats just
  // the empty text so.
  if (isText && v.toString().trimmed().isEmpty()) return KeyValue::blank();
  // Declared to return a KeyValue so that it can stand in a return statement, though fail throws
  // first.
  auto bad = [&]() -> KeyValue {
    fail(QString("'%1' não é um valor de chave válido para a tabela %2.").arg(v.toString(), table));
  };
  double day = 0;
  switch (colType) {
    case FieldType::Date:
    case FieldType::Timestamp:
      if (v.typeId() == QMetaType::QDate) day = calendar::dayNumber(v.toDate());
      else if (v.typeId() == QMetaType::QDateTime)
        day = calendar::dayNumber(v.toDateTime().date()) + v.toDateTime().time().msecsSinceStartOfDay() / kMsPerDay;
      else if (isText) {
        auto d = fmt.parseDate(v.toString());
        if (!d) return bad();
        day = *d;
      } else {
        bool ok = false;
        // Other types are taken as a program day number, the scale dateOf returns.
        day = v.toDouble(&ok);
        if (!ok) return bad();
      }
      // Day 0 is stored as blank by fromDay, so it must be searched as blank.
      if (day == 0) return KeyValue::blank();
      if (colType == FieldType::Date) return KeyValue::number(std::floor(day) + double(calendar::kParadoxDayOfEpoch));
      // Must stay the same arithmetic as in fromDay, rounding included: the keys are doubles, and
      // a difference in the last digit would miss an equal timestamp.
      return KeyValue::number(std::round((day + double(calendar::kParadoxDayOfEpoch)) * kMsPerDay));
    case FieldType::Time: {
      bool ok = false;
      double t = v.toDouble(&ok);
      if (isText) {
        auto p = fmt.parseTime(v.toString());
        ok = bool(p);
        t = p.value_or(0);
      }
      if (!ok) return bad();
      return KeyValue::number(double(std::llround((t - std::floor(t)) * kMsPerDay)));
    }
    // No rounding or range check as in integerFor: a search for 12.5 in an integer column keeps
    // its fraction and falls between 12 and 13.
    default: {
      if (isText) {
        auto x = parseFloat(v.toString(), fmt.decimalSeparator);
        if (!x) return bad();
        return KeyValue::number(*x);
      }
      bool ok = false;
      const double x = v.toDouble(&ok);
      if (!ok) return bad();
      return KeyValue::number(x);
    }
  }
}

}  // namespace store
