#include "store/KeyOrder.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "os/File.h"
#include "os/QtFile.h"
#include "paradox/Checksum.h"
#include "paradox/PxError.h"

namespace store {

namespace {

using px::FieldType;
namespace fs = std::filesystem;
using Contents = px::PxTable::Contents;

constexpr double kBlankNumber = -std::numeric_limits<double>::infinity();
constexpr uint32_t kCacheFrom = 20000;  // smaller tables sort faster than a file is read
// The file: magic; the records, key columns, block size, record size, blocks
// in the table file and blocks in its chain (4 bytes each); each block's
// check value (8 bytes, by block number); the chain (block numbers, then
// their record counts); the record numbers in key order; each key column in
// key order (doubles); the check value of everything before it. Sections
// start at multiples of 8.
constexpr char kMagic[8] = {'R', 'L', 'C', 'P', 'I', 'D', 'X', '4'};
constexpr size_t kHead = 32;
constexpr uint32_t kMostBlocks = 0xFFFF;  // block numbers are 16-bit

struct Layout {
  size_t chain = 0, order = 0, keys = 0, check = 0, total = 0;
};

Layout layoutOf(uint64_t n, uint64_t cols, uint64_t blocks, uint64_t chain) {
  const auto up8 = [](uint64_t x) { return size_t((x + 7) / 8 * 8); };
  Layout l;
  l.chain = kHead + size_t(blocks) * 8;
  l.order = up8(l.chain + chain * 8);
  l.keys = up8(l.order + n * 4);
  l.check = l.keys + size_t(cols * n * 8);
  l.total = l.check + 8;
  return l;
}

uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int cmp(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }
int cmp(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}


}  // namespace

// A cached order: the cache file's bytes, as read and checked or as made to be written.
struct KeyOrder::Kept {
  std::vector<uint64_t, px::UninitAllocator<uint64_t>> image;  // in 8-byte words: every section aligned
  uint32_t n = 0, cols = 0, blocks = 0, chainLen = 0;
  Layout at;

  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(image.data()); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(image.data()); }
  uint32_t rec(size_t place) const { return get32(bytes() + at.order + place * 4); }
  double key(size_t col, size_t place) const {
    double v;
    std::memcpy(&v, bytes() + at.keys + (col * n + place) * 8, sizeof v);
    return v;
  }
  uint64_t sum(size_t block) const {
    uint64_t v;
    std::memcpy(&v, bytes() + kHead + block * 8, sizeof v);
    return v;
  }
  px::PxTable::ChainBlock chainAt(size_t i) const {
    return {get32(bytes() + at.chain + i * 4), get32(bytes() + at.chain + (size_t(chainLen) + i) * 4)};
  }
  void setRec(size_t place, uint32_t r) { std::memcpy(bytes() + at.order + place * 4, &r, 4); }
  void setKey(size_t col, size_t place, double v) { std::memcpy(bytes() + at.keys + (col * n + place) * 8, &v, 8); }

  // Made for the table as `now` found it; the caller fills the order and the keys, then seals it.
  static std::shared_ptr<Kept> make(const px::TableInfo& info, const Contents& now, uint32_t n, uint32_t cols) {
    auto k = std::make_shared<Kept>();
    k->n = n;
    k->cols = cols;
    k->blocks = uint32_t(now.sums.size());
    k->chainLen = uint32_t(now.chain.size());
    k->at = layoutOf(n, cols, k->blocks, k->chainLen);
    k->image.resize(k->at.total / 8);
    uint8_t* b = k->bytes();
    std::memcpy(b, kMagic, sizeof kMagic);
    const uint32_t head[6] = {n, cols, info.blockSize, info.recordSize, k->blocks, k->chainLen};
    std::memcpy(b + sizeof kMagic, head, sizeof head);
    // The padding after the chain and after the order: nothing of the heap's reaches the file.
    std::memset(b + k->at.chain + size_t(k->chainLen) * 8, 0, k->at.order - k->at.chain - size_t(k->chainLen) * 8);
    std::memset(b + k->at.order + size_t(n) * 4, 0, k->at.keys - k->at.order - size_t(n) * 4);
    k->describe(now);
    return k;
  }
  // The blocks' check values and the chain, of the table as `now` found it (of the same shape).
  void describe(const Contents& now) {
    uint8_t* b = bytes();
    std::memcpy(b + kHead, now.sums.data(), now.sums.size() * 8);
    for (size_t i = 0; i < now.chain.size(); ++i) {
      std::memcpy(b + at.chain + i * 4, &now.chain[i].number, 4);
      std::memcpy(b + at.chain + (now.chain.size() + i) * 4, &now.chain[i].count, 4);
    }
  }
  void seal() {
    const uint64_t c = px::checksum(bytes(), at.check);
    std::memcpy(bytes() + at.check, &c, 8);
  }

