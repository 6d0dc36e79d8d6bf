// The records an open table component shows, in the order of its index: the
// file's key order, narrowed to a range of it (a master's key) and to the
// records the filter lets through, and a position among them. The filter is
// applied as the cursor moves, so a view costs what is walked of it, not the
// size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "paradox/PxTable.h"
#include "store/DateFormat.h"
#include "store/KeyOrder.h"

namespace store {

class TableCursor {
 public:
  // Orders the records of `px` by `fields` (none: record order).
  void order(const px::PxTable& px, const std::vector<int>& fields, const QString& path, const QString& cacheDir,
             const KeyOrder::Wanted& wanted = {});
  const KeyOrder& keyOrder() const { return order_; }
  void setTable(const px::PxTable* px) {
    order_.setTable(px);
    px_ = px;
  }
  void clear();

  // "Field = 'text'": the field number and the text; -1 lets every record through.
  void setFilter(int field, std::string value);
  bool filtering() const { return filterField_ >= 0; }

  // Shows the records of `range` (places in the key order) that pass the
  // filter; the place is kept while it stays in the range, until first() or
  // positionOn().
  void select(const px::PxTable& px, const DateFormat& fmt, std::pair<size_t, size_t> range);
  std::pair<size_t, size_t> whole() const { return {0, order_.size()}; }

  // Counts the view the first time it is asked.
  size_t size() const;
  bool eof() const { return eof_; }
  bool hasCurrent() const { return has_; }
  // REQUIRES: hasCurrent().
  uint32_t current() const { return order_.at(place_); }

  void first();
  // Moves on and returns true; at the last record stays there, turns eof
  // and returns false.
  bool next();
  // Records from the current one on, in the view's range (the filter not
  // looked at), at most `most`, while their key is not past `upTo`.
  std::vector<uint32_t> ahead(const std::vector<KeyValue>& upTo, size_t most) const;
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
  bool showsWholeOrder() const { return !filtering() && lo_ == 0 && hi_ == order_.size(); }

 private:
  bool passes(size_t place) const;
  // The first place at or after `from` (in the view's range) that passes, hi_ when none.
  size_t forward(size_t from) const;
  // The last place of the view that passes, hi_ when none.
  size_t last() const;

  KeyOrder order_;
  const px::PxTable* px_ = nullptr;
  const DateFormat* fmt_ = nullptr;
  size_t lo_ = 0, hi_ = 0;  // the view's range of places
  size_t place_ = 0;
  bool has_ = false;
  bool eof_ = true;
  mutable size_t count_ = 0;
  mutable bool counted_ = false;
  int filterField_ = -1;
  std::string filterValue_;
  mutable std::string filterText_;  // a record's text under test, its storage kept between records
};

}  // namespace store
