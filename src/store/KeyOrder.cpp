#include "store/KeyOrder.h"

#include <algorithm>
#include <cmath>

#include "store/KeyOrderCache.h"

namespace store {

using px::FieldType;

bool KeyOrder::isTextKey(FieldType t) {
  switch (t) {
    case FieldType::Date:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Logical:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::AutoInc:
    case FieldType::BCD: return false;
    default: return true;
  }
}

KeyValue KeyOrder::readKey(const KeyCol& c, uint32_t rec) const { return keyOf(c, px_->record(rec)); }

KeyValue KeyOrder::keyOf(const KeyCol& c, const px::Record& r) {
  const int f = c.field;
  if (isTextKey(c.type)) {
    std::string s = c.type == FieldType::Alpha || c.type == FieldType::Memo || c.type == FieldType::FmtMemo
                        ? r.text(f)
                        : r.value(f).s;
    return s.empty() ? KeyValue::blank() : KeyValue::text(std::move(s));
  }
  switch (c.type) {
    case FieldType::Date: {
      const int64_t d = r.date(f);
      return d == 0 ? KeyValue::blank() : KeyValue::number(double(d));
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Number:
    case FieldType::Money:
      return r.isBlank(f) ? KeyValue::blank() : KeyValue::number(r.number(f));
    default: {
      const px::Value v = r.value(f);
      switch (v.kind) {
        case px::Value::Kind::Int:
        case px::Value::Kind::Bool:
        case px::Value::Kind::Date:
        case px::Value::Kind::Time: return KeyValue::number(double(v.i));
        case px::Value::Kind::Double:
        case px::Value::Kind::Timestamp: return KeyValue::number(v.d);
        case px::Value::Kind::Bcd: return KeyValue::number(px::decimalNumber(v.s).value_or(0.0));
        default: return KeyValue::blank();
      }
    }
  }
}

KeyValue KeyOrder::keyAt(size_t col, uint32_t rec) const {
  const KeyCol& c = cols_[col];
  if (isTextKey(c.type)) {
    if (rec < c.str.size()) return c.str[rec].empty() ? KeyValue::blank() : KeyValue::text(c.str[rec]);
  } else if (rec < c.num.size()) {
    return KeyValue::ofHeld(c.num[rec]);
  }
  return readKey(c, rec);
}

static int compareByKind(bool text, const KeyValue& a, const KeyValue& b) {
  return text ? keyrule::text(a.str, a.isBlank, b.str, b.isBlank) : keyrule::number(a.num, a.isBlank, b.num, b.isBlank);
}

int KeyOrder::compareValues(px::FieldType t, const KeyValue& a, const KeyValue& b) {
  return compareByKind(isTextKey(t), a, b);
}

int KeyOrder::compareKey(uint32_t rec, const std::vector<KeyValue>& key) const {
  for (size_t i = 0; i < key.size() && i < cols_.size(); ++i) {
    const KeyCol& col = cols_[i];
    int c;
    // The keys in memory are compared where they lie, without a copy.
    if (isTextKey(col.type) && rec < col.str.size()) {
      const std::string& s = col.str[rec];
      c = keyrule::text(s, s.empty(), key[i].str, key[i].isBlank);
    } else if (!isTextKey(col.type) && rec < col.num.size()) {
      const double v = col.num[rec];
      c = keyrule::number(v, v == kBlankNumber, key[i].num, key[i].isBlank);
    } else {
      c = compareByKind(isTextKey(col.type), keyAt(i, rec), key[i]);
    }
    if (c) return c;
  }
  return 0;
}

int KeyOrder::compareRecs(uint32_t a, uint32_t b) const {
  for (size_t i = 0; i < cols_.size(); ++i) {
    const KeyCol& c = cols_[i];
    int r;
    if (isTextKey(c.type) && a < c.str.size() && b < c.str.size()) r = keyrule::held(c.str[a], c.str[b]);
    else if (!isTextKey(c.type) && a < c.num.size() && b < c.num.size()) r = keyrule::held(c.num[a], c.num[b]);
    else r = compareByKind(isTextKey(c.type), keyAt(i, a), keyAt(i, b));
    if (r) return r;
  }
  return 0;
}

size_t KeyOrder::size() const {
  if (window_) return window_->total;
  if (lookups_) return lookups_->total;
  if (identity_) return cols_[0].num.size();
  return kept_ ? kept_->n : order_.size();
}

uint32_t KeyOrder::at(size_t place) const {
  if (window_) {
    if (place - window_->first < window_->recs.size()) return window_->recs[place - window_->first];
    leaveWindow();
  }
  if (identity_ || lookups_) return uint32_t(place);
  return kept_ ? kept_->rec(place) : order_[place];
}

std::vector<uint32_t> KeyOrder::records() const {
  if (window_) leaveWindow();
  if (identity_ || lookups_) {
    std::vector<uint32_t> out(size());
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
  }
  if (!kept_) return order_;
  std::vector<uint32_t> out(kept_->n);
  for (size_t i = 0; i < out.size(); ++i) out[i] = kept_->rec(i);
  return out;
}

int KeyOrder::compareAt(size_t place, const std::vector<KeyValue>& key) const {
  if (window_) {
    const size_t i = place - window_->first;
    if (i < window_->recs.size()) {
      if (key.empty()) return 0;
      const double v = window_->keys[i];
      return keyrule::number(v, v == kBlankNumber, key[0].num, key[0].isBlank);
    }
    leaveWindow();
  }
  if (lookups_) {
    if (key.empty()) return 0;
    // The records of a key asked for are all in its run.
    if (const auto* run = lookups_->find(key[0])) return place < run->first ? -1 : place >= run->second ? 1 : 0;
    leaveLookups();
  }
  if (!kept_) return compareKey(identity_ ? uint32_t(place) : order_[place], key);
  for (size_t i = 0; i < key.size() && i < cols_.size(); ++i) {
    const double v = kept_->key(i, place);
    const int c = keyrule::number(v, v == kBlankNumber, key[i].num, key[i].isBlank);
    if (c) return c;
  }
  return 0;
}

size_t KeyOrder::lowerBound(const std::vector<KeyValue>& key, size_t from, size_t to) const {
  if (window_ && !key.empty()) {
    // Of a sorted whole, the first place in [from, to) not below the key.
    if (const std::optional<size_t> p = windowBound(key[0], false)) return std::clamp(*p, from, to);
    leaveWindow();
  }
  if (lookups_ && !key.empty()) {
    if (const auto* run = lookups_->find(key[0])) return std::clamp<size_t>(run->first, from, to);
    leaveLookups();
  }
  size_t lo = from, hi = to;
  // A number key (codes, dates) mostly spreads evenly over its range: where
  // it would fall between the ends is probed first, a few times, before
  // halving. Each probe is a miss in a large cached order, and a lookup by
  // code then costs three or four of them instead of twenty.
  if ((kept_ || identity_) && !key.empty() && !key[0].isBlank && !cols_.empty() && !isTextKey(cols_[0].type)) {
    const double t = key[0].num;
    const auto keyAtPlace = [this](size_t p) { return kept_ ? kept_->key(0, p) : cols_[0].num[p]; };
    for (int probes = 0; probes < 6 && hi - lo > 8; ++probes) {
      const double a = keyAtPlace(lo), b = keyAtPlace(hi - 1);
      if (!(a < b) || !(t >= a) || !(t <= b) || !std::isfinite(a) || !std::isfinite(b)) break;
      size_t g = lo + size_t((t - a) / (b - a) * double(hi - 1 - lo));
      g = std::clamp(g, lo, hi - 1);
      // The guess and its neighbour (mostly in the same cache line) settle
      // a key that is where it was expected.
      if (compareAt(g, key) < 0) {
        lo = g + 1;
        if (lo < hi && compareAt(lo, key) >= 0) hi = lo;
      } else {
        hi = g;
        if (g > lo && compareAt(g - 1, key) < 0) lo = g;
      }
    }
  }
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (compareAt(mid, key) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::pair<size_t, size_t> KeyOrder::equalRange(const std::vector<KeyValue>& key) const {
  if (window_ && !key.empty()) {
    const std::optional<size_t> first = windowBound(key[0], false), end = windowBound(key[0], true);
    if (first && end) return {*first, *end};
    leaveWindow();
  }
  if (lookups_ && !key.empty()) {
    if (const auto* run = lookups_->find(key[0])) return *run;
    leaveLookups();
  }
  const size_t lo = lowerBound(key, 0, size());
  // Keys are mostly unique: the end of the run is looked for next to its
  // start, doubling the step, before halving (two probes instead of twenty
  // on a million keys, each a miss in the cached order).
  size_t l = lo, h = lo, step = 1;
  while (h < size() && compareAt(h, key) <= 0) {
    l = h + 1;
    h = lo + step;
    step *= 2;
  }
  h = std::min(h, size());
  while (l < h) {
    const size_t mid = l + (h - l) / 2;
    if (compareAt(mid, key) <= 0) l = mid + 1;
    else h = mid;
  }
  return {lo, l};
}

size_t KeyOrder::placeOf(uint32_t rec) const {
  if (window_) {
    const auto& recs = window_->recs;
    const auto it = std::find(recs.begin(), recs.end(), rec);
    if (it != recs.end()) return window_->first + size_t(it - recs.begin());
    leaveWindow();
  }
  if (identity_ || lookups_) return std::min<size_t>(rec, size());
  if (!kept_) return size_t(std::find(order_.begin(), order_.end(), rec) - order_.begin());
  for (size_t i = 0; i < kept_->n; ++i)
    if (kept_->rec(i) == rec) return i;
  return kept_->n;
}

void KeyOrder::extract(const KeyCol& proto, KeyCol& into, uint32_t from, uint32_t to) const {
  for (uint32_t r = from; r < to; ++r) {
    const KeyValue k = readKey(proto, r);
    if (isTextKey(proto.type)) into.str[r] = k.str;
    else into.num[r] = k.held();
  }
}


std::vector<int> KeyOrder::fieldNumbers() const {
  std::vector<int> f;
  for (const KeyCol& c : cols_) f.push_back(c.field);
  return f;
}

void KeyOrder::build(const px::PxTable& table, const std::vector<int>& fields, const QString& path,
                     const Wanted& wanted) {
  px_ = &table;
  path_ = path;
  cols_.clear();
  order_.clear();
  kept_.reset();
  identity_ = false;
  window_.reset();
  lookups_.reset();
  source_ = Source::Sorted;
  for (int f : fields) {
    KeyCol c;
    c.field = f;
    c.type = table.info().fields[size_t(f)].type;
    cols_.push_back(std::move(c));
  }
  const bool numeric = std::none_of(cols_.begin(), cols_.end(), [](const KeyCol& c) { return isTextKey(c.type); });
  const bool big = !cols_.empty() && numeric && table.info().headerRecordCount >= kCacheFrom;
  // One number or date: a range asked for, or the key of a keyed table (whose
  // blocks hold the records in its order), is answered from one read of the
  // blocks, which a cache would have to read anyway for its proof.
  const bool keyOrderOfFile = big && cols_.size() == 1 && fields[0] == 0 && table.info().keyed();
  if (big && cols_.size() == 1 && (wanted.range || keyOrderOfFile) && buildFromScan(table, wanted, keyOrderOfFile))
    return;
  if (big && !cacheDir_.isEmpty() && buildFromCache(table, path, wanted)) return;
  // A table whose chain is not known yet (a work table just written) is
  // walked and read in one pass that takes the keys as it goes, rather than
  // walked and then read again record by record.
  bool keysRead = false;
  if (!cols_.empty() && !table.chainKnown()) {
    px::Cursor cur = table.cursor();
    for (cur.seekToFirst(); cur.valid(); cur.next()) {
      const px::Record r = cur.record();
      for (KeyCol& c : cols_) {
        KeyValue k = keyOf(c, r);
        if (isTextKey(c.type)) c.str.push_back(std::move(k.str));
        else c.num.push_back(k.held());
      }
    }
    keysRead = true;
  }
  const uint32_t n = table.recordCount();
  if (cols_.empty()) {
    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i] = i;
    return;
  }
  for (KeyCol& c : cols_) {
    if (keysRead && (isTextKey(c.type) ? c.str.size() : c.num.size()) == n) continue;
    if (isTextKey(c.type)) c.str.assign(n, {});
    else c.num.assign(n, 0);
    extract(c, c, 0, n);
  }
  sortAll(n);
}

void KeyOrder::sortAll(uint32_t n) {
  if (cols_.size() == 1 && !isTextKey(cols_[0].type)) {
    // One number or date: sort (key, record) pairs, ties by record number.
    std::vector<std::pair<double, uint32_t>> pairs(n);
    for (uint32_t i = 0; i < n; ++i) pairs[i] = {cols_[0].num[i], i};
    std::sort(pairs.begin(), pairs.end());
    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i] = pairs[i].second;
  } else {
    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return compareRecs(a, b) < 0; });
  }
}
size_t KeyOrder::insertSorted(uint32_t rec) {
  auto it = std::lower_bound(order_.begin(), order_.end(), rec, [&](uint32_t x, uint32_t r) {
    const int c = compareRecs(x, r);
    return c < 0 || (c == 0 && x < r);
  });
  const size_t place = size_t(it - order_.begin());
  order_.insert(it, rec);
  return place;
}

