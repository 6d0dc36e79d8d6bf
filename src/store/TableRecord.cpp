// Table's current record: its fields read and written, and the edit states
// (append, edit, post, cancel).
#include "store/Table.h"

#include <limits>

#include "calendar/Calendar.h"
#include "store/TableImpl.h"

namespace store {

using px::Value;

QString Table::asString(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  if (!d->edit.editing() && d->hasCurrent() && d->def(f).type == px::FieldType::Alpha) {
    // Straight from the code page's bytes: the builders read several texts a row.
    QString s(d->def(f).size, Qt::Uninitialized);
    const size_t n = d->px->record(d->cur().current()).alphaUtf16(f, reinterpret_cast<char16_t*>(s.data()));
    if (n != px::RecordCodec::npos && n > 0) {
      s.truncate(qsizetype(n));
      return s;
    }
  }
  return textOf(d->current(f), d->fmt());
}

// Numbers and dates of the record shown are read from its bytes as the
// field's type has them (a blank one as 0), the value floatOf, dateOf and
// intOf would make of it: the builders read several a row.
namespace {
bool isNumber(px::FieldType t) {
  return t == px::FieldType::Number || t == px::FieldType::Money || t == px::FieldType::Short ||
         t == px::FieldType::Long || t == px::FieldType::AutoInc;
}
bool isInteger(px::FieldType t) {
  return t == px::FieldType::Short || t == px::FieldType::Long || t == px::FieldType::AutoInc;
}
}  // namespace

double Table::asFloat(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  if (!d->edit.editing() && isNumber(d->def(f).type))
    return d->hasCurrent() ? d->px->record(d->cur().current()).number(f) : 0.0;
  return floatOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
}

double Table::asDateTime(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  if (!d->edit.editing() && d->def(f).type == px::FieldType::Date) {
    if (!d->hasCurrent()) return 0;
    const px::Record r = d->px->record(d->cur().current());
    return r.isBlank(f) ? 0 : calendar::fromParadoxDay(r.date(f));
  }
  return dateOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
}

int Table::asInteger(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  const long long v = !d->edit.editing() && isInteger(d->def(f).type)
                          ? (d->hasCurrent() ? d->px->record(d->cur().current()).integer(f) : 0)
                          : intOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    Impl::fail(ErrorKind::InvalidArgument,
               QString("O valor do campo %1 da tabela %2 não cabe num inteiro.").arg(d->fieldName(f), d->name));
  return int(v);
}

bool Table::isNull(FieldName field) const {
  d->sync();
  return d->current(d->field(field)).isNull();
}

bool Table::hasText(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  if (!d->edit.editing() && d->hasCurrent()) {
    const px::FieldType t = d->def(f).type;
    const px::Record r = d->px->record(d->cur().current());
    // A date reads as "" when blank and on day 0 itself; a number only when blank.
    if (t == px::FieldType::Date) return !r.isBlank(f) && calendar::fromParadoxDay(r.date(f)) != 0;
    if (isNumber(t)) return !r.isBlank(f);
  }
  return !asString(field).isEmpty();
}

void Table::setAsString(FieldName field, const QString& value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromText(fd, value, d->fmt(), d->name); });
}

namespace {

// Cuts UTF-8 `s` to its first `units` UTF-16 units, as QString::left does
// before a text is stored. False, leaving `s` as it was, for a text with a
// character outside the first plane (two units each: the caller takes the
// QString path).
bool cutToUnits(std::string& s, qsizetype units) {
  qsizetype chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) == 0x80) continue;  // inside a character
    if (chars == units) {
      s.resize(i);
      return true;
    }
    if (b >= 0xF0) return false;
    ++chars;
  }
  return true;
}

}  // namespace

std::optional<double> Table::Impl::copiedDay(const px::FieldDef& fd, const Table& from, int sf,
                                             const px::Record& r) const {
  if (fd.type != px::FieldType::Date || from.d->def(sf).type != px::FieldType::Date || !shortDateReadsBack())
    return std::nullopt;
  static const double kFirst = calendar::dayNumber(QDate(1000, 1, 1)), kLast = calendar::dayNumber(QDate(9999, 12, 31));
  const double day = r.isBlank(sf) ? 0 : calendar::fromParadoxDay(r.date(sf));
  if (day == 0 || (day >= kFirst && day <= kLast)) return day;
  return std::nullopt;
}

