// Table's current record: its fields read and written, and the edit states
// (append, edit, post, cancel).
#include "store/Table.h"

#include <limits>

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

double Table::asFloat(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  return floatOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
}

double Table::asDateTime(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  return dateOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
}

int Table::asInteger(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  const long long v = intOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    Impl::fail(ErrorKind::InvalidArgument,
               QString("O valor do campo %1 da tabela %2 não cabe num inteiro.").arg(d->fieldName(f), d->name));
  return int(v);
}

bool Table::isNull(FieldName field) const {
  d->sync();
  return d->current(d->field(field)).isNull();
}

void Table::setAsString(FieldName field, const QString& value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromText(fd, value, d->fmt(), d->name); });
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