void KeyOrder::materialize() {
  if (window_) leaveWindow();
  if (lookups_) leaveLookups();
  if (identity_) {
    order_.resize(cols_[0].num.size());
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    identity_ = false;
    return;
  }
  if (!kept_) return;
  const uint32_t n = kept_->n;
  std::vector<uint32_t> o(n);
  for (size_t p = 0; p < n; ++p) o[p] = kept_->rec(p);
  for (size_t k = 0; k < cols_.size(); ++k) {
    cols_[k].num.assign(n, kBlankNumber);
    for (size_t p = 0; p < n; ++p) cols_[k].num[o[p]] = kept_->key(k, p);
  }
  order_ = std::move(o);
  kept_.reset();
}

size_t KeyOrder::added(const px::PxTable& table, uint32_t rec) {
  px_ = &table;
  materialize();
  if (cols_.empty()) {
    order_.push_back(rec);
    return order_.size() - 1;
  }
  for (KeyCol& c : cols_) {
    if (isTextKey(c.type)) {
      if (!c.str.empty() || rec == 0) c.str.resize(std::max<size_t>(c.str.size(), rec + 1));
    } else if (!c.num.empty() || rec == 0) {
      c.num.resize(std::max<size_t>(c.num.size(), rec + 1), kBlankNumber);
    }
    if ((isTextKey(c.type) ? c.str.size() : c.num.size()) > rec) extract(c, c, rec, rec + 1);
  }
  return insertSorted(rec);
}

