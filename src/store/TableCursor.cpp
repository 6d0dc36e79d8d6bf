/*
 * Walks a table's records through places, which are positions in a KeyOrder rather than record
 * numbers. The view is the half-open range lo_ to hi_, and each move tests the filter on the
 * places it meets, with hi_ standing for "none found". order() leaves that range empty, so
 * select() must follow it to set the range, table and date format, and then first() or a search to
 * find a position. Reaching the end sets eof_ but can leave has_ true, so the last record stays
 * readable.
 */
#include "store/TableCursor.h"

#include <algorithm>

#include "store/FieldConvert.h"

namespace store {

void TableCursor::order(const px::PxTable& px, const std::vector<int>& fields, const QString& path,
                        const QString& cacheDir, const KeyOrder::Wanted& wanted) {
  // Built aside and moved in only when complete: if the build throws, the old order and its places
  // stay usable.
  KeyOrder o;
  o.setCacheDir(cacheDir);
  o.build(px, fields, path, wanted);
  order_ = std::move(o);
  // Places of the old order mean nothing in the new one.
  lo_ = hi_ = place_ = 0;
  has_ = false;
  counted_ = false;
}

void TableCursor::clear() {
  order_ = KeyOrder();
  px_ = nullptr;
  lo_ = hi_ = place_ = 0;
  has_ = false;
  eof_ = true;
  counted_ = false;
}

void TableCursor::setFilter(int field, std::string value) {
  filterField_ = field;
  filterValue_ = std::move(value);
  counted_ = false;
}

bool TableCursor::passes(size_t place) const {
  if (filterField_ < 0) return true;
  const px::FieldType t = px_->info().fields[size_t(filterField_)].type;
  const px::Record r = px_->record(order_.at(place));
  if (t == px::FieldType::Alpha || t == px::FieldType::Memo || t == px::FieldType::FmtMemo) {
    // Every search of a filtered table tests a record: no text made for each.
    r.text(filterField_, filterText_);
    return filterText_ == filterValue_;
  }
  // Other types compare by their converted text, so a date matches only when the filter spells it
  // in the form fmt_ gives.
  return textOf(r.value(filterField_), *fmt_).toStdString() == filterValue_;
}

size_t TableCursor::forward(size_t from) const {
  for (size_t p = std::max(from, lo_); p < hi_; ++p)
    if (passes(p)) return p;
  return hi_;
}

size_t TableCursor::last() const {
  // p stays one past the place tested, because an unsigned p counting down to a lo_ of 0 could not
  // go below it.
  for (size_t p = hi_; p > lo_; --p)
    if (passes(p - 1)) return p - 1;
  return hi_;
}

void TableCursor::select(const px::PxTable& px, const DateFormat& fmt, std::pair<size_t, size_t> range) {
  px_ = &px;
  fmt_ = &fmt;
  lo_ = std::min(range.first, order_.size());
  // An inverted range becomes empty: 5 to 3 over 10 records gives lo_ = hi_ = 5.
  hi_ = std::min(std::max(range.second, lo_), order_.size());
  counted_ = false;
  has_ = has_ && place_ >= lo_ && place_ < hi_ && passes(place_);
}

size_t TableCursor::size() const {
  if (!counted_) {
    count_ = 0;
    for (size_t p = lo_; p < hi_; ++p) count_ += passes(p) ? 1 : 0;
    counted_ = true;
  }
  return count_;
}

void TableCursor::first() {
  place_ = forward(lo_);
  has_ = place_ < hi_;
  eof_ = !has_;
}

bool TableCursor::next() {
  const size_t p = has_ ? forward(place_ + 1) : hi_;
  if (p < hi_) {
    place_ = p;
    eof_ = false;
    return true;
  }
  eof_ = true;
  return false;
}

std::vector<uint32_t> TableCursor::ahead(const std::vector<KeyValue>& upTo, size_t most) const {
  std::vector<uint32_t> recs;
  if (!has_ || eof_) return recs;
  for (size_t p = place_; p < hi_ && recs.size() < most && order_.compareAt(p, upTo) <= 0; ++p)
    recs.push_back(order_.at(p));
  return recs;
}

bool TableCursor::findKey(const std::vector<KeyValue>& key) {
  // Only records of the key itself are looked at for the filter.
  for (size_t p = order_.lowerBound(key, lo_, hi_); p < hi_ && order_.compareAt(p, key) == 0; ++p) {
    if (!passes(p)) continue;
    place_ = p;
    has_ = true;
    eof_ = false;
    return true;
  }
  return false;
}

void TableCursor::findNearest(const std::vector<KeyValue>& key) {
  const size_t p = forward(order_.lowerBound(key, lo_, hi_));
  if (p < hi_) {
    place_ = p;
    has_ = true;
    eof_ = false;
  } else {
    // With keys 10, 20 and 30, a search for 25 stands on 30, while 40 lands here, on 30 with eof_
    // set.
    place_ = last();
    has_ = place_ < hi_;
    eof_ = true;
  }
}

void TableCursor::positionOn(uint32_t rec) {
  const size_t p = order_.placeOf(rec);
  if (p >= lo_ && p < hi_ && passes(p)) {
    place_ = p;
    has_ = true;
    eof_ = false;
    return;
  }
  if (!(has_ && place_ >= lo_ && place_ < hi_)) place_ = last();
  has_ = place_ < hi_;
  eof_ = !has_;
}

// The caller must work out viewIsWholeOrder before this call: an insert into 10 records makes the
// order 11 long while hi_ is still 10, so showsWholeOrder() would then say false.
bool TableCursor::posted(const px::PxTable& px, uint32_t rec, bool inserted, bool viewIsWholeOrder) {
  // Moving the one record instead of selecting anew keeps long reports from
  // costing the square of their rows.
  px_ = &px;
  counted_ = false;
  const size_t place = inserted ? order_.added(px, rec) : order_.changed(px, rec);
  if (!viewIsWholeOrder) return false;
  lo_ = 0;
  hi_ = order_.size();
  place_ = place;
  has_ = true;
  eof_ = false;
  return true;
}

}  // namespace store