  // Whether it was made from the blocks the table holds now.
  bool matches(const Contents& now) const {
    if (blocks != now.sums.size() || chainLen != now.chain.size()) return false;
    if (std::memcmp(bytes() + kHead, now.sums.data(), now.sums.size() * 8) != 0) return false;
    for (size_t i = 0; i < chainLen; ++i)
      if (!(chainAt(i) == now.chain[i])) return false;
    return true;
  }

  // Whether what the file says adds up: each record once, the keys in
  // order, ties by record number, and the chain holding as many records.
  bool addsUp() const {
    uint64_t inChain = 0;
    for (size_t i = 0; i < chainLen; ++i) {
      const px::PxTable::ChainBlock b = chainAt(i);
      if (b.number == 0 || b.number > blocks) return false;
      inChain += b.count;
    }
    if (inChain != n) return false;
    std::vector<uint8_t> seen(n, 0);
    for (size_t p = 0; p < n; ++p) {
      const uint32_t r = rec(p);
      if (r >= n || seen[r]) return false;
      seen[r] = 1;
      if (p == 0) continue;
      int c = 0;
      for (size_t col = 0; col < cols && c == 0; ++col) {
        const double a = key(col, p - 1), b = key(col, p);
        if (std::isnan(a) || std::isnan(b)) return false;
        c = cmp(a, b);
      }
      if (c > 0 || (c == 0 && rec(p - 1) > r)) return false;
    }
    return true;
  }
};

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
    return c.num[rec] == kBlankNumber ? KeyValue::blank() : KeyValue::number(c.num[rec]);
  }
  return readKey(c, rec);
}

static int compareByKind(bool text, const KeyValue& a, const KeyValue& b) {
  if (a.isBlank || b.isBlank) return a.isBlank == b.isBlank ? 0 : (a.isBlank ? -1 : 1);
  return text ? cmp(a.str, b.str) : cmp(a.num, b.num);
}

int KeyOrder::compareValues(px::FieldType t, const KeyValue& a, const KeyValue& b) {
  return compareByKind(isTextKey(t), a, b);
}

int KeyOrder::compareKey(uint32_t rec, const std::vector<KeyValue>& key) const {
  auto blanks = [](bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); };
  for (size_t i = 0; i < key.size() && i < cols_.size(); ++i) {
    const KeyCol& col = cols_[i];
    int c;
    // The keys in memory are compared where they lie, without a copy.
    if (isTextKey(col.type) && rec < col.str.size()) {
      const std::string& s = col.str[rec];
      c = s.empty() || key[i].isBlank ? blanks(s.empty(), key[i].isBlank) : cmp(s, key[i].str);
    } else if (!isTextKey(col.type) && rec < col.num.size()) {
      const double v = col.num[rec];
      c = v == kBlankNumber || key[i].isBlank ? blanks(v == kBlankNumber, key[i].isBlank) : cmp(v, key[i].num);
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
    if (isTextKey(c.type) && a < c.str.size() && b < c.str.size()) r = cmp(c.str[a], c.str[b]);
    else if (!isTextKey(c.type) && a < c.num.size() && b < c.num.size()) r = cmp(c.num[a], c.num[b]);
    else r = compareByKind(isTextKey(c.type), keyAt(i, a), keyAt(i, b));
    if (r) return r;
  }
  return 0;
}