size_t KeyOrder::changed(const px::PxTable& table, uint32_t rec, size_t* oldPlace) {
  px_ = &table;
  materialize();
  // With every key column held in memory the old keys still order_ the
  // record: find it by halving, and keep its place when no key changed (a
  // pass that rewrites a non-key field of every row stays linear).
  bool held = !cols_.empty();
  for (const KeyCol& c : cols_) held = held && (isTextKey(c.type) ? c.str.size() : c.num.size()) > rec;
  auto at = order_.end();
  if (held) {
    at = std::lower_bound(order_.begin(), order_.end(), rec, [&](uint32_t x, uint32_t r) {
      const int c = compareRecs(x, r);
      return c < 0 || (c == 0 && x < r);
    });
    if (at != order_.end() && *at != rec) at = order_.end();
  }
  if (at == order_.end()) at = std::find(order_.begin(), order_.end(), rec);
  const size_t old = size_t(at - order_.begin());
  if (oldPlace) *oldPlace = old;
  bool same = held && at != order_.end();
  for (KeyCol& c : cols_) {
    if ((isTextKey(c.type) ? c.str.size() : c.num.size()) <= rec) continue;
    if (isTextKey(c.type)) {
      std::string before = c.str[rec];
      extract(c, c, rec, rec + 1);
      same = same && before == c.str[rec];
    } else {
      const double before = c.num[rec];
      extract(c, c, rec, rec + 1);
      same = same && before == c.num[rec];
    }
  }
  if (same) return old;
  if (at != order_.end()) order_.erase(at);
  if (cols_.empty()) {
    const auto it = std::lower_bound(order_.begin(), order_.end(), rec);
    const size_t place = size_t(it - order_.begin());
    order_.insert(it, rec);
    return place;
  }
  return insertSorted(rec);
}

}  // namespace store
