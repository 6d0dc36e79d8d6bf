// The records an open table component shows, in the order of its index: the
// file's key order, narrowed to a range of it (a master's key) and to the
// records the filter lets through, and a position among them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/paradox/PxTable.h"
#include "platform/store/DateFormat.h"
#include "platform/store/KeyOrder.h"

namespace store {

class TableCursor {
 public:
  // Orders the records of `px` by `fields` (none: record order).
  void order(const px::PxTable& px, const std::vector<int>& fields, const QString& path, const QString& cacheDir);
  const KeyOrder& keyOrder() const { return order_; }
  void setTable(const px::PxTable* px) { order_.setTable(px); }
  void clear();

  // "Field = 'text'": the field number and the text; -1 lets every record through.
  void setFilter(int field, std::string value);
  bool filtering() const { return filterField_ >= 0; }

  // Shows the records of `range` (places in the key order) that pass the
  // filter; the place is kept as it is until first() or positionOn().
  void select(const px::PxTable& px, const DateFormat& fmt, std::pair<size_t, size_t> range);
  std::pair<size_t, size_t> whole() const { return {0, order_.size()}; }

  size_t size() const { return view_.size(); }
  bool eof() const { return eof_; }
  bool hasCurrent() const { return pos_ < view_.size(); }
  // REQUIRES: hasCurrent().
  uint32_t current() const { return view_[pos_]; }

  void first();
  // Moves on and returns true; at the last record stays there, turns eof
  // and returns false.
  bool next();
  // The first record whose key is at least `key` (prefix compare); false
  // and nothing moves when no record's key equals it.
  bool findKey(const std::vector<KeyValue>& key);
  // Stands on the first record whose key is at least `key`; at eof on the
  // last record when there is none.
  void findNearest(const std::vector<KeyValue>& key);
  // Stands on `rec` when it is shown, else keeps the place within bounds.
  void positionOn(uint32_t rec);

  // A record posted to the file: the key order takes it in (appended, or
  // changed in place) and, when the view is the whole order, the view too
  // and the cursor stands on it. False when the view must be selected anew.
  bool posted(const px::PxTable& px, uint32_t rec, bool inserted, bool viewIsWholeOrder);
  // True when no range or filter narrows the view.
  bool showsWholeOrder() const { return !filtering() && view_.size() == order_.size(); }

 private:
  bool passes(const px::PxTable& px, const DateFormat& fmt, uint32_t rec) const;
  size_t lowerBound(const std::vector<KeyValue>& key) const;

  KeyOrder order_;
  std::vector<uint32_t> view_;
  size_t pos_ = 0;
  bool eof_ = true;
  int filterField_ = -1;
  std::string filterValue_;
};

}  // namespace store
