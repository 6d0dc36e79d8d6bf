/*
 * Keeps the sorted order, the filtered view and the position over a table that the caller owns and
 * passes in where records are read. Call order() first, then setFilter() if wanted, then select()
 * to fill the view, and then first() or positionOn(), because select() does not move the position.
 * After a write, posted() adjusts order and view in place, or returns false when the caller has to
 * select and position again.
 */
#include "platform/store/TableCursor.h"

#include <algorithm>

#include "platform/store/FieldConvert.h"

namespace store {

// The new order is built aside and moved in at the end, so a failed build keeps the old one. The
// view is not touched.
void TableCursor::order(const px::PxTable& px, const std::vector<int>& fields, const QString& path,
                        const QString& cacheDir) {
  KeyOrder o;
  o.setCacheDir(cacheDir);
  o.build(px, fields, path);
  order_ = std::move(o);
}

// The filter survives this and applies again at the next select().
void TableCursor::clear() {
  order_ = KeyOrder();
  view_.clear();
  pos_ = 0;
  eof_ = true;
}

// A negative field turns filtering off. The view stays as it is until select() runs.
void TableCursor::setFilter(int field, std::string value) {
  filterField_ = field;
  filterValue_ = std::move(value);
}

bool TableCursor::passes(const px::PxTable& px, const DateFormat& fmt, uint32_t rec) const {
  if (filterField_ < 0) return true;
  const px::FieldType t = px.info().fields[size_t(filterField_)].type;
  const px::Record r = px.record(rec);
  if (t == px::FieldType::Alpha || t == px::FieldType::Memo || t == px::FieldType::FmtMemo)
    return r.text(filterField_) == filterValue_;
  return textOf(r.value(filterField_), fmt).toStdString() == filterValue_;
}

// The range is half-open, in positions of the order. Its first must not exceed its second, or the
// unsigned difference wraps and reserve() asks for a huge size.
void TableCursor::select(const px::PxTable& px, const DateFormat& fmt, std::pair<size_t, size_t> range) {
  view_.clear();
  view_.reserve(range.second - range.first);
  const std::vector<uint32_t>& recs = order_.records();
  for (size_t i = range.first; i < range.second; ++i)
    if (passes(px, fmt, recs[i])) view_.push_back(recs[i]);
}

void TableCursor::first() {
  pos_ = 0;
  eof_ = view_.empty();
}

// Returns false on the last row and leaves the position there, so that record can still be read.
bool TableCursor::next() {
  if (pos_ + 1 < view_.size()) {
    ++pos_;
    eof_ = false;
    return true;
  }
  eof_ = true;
  return false;
}

size_t TableCursor::lowerBound(const std::vector<KeyValue>& key) const {
  auto it = std::lower_bound(view_.begin(), view_.end(), key,
                             [&](uint32_t rec, const std::vector<KeyValue>& k) { return order_.compareKey(rec, k) < 0; });
  return size_t(it - view_.begin());
}

bool TableCursor::findKey(const std::vector<KeyValue>& key) {
  const size_t i = lowerBound(key);
  // lowerBound() stops at the first key not less than the one sought, so equality is still to be
  // checked; a miss leaves the position alone.
  if (i >= view_.size() || order_.compareKey(view_[i], key) != 0) return false;
  pos_ = i;
  eof_ = false;
  return true;
}

void TableCursor::findNearest(const std::vector<KeyValue>& key) {
  const size_t i = lowerBound(key);
  if (i < view_.size()) {
    pos_ = i;
    eof_ = false;
  } else {
    // When every key is smaller, the cursor rests on the last record with eof set.
    pos_ = view_.empty() ? 0 : view_.size() - 1;
    eof_ = true;
  }
}

void TableCursor::positionOn(uint32_t rec) {
  for (size_t i = 0; i < view_.size(); ++i)
    if (view_[i] == rec) {
      pos_ = i;
      eof_ = false;
      return;
    }
  // The record is not in the view: stay near the old position, cut to the last row.
  pos_ = view_.empty() ? 0 : std::min(pos_, view_.size() - 1);
  eof_ = view_.empty();
}

// viewIsWholeOrder must describe the state before this call: no filter or range, and a view as
// long as the order.
bool TableCursor::posted(const px::PxTable& px, uint32_t rec, bool inserted, bool viewIsWholeOrder) {
  // Moving the one record instead of selecting anew keeps long reports from
  // costing the square of their rows.
  size_t place, oldPlace = 0;
  if (inserted) {
    place = order_.added(px, rec);
    if (viewIsWholeOrder) view_.insert(view_.begin() + std::ptrdiff_t(place), rec);
  } else {
    place = order_.changed(px, rec, &oldPlace);
    if (viewIsWholeOrder && oldPlace < view_.size() && place != oldPlace) {
      // Erase first, as the new place is counted without the old entry: moving 7 in 7, 3, 9 to
      // place 2 gives 3, 9, 7.
      view_.erase(view_.begin() + std::ptrdiff_t(oldPlace));
      view_.insert(view_.begin() + std::ptrdiff_t(place), rec);
    }
  }
  if (viewIsWholeOrder && place < view_.size() && view_[place] == rec) {
    pos_ = place;
    eof_ = false;
    return true;
  }
  return false;
}

}  // namespace store