size_t KeyOrder::size() const { return kept_ ? kept_->n : order_.size(); }

uint32_t KeyOrder::at(size_t place) const { return kept_ ? kept_->rec(place) : order_[place]; }

std::vector<uint32_t> KeyOrder::records() const {
  if (!kept_) return order_;
  std::vector<uint32_t> out(kept_->n);
  for (size_t i = 0; i < out.size(); ++i) out[i] = kept_->rec(i);
  return out;
}

int KeyOrder::compareAt(size_t place, const std::vector<KeyValue>& key) const {
  if (!kept_) return compareKey(order_[place], key);
  for (size_t i = 0; i < key.size() && i < cols_.size(); ++i) {
    const double v = kept_->key(i, place);
    const KeyValue k = v == kBlankNumber ? KeyValue::blank() : KeyValue::number(v);
    const int c = compareByKind(false, k, key[i]);
    if (c) return c;
  }
  return 0;
}

size_t KeyOrder::lowerBound(const std::vector<KeyValue>& key, size_t from, size_t to) const {
  size_t lo = from, hi = to;
  // A number key (codes, dates) mostly spreads evenly over its range: where
  // it would fall between the ends is probed first, a few times, before
  // halving. Each probe is a miss in a large cached order, and a lookup by
  // code then costs three or four of them instead of twenty.
  if (kept_ && !key.empty() && !key[0].isBlank && !cols_.empty() && !isTextKey(cols_[0].type)) {
    const double t = key[0].num;
    for (int probes = 0; probes < 6 && hi - lo > 8; ++probes) {
      const double a = kept_->key(0, lo), b = kept_->key(0, hi - 1);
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
  if (!kept_) return size_t(std::find(order_.begin(), order_.end(), rec) - order_.begin());
  for (size_t i = 0; i < kept_->n; ++i)
    if (kept_->rec(i) == rec) return i;
  return kept_->n;
}

void KeyOrder::extract(const KeyCol& proto, KeyCol& into, uint32_t from, uint32_t to) const {
  for (uint32_t r = from; r < to; ++r) {
    const KeyValue k = readKey(proto, r);
    if (isTextKey(proto.type)) into.str[r] = k.str;
    else into.num[r] = k.isBlank ? kBlankNumber : k.num;
  }
}


std::vector<int> KeyOrder::fieldNumbers() const {
  std::vector<int> f;
  for (const KeyCol& c : cols_) f.push_back(c.field);
  return f;
}

void KeyOrder::build(const px::PxTable& table, const std::vector<int>& fields, const QString& path) {
  px_ = &table;
  cols_.clear();
  order_.clear();
  kept_.reset();
  source_ = Source::Sorted;
  for (int f : fields) {
    KeyCol c;
    c.field = f;
    c.type = table.info().fields[size_t(f)].type;
    cols_.push_back(std::move(c));
  }
  const bool numeric = std::none_of(cols_.begin(), cols_.end(), [](const KeyCol& c) { return isTextKey(c.type); });
  if (!cacheDir_.isEmpty() && !cols_.empty() && numeric && table.info().headerRecordCount >= kCacheFrom &&
      buildFromCache(table, path))
    return;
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
        else c.num.push_back(k.isBlank ? kBlankNumber : k.num);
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


// The cache folder must be a folder of its own, not a link (whatever it
// names would be written) nor a file; each table has its files named after
// its real path, so that two spellings of one file share them.
QString KeyOrder::cacheFileOf(const px::PxTable& table, const QString& path) const {
  std::error_code ec;
  const fs::path dir = os::fsPath(cacheDir_);
  fs::file_status st = fs::symlink_status(dir, ec);
  if (st.type() == fs::file_type::not_found) {
    fs::create_directory(dir, ec);
    st = fs::symlink_status(dir, ec);
  }
  if (ec || st.type() != fs::file_type::directory) return {};
  const fs::path real = fs::canonical(os::fsPath(path), ec);
  if (ec) return {};
  const std::u8string spelled = real.generic_u8string();
  QByteArray id(reinterpret_cast<const char*>(spelled.data()), qsizetype(spelled.size()));
  for (const KeyCol& c : cols_) id += '|' + QByteArray::number(c.field) + ':' + QByteArray::number(int(c.type));
  id += '|' + QByteArray::number(table.info().recordSize);
  return cacheDir_ + '/' + QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex() + ".idx";
}

bool KeyOrder::buildFromCache(const px::PxTable& table, const QString& path) {
  const QString file = cacheFileOf(table, path);
  if (file.isEmpty()) return false;
  const std::vector<int> fields = fieldNumbers();
  // Every block read now: the proof that a cache holds this table's keys.
  const Contents now = table.contents(fields);
  // A chain that does not add up is left to the usual reads, which say why.
  if (!now.agrees) return false;
  const uint32_t n = table.recordCount();
  if (n < kCacheFrom) return false;
  std::shared_ptr<Kept> made = readKept(file, table, n);
  if (made && made->matches(now)) {
    kept_ = std::move(made);
    source_ = Source::Cache;
    return true;
  }
  made = made ? patched(std::move(made), table, now) : nullptr;
  if (made) {
    source_ = Source::Patched;
  } else {
    for (KeyCol& c : cols_) {
      c.num.assign(n, 0);
      extract(c, c, 0, n);
    }
    sortAll(n);
    // Kept only when the blocks the keys were read from are still the ones
    // proven before: another program may have written meanwhile.
    const Contents after = table.contents(fields);
    if (!after.agrees || after.sums != now.sums || after.chain != now.chain) return true;
    made = keptOf(table, now);
    order_.clear();
    for (KeyCol& c : cols_) c.num.clear();
  }
  kept_ = made;
  try {
    // Not flushed to the disk: a file cut short by a crash fails its own check.
    os::File::writeWholeFile(os::fsPath(file), {{made->bytes(), made->at.total}}, false);
  } catch (const px::EngineError&) {
    // A cache that cannot be written is only slower next time.
  }
  return true;
}

std::shared_ptr<KeyOrder::Kept> KeyOrder::keptOf(const px::PxTable& table, const Contents& now) const {
  const uint32_t n = uint32_t(order_.size());
  auto k = Kept::make(table.info(), now, n, uint32_t(cols_.size()));
  for (size_t p = 0; p < n; ++p) {
    k->setRec(p, order_[p]);
    for (size_t c = 0; c < cols_.size(); ++c) k->setKey(c, p, cols_[c].num[order_[p]]);
  }
  k->seal();
  return k;
}

// A cache file is taken only when it is a regular file (a FIFO would hold the
// open, a link read another file), of the size its header gives, whose own
// check value holds and whose order adds up. Anything else is removed, so
// that a good one is written in its place.
std::shared_ptr<KeyOrder::Kept> KeyOrder::readKept(const QString& file, const px::PxTable& table,
                                                   uint32_t records) const {
  const fs::path p = os::fsPath(file);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return nullptr;
  const auto drop = [&]() -> std::shared_ptr<Kept> {
    if (fs::symlink_status(p, ec).type() != fs::file_type::directory) fs::remove(p, ec);
    return nullptr;
  };
  if (st.type() != fs::file_type::regular) return drop();
  auto k = std::make_shared<Kept>();
  try {
    const os::File f = os::File::openRead(p);
    const uint64_t size = f.size();
    uint8_t head[kHead];
    if (size < kHead + 8 || !f.readAtMost(0, head, kHead) || std::memcmp(head, kMagic, sizeof kMagic) != 0)
      return drop();
    uint32_t h[6];
    std::memcpy(h, head + sizeof kMagic, sizeof h);
    const px::TableInfo& info = table.info();
    // Of a table much bigger than this one: not ours, and not worth reading.
    if (h[1] != cols_.size() || h[2] != info.blockSize || h[3] != info.recordSize || h[4] > kMostBlocks ||
        h[5] > h[4] || uint64_t(h[0]) > 2 * uint64_t(records) + (1u << 16))
      return drop();
    k->n = h[0];
    k->cols = h[1];
    k->blocks = h[4];
    k->chainLen = h[5];
    k->at = layoutOf(k->n, k->cols, k->blocks, k->chainLen);
    if (size != k->at.total) return drop();
    k->image.resize(size_t(size / 8));
    if (!f.readAtMost(0, k->image.data(), size_t(size))) return drop();
  } catch (const px::EngineError&) {
    return drop();
  }
  uint64_t stored;
  std::memcpy(&stored, k->bytes() + k->at.check, 8);
  if (px::checksum(k->bytes(), k->at.check) != stored || !k->addsUp()) return drop();
  return k;
}

// The kept order brought up to the table as `now` found it: the entries of
// blocks whose check value or place in the chain changed are taken out, the
// records those blocks hold now read and put in, and the rest renumbered (a
// block's records keep their order, the blocks before them may hold more
// or fewer). Null when sorting is the better way (much changed) or the only
// sound one (unchanged blocks in another order: ties would move).
std::shared_ptr<KeyOrder::Kept> KeyOrder::patched(std::shared_ptr<Kept> kept, const px::PxTable& table,
                                                  const Contents& now) const {
  Kept& old = *kept;
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> oldPos(kMostBlocks + 1, kNone), oldFirst(old.chainLen);
  uint32_t first = 0;
  for (uint32_t i = 0; i < old.chainLen; ++i) {
    const uint32_t b = old.chainAt(i).number;
    if (oldPos[b] != kNone) return nullptr;
    oldPos[b] = i;
    oldFirst[i] = first;
    first += old.chainAt(i).count;
  }
  // For each block of the old chain that stays: where its records start now.
  std::vector<uint32_t> startsAt(old.chainLen, kNone);
  std::vector<size_t> dirty;  // indexes into now.chain
  std::vector<uint32_t> newFirst(now.chain.size());
  uint64_t dirtyRecords = 0;
  uint32_t lastKept = 0;
  bool anyKept = false;
  first = 0;
  for (size_t j = 0; j < now.chain.size(); ++j) {
    const px::PxTable::ChainBlock& b = now.chain[j];
    const uint32_t p = b.number <= kMostBlocks ? oldPos[b.number] : kNone;
    const bool same = p != kNone && b.number <= old.blocks && old.sum(b.number - 1) == now.sums[b.number - 1] &&
                      old.chainAt(p).count == b.count;
    if (same) {
      if (anyKept && p < lastKept) return nullptr;
      anyKept = true;
      lastKept = p;
      startsAt[p] = first;
    } else {
      dirty.push_back(j);
      dirtyRecords += b.count;
    }
    newFirst[j] = first;
    first += b.count;
  }
  const uint32_t n = first;
  if (dirtyRecords > n / 4) return nullptr;

  // Old record numbers → new ones (kNone: its block changed or left the
  // chain). Mostly the blocks that stay keep their numbers (records changed
  // in place, appended at the end): then only which records left is kept, in
  // a table small enough for the processor's cache.
  bool renumbered = false;
  for (uint32_t i = 0; i < old.chainLen; ++i)
    renumbered = renumbered || (startsAt[i] != kNone && startsAt[i] != oldFirst[i]);
  std::vector<uint32_t> moved;
  std::vector<bool> left;
  if (renumbered) moved.assign(old.n, kNone);
  else left.assign(old.n, false);
  for (uint32_t i = 0; i < old.chainLen; ++i) {
    const uint32_t c = old.chainAt(i).count;
    if (renumbered && startsAt[i] != kNone)
      for (uint32_t r = 0; r < c; ++r) moved[oldFirst[i] + r] = startsAt[i] + r;
    if (!renumbered && startsAt[i] == kNone) std::fill_n(left.begin() + oldFirst[i], c, true);
  }
  const auto newNumber = [&](uint32_t r) { return renumbered ? moved[r] : (left[r] ? kNone : r); };
  // The records of the changed blocks, read now, in key order.
  const size_t cols = cols_.size();
  std::vector<uint32_t> addRecs;
  std::vector<double> addKeys;
  for (size_t j : dirty) {
    for (uint32_t r = newFirst[j]; r < newFirst[j] + now.chain[j].count; ++r) {
      const px::Record rec = table.record(r);
      addRecs.push_back(r);
      for (const KeyCol& c : cols_) {
        const KeyValue k = keyOf(c, rec);
        addKeys.push_back(k.isBlank ? kBlankNumber : k.num);
      }
    }
  }
  std::vector<uint32_t> added(addRecs.size());
  for (uint32_t i = 0; i < added.size(); ++i) added[i] = i;
  const auto before = [&](const double* ka, uint32_t ra, const double* kb, uint32_t rb) {
    for (size_t c = 0; c < cols; ++c) {
      const int d = cmp(ka[c], kb[c]);
      if (d) return d < 0;
    }
    return ra < rb;
  };
  std::sort(added.begin(), added.end(), [&](uint32_t a, uint32_t b) {
    return before(&addKeys[a * cols], addRecs[a], &addKeys[b * cols], addRecs[b]);
  });
  // Their blocks must still be the ones proven: another program may have written meanwhile.
  std::vector<uint32_t> numbers;
  for (size_t j : dirty) numbers.push_back(now.chain[j].number);
  std::sort(numbers.begin(), numbers.end());
  const std::vector<uint64_t> sums = table.blockSums(numbers, fieldNumbers());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (sums[i] != now.sums[numbers[i] - 1]) return nullptr;

  std::vector<double> oldKey(cols);
  if (n == old.n && now.sums.size() == old.blocks && now.chain.size() == old.chainLen) {
    // The same shape (records changed in place): patched where it lies. The
    // entries that stay move up over those that left, then the new ones are
    // merged in from the end.
    size_t w = 0;
    for (size_t p = 0; p < old.n; ++p) {
      const uint32_t r = newNumber(old.rec(p));
      if (r == kNone) continue;
      old.setRec(w, r);
      for (size_t c = 0; c < cols; ++c) old.setKey(c, w, old.key(c, p));
      ++w;
    }
    if (w + added.size() != n) return nullptr;
    size_t to = n, stay = w;
    for (size_t j = added.size(); j > 0;) {
      const uint32_t aj = added[j - 1];
      if (stay > 0) {
        for (size_t c = 0; c < cols; ++c) oldKey[c] = old.key(c, stay - 1);
        if (before(&addKeys[aj * cols], addRecs[aj], oldKey.data(), old.rec(stay - 1))) {
          --to;
          --stay;
          old.setRec(to, old.rec(stay));
          for (size_t c = 0; c < cols; ++c) old.setKey(c, to, oldKey[c]);
          continue;
        }
      }
      --to;
      --j;
      old.setRec(to, addRecs[aj]);
      for (size_t c = 0; c < cols; ++c) old.setKey(c, to, addKeys[aj * cols + c]);
    }
    old.describe(now);
    old.seal();
    return kept;
  }
  auto k = Kept::make(table.info(), now, n, uint32_t(cols));
  size_t out = 0, a = 0;
  const auto put = [&](uint32_t rec, const double* key) {
    k->setRec(out, rec);
    for (size_t c = 0; c < cols; ++c) k->setKey(c, out, key[c]);
    ++out;
  };
  for (size_t p = 0; p < old.n; ++p) {
    const uint32_t r = newNumber(old.rec(p));
    if (r == kNone) continue;
    for (size_t c = 0; c < cols; ++c) oldKey[c] = old.key(c, p);
    while (a < added.size() && before(&addKeys[added[a] * cols], addRecs[added[a]], oldKey.data(), r)) {
      put(addRecs[added[a]], &addKeys[added[a] * cols]);
      ++a;
    }
    put(r, oldKey.data());
  }
  for (; a < added.size(); ++a) put(addRecs[added[a]], &addKeys[added[a] * cols]);
  if (out != n) return nullptr;
  k->seal();
  return k;
}

}  // namespace store