bool Table::Impl::copyValue(Value& v, const px::FieldDef& fd, const Table& from, int sf, const px::Record& r) const {
  const px::FieldType st = from.d->def(sf).type;
  if (st == px::FieldType::Alpha && fd.type == px::FieldType::Alpha) {
    // The text as asString reads it (the code page's characters up to the
    // first NUL), in UTF-8, written where the value keeps its text. As many
    // bytes as the field's width are no more characters than that.
    r.text(sf, v.s);
    if (v.s.size() <= size_t(fd.size) || cutToUnits(v.s, fd.size)) {
      v.kind = v.s.empty() ? Value::Kind::Null : Value::Kind::Text;
      v.i = 0;
      v.d = 0;
      return true;
    }
  } else if (const std::optional<double> day = copiedDay(fd, from, sf, r)) {
    // The day itself (0 when blank: written blank).
    v = fromDay(fd, *day, fmt(), name);
    return true;
  } else if (isInteger(st) && fd.type == px::FieldType::Alpha) {
    // A whole number's digits, as many as the field holds.
    if (r.isBlank(sf)) {
      v = Value::null();
      return true;
    }
    std::string digits = std::to_string(r.integer(sf));
    if (digits.size() > size_t(fd.size)) digits.resize(size_t(fd.size));
    v = Value::text(std::move(digits));
    return true;
  }
  return false;
}

void Table::setAsStringFrom(FieldName field, const Table& from, FieldName fromField) {
  from.d->sync();
  const int sf = from.d->field(fromField);
  if (!from.d->edit.editing() && from.d->hasCurrent()) {
    d->requireEditing();
    const int f = d->field(field);
    const px::Record r = from.d->px->record(from.d->cur().current());
    if (d->copyValue(d->edit.slot(f), d->def(f), from, sf, r)) return;
  }
  setAsString(field, from.asString(fromField));
}

void Table::setAsFloat(FieldName field, double value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromFloat(fd, value, d->fmt(), d->name); });
}

void Table::setAsDateTime(FieldName field, double dayNumber) {
  d->write(field, [&](const px::FieldDef& fd) { return fromDay(fd, dayNumber, d->fmt(), d->name); });
}

void Table::setAsInteger(FieldName field, int value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromFloat(fd, double(value), d->fmt(), d->name); });
}

void Table::clearField(FieldName field) {
  d->requireEditing();
  d->edit.set(d->field(field), Value::null());
}

void Table::append() {
  d->requireActive();
  d->requireWritable();
  d->sync();
  d->browseMode(*this);
  d->edit.startInsert(d->px->info().fields.size());
}

void Table::edit() {
  d->requireActive();
  if (d->edit.state() != DataSetState::Browse) return;
  d->requireWritable();
  d->sync();
  if (!d->hasCurrent()) {
    append();
    return;
  }
  const uint32_t rec = d->cur().current();
  const px::Record r = d->px->record(rec);
  std::vector<Value> values;
  for (int f = 0; f < int(d->px->info().fields.size()); ++f) values.push_back(r.value(f));
  d->edit.startEdit(rec, std::move(values));
}

void Table::post() {
  if (!d->px || d->edit.state() == DataSetState::Browse) return;
  px::PxTable& w = d->writer();
  const bool inserted = d->edit.state() == DataSetState::Insert;
  const bool whole = !d->master && d->cur().showsWholeOrder();
  uint32_t rec;
  if (inserted) {
    rec = w.append(d->edit.values());
  } else {
    rec = d->edit.record();
    w.update(rec, d->edit.values());
  }
  d->edit.finish();
  if (!d->cur().posted(w, rec, inserted, whole)) {
    d->rebuildView();
    d->cur().positionOn(rec);
  }
  d->moved();
}

void Table::cancel() {
  if (!d->px || d->edit.state() == DataSetState::Browse) return;
  d->edit.finish();
}

DataSetState Table::state() const { return d->edit.state(); }

}  // namespace store
