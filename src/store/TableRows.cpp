// Rows of a builder's loop made straight in the table's bytes: the values the
// setters make, each encoded into the row as it is set, the row appended as
// post() appends an inserted one. Where the bytes cannot be, the component's
// own row through the same calls.
#include <cstring>

#include "paradox/PxTable.h"
#include "store/FieldConvert.h"
#include "store/Table.h"
#include "store/TableImpl.h"

namespace store {

using px::Value;

Table::Rows::Rows(Table& t, bool wantBytes) : t_(t) {
  Impl& d = *t_.d;
  if (!wantBytes || !d.px || d.readOnly || d.master || d.edit.state() != DataSetState::Browse) return;
  // Writable now, so that the file the rows go to is the one checked here.
  px::PxTable& w = d.writer();
  if (!w.takesRecords()) return;
  const size_t fields = w.info().fields.size();
  record_.assign(w.info().recordSize, 0);
  values_.resize(fields);
  asBytes_.assign(fields, 0);
  inBytes_ = true;
}

int Table::Rows::field(FieldName name) const { return t_.d->field(name); }

void Table::Rows::start() {
  if (!inBytes_) {
    t_.append();
    return;
  }
  std::memset(record_.data(), 0, record_.size());
  for (Value& v : values_) {
    v.kind = Value::Kind::Null;
    v.i = 0;
    v.d = 0;
    v.s.clear();
  }
  std::fill(asBytes_.begin(), asBytes_.end(), 0);
}

Value& Table::Rows::slot(int field) {
  Impl& d = *t_.d;
  if (!inBytes_) {
    d.requireEditing();
    return d.edit.slot(field);
  }
  return values_[size_t(field)];
}

void Table::Rows::done(int field) {
  if (!inBytes_) return;
  asBytes_[size_t(field)] = 0;
  t_.d->px->encodeField(field, values_[size_t(field)], record_.data());
}

void Table::Rows::setAsFloat(int field, double value) {
  const Impl& d = *t_.d;
  Value& v = slot(field);  // the row checked first, as the setters check it
  v = fromFloat(d.def(field), value, d.fmt(), d.name);
  done(field);
}

void Table::Rows::setAsDateTime(int field, double dayNumber) {
  const Impl& d = *t_.d;
  Value& v = slot(field);  // the row checked first, as the setters check it
  v = fromDay(d.def(field), dayNumber, d.fmt(), d.name);
  done(field);
}

void Table::Rows::setAsString(int field, const QString& value) {
  const Impl& d = *t_.d;
  Value& v = slot(field);  // the row checked first, as the setters check it
  v = fromText(d.def(field), value, d.fmt(), d.name);
  done(field);
}

void Table::Rows::setAsStringFrom(int field, const Table& from, FieldName fromField) {
  const Impl& d = *t_.d;
  from.d->sync();
  const int sf = from.d->field(fromField);
  if (!from.d->edit.editing() && from.d->hasCurrent()) {
    const px::Record r = from.d->px->record(from.d->cur().current());
    if (inBytes_) {
      // What decoding the text and encoding it again would write.
      if (d.px->copyText(field, record_.data(), *from.d->px, r.bytes(), sf)) {
        asBytes_[size_t(field)] = 1;
        return;
      }
      // The day as its bytes; not 30/12/1899, whose day number 0 is written blank.
      const std::optional<double> day = d.copiedDay(d.def(field), from, sf, r);
      if (day && (*day != 0 || r.isBlank(sf))) {
        d.px->copyDate(field, record_.data(), *from.d->px, r.bytes(), sf);
        asBytes_[size_t(field)] = 1;
        return;
      }
    }
    if (d.copyValue(slot(field), d.def(field), from, sf, r)) {
      done(field);
      return;
    }
  }
  setAsString(field, from.asString(fromField));
}

Value Table::Rows::valueOf(int field) const {
  const Impl& d = *t_.d;
  if (!inBytes_) return d.current(field);
  if (asBytes_[size_t(field)]) return d.px->recordOf(record_.data()).value(field);
  return values_[size_t(field)];
}

QString Table::Rows::asString(int field) const {
  const Impl& d = *t_.d;
  if (inBytes_ && asBytes_[size_t(field)]) {
    // Straight from the code page's bytes, as asString reads a record's text.
    QString s(d.def(field).size, Qt::Uninitialized);
    const size_t n = d.px->recordOf(record_.data()).alphaUtf16(field, reinterpret_cast<char16_t*>(s.data()));
    if (n != px::RecordCodec::npos) {
      s.truncate(qsizetype(n));
      return s;
    }
  }
  return textOf(valueOf(field), d.fmt());
}

double Table::Rows::asFloat(int field) const {
  const Impl& d = *t_.d;
  return floatOf(valueOf(field), d.fmt(), d.name, d.fieldName(field));
}

void Table::Rows::post() {
  if (!inBytes_) {
    t_.post();
    return;
  }
  Impl& d = *t_.d;
  px::PxTable& w = d.writer();
  const bool whole = !d.master && d.cur().showsWholeOrder();
  const uint32_t rec = w.appendRecord(record_.data());
  if (!d.cur().posted(w, rec, true, whole)) {
    d.rebuildView();
    d.cur().positionOn(rec);
  }
  d.moved();
}

}  // namespace store
