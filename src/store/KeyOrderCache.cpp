// KeyOrder's cache files: found, read and checked, patched to the table as it
// is now, and written.
#include "store/KeyOrderCache.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "os/File.h"
#include "os/QtFile.h"
#include "paradox/Checksum.h"
#include "paradox/PxError.h"

namespace store {

namespace {

namespace fs = std::filesystem;
using Contents = px::PxTable::Contents;

constexpr char kMagic[8] = {'R', 'L', 'C', 'P', 'I', 'D', 'X', '4'};
constexpr uint32_t kMostBlocks = 0xFFFF;  // block numbers are 16-bit

// Cache files being written, each on a thread of its own beside the work
// that follows: a file's write is waited for before the file is read or
// written again, and all of them before the program ends.
class PendingWrites {
 public:
  ~PendingWrites() { waitFor({}); }
  void start(const fs::path& file, std::function<void()> write) {
    waitFor(file);
    const std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back({file, std::thread(std::move(write))});
  }
  // The writes of `file` (of every file: empty) ended.
  void waitFor(const fs::path& file) {
    std::vector<std::thread> ending;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = writes_.begin(); it != writes_.end();) {
        if (file.empty() || it->first == file) {
          ending.push_back(std::move(it->second));
          it = writes_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (std::thread& t : ending) t.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<fs::path, std::thread>> writes_;
};

PendingWrites& pendingWrites() {
  static PendingWrites writes;
  return writes;
}

}  // namespace

KeyOrder::Kept::Layout KeyOrder::Kept::layoutOf(uint64_t n, uint64_t cols, uint64_t blocks, uint64_t chain) {
  const auto up8 = [](uint64_t x) { return size_t((x + 7) / 8 * 8); };
  Layout l;
  l.chain = kHead + size_t(blocks) * 8;
  l.order = up8(l.chain + chain * 8);
  l.keys = up8(l.order + n * 4);
  l.check = l.keys + size_t(cols * n * 8);
  l.total = l.check + 8;
  return l;
}

std::shared_ptr<KeyOrder::Kept> KeyOrder::Kept::make(const px::TableInfo& info, const Contents& now, uint32_t n,
                                                     uint32_t cols) {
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

void KeyOrder::Kept::describe(const Contents& now) {
  uint8_t* b = bytes();
  std::memcpy(b + kHead, now.sums.data(), now.sums.size() * 8);
  for (size_t i = 0; i < now.chain.size(); ++i) {
    std::memcpy(b + at.chain + i * 4, &now.chain[i].number, 4);
    std::memcpy(b + at.chain + (now.chain.size() + i) * 4, &now.chain[i].count, 4);
  }
}

void KeyOrder::Kept::seal() {
  const uint64_t c = px::checksum(bytes(), at.check);
  std::memcpy(bytes() + at.check, &c, 8);
}

bool KeyOrder::Kept::matches(const Contents& now) const {
  if (blocks != now.sums.size() || chainLen != now.chain.size()) return false;
  if (std::memcmp(bytes() + kHead, now.sums.data(), now.sums.size() * 8) != 0) return false;
  for (size_t i = 0; i < chainLen; ++i)
    if (!(chainAt(i) == now.chain[i])) return false;
  return true;
}

bool KeyOrder::Kept::addsUp() const {
  uint64_t inChain = 0;
  for (size_t i = 0; i < chainLen; ++i) {
    const px::PxTable::ChainBlock b = chainAt(i);
    if (b.number == 0 || b.number > blocks) return false;
    inChain += b.count;
  }
  if (inChain != n) return false;
  // Every record once (a bit each: a million fit in the processor's cache),
  // in key order, ties in record order.
  std::vector<uint64_t> seen((size_t(n) + 63) / 64, 0);
  const uint8_t* order = bytes() + at.order;
  if (cols == 1) {
    // One column (the usual order): blank numbers are held as -infinity,
    // which the comparison of doubles already puts first, and a NaN fails
    // `<=` whichever side it is on.
    const uint8_t* keys = bytes() + at.keys;
    double last = kBlankNumber;
    uint32_t before = 0;
    bool ok = true;
    for (size_t p = 0; p < n; ++p) {
      uint32_t r;
      double v;
      std::memcpy(&r, order + p * 4, 4);
      std::memcpy(&v, keys + p * 8, 8);
      const uint64_t bit = uint64_t(1) << (r & 63);
      if (r >= n) return false;
      ok &= !(seen[r >> 6] & bit) && last <= v && (last < v || p == 0 || before < r);
      seen[r >> 6] |= bit;
      last = v;
      before = r;
    }
    return ok;
  }
  uint32_t before = 0;
  for (size_t p = 0; p < n; ++p) {
    uint32_t r;
    std::memcpy(&r, order + p * 4, 4);
    const uint64_t bit = uint64_t(1) << (r & 63);
    if (r >= n || (seen[r >> 6] & bit)) return false;
    seen[r >> 6] |= bit;
    if (p > 0) {
      int c = 0;
      for (size_t col = 0; col < cols && c == 0; ++col) {
        const double a = key(col, p - 1), b = key(col, p);
        if (std::isnan(a) || std::isnan(b)) return false;
        c = keyrule::held(a, b);
      }
      if (c > 0 || (c == 0 && before > r)) return false;
    }
    before = r;
  }
  return true;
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

// The records of `wanted` by the kept order, and where its chain puts each:
// `recs` and `places` in the order of the file.
void KeyOrder::planTake(const Kept& k, const KeyOrder::Wanted& wanted, size_t mostInRange, std::vector<uint32_t>& recs,
              std::vector<px::PxTable::Slot>& places) {
  if (k.cols == 0 || k.n == 0) return;
  const auto below = [&k](size_t place, const KeyValue& key) {
    const double v = k.key(0, place);
    return keyrule::number(v, v == kBlankNumber, key.num, key.isBlank) < 0;
  };
  // The first place at `from` or after whose key is not below `key`: looked
  // for close to `from` first, doubling the step (the keys of lookups come
  // sorted, each mostly a few places past the one before), then by halving.
  const auto first = [&](const KeyValue& key, size_t from = 0) {
    size_t lo = from, hi = k.n;
    for (size_t step = 1; lo < k.n; step *= 2) {
      const size_t probe = std::min<size_t>(k.n - 1, lo + step - 1);
      if (!below(probe, key)) {
        hi = probe;
        break;
      }
      lo = probe + 1;
    }
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (below(mid, key)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const auto same = [&k](size_t place, const KeyValue& key) {
    const double v = k.key(0, place);
    return keyrule::number(v, v == kBlankNumber, key.num, key.isBlank) == 0;
  };
  std::vector<uint32_t> want;
  if (wanted.range)
    for (size_t p = first(wanted.from); p < k.n && want.size() < mostInRange; ++p) {
      const double v = k.key(0, p);
      if (keyrule::number(v, v == kBlankNumber, wanted.upTo.num, wanted.upTo.isBlank) > 0) break;
      want.push_back(k.rec(p));
    }
  size_t from = 0;
  const KeyValue* last = nullptr;
  for (const KeyValue& key : wanted.keys) {
    // A key below the one before starts over from the first place.
    if (last && keyrule::number(key.num, key.isBlank, last->num, last->isBlank) < 0) from = 0;
    size_t p = first(key, from);
    for (; p < k.n && same(p, key); ++p) want.push_back(k.rec(p));
    from = p;
    last = &key;
  }
  if (want.empty()) return;
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  // Record numbers follow the chain: each block's first record.
  struct At {
    uint32_t block, index, rec;
  };
  std::vector<At> at;
  at.reserve(want.size());
  uint32_t firstRec = 0;
  size_t w = 0;
  for (size_t i = 0; i < k.chainLen && w < want.size(); ++i) {
    const px::PxTable::ChainBlock b = k.chainAt(i);
    for (; w < want.size() && want[w] < firstRec + b.count; ++w) at.push_back({b.number, want[w] - firstRec, want[w]});
    firstRec += b.count;
  }
  std::sort(at.begin(), at.end(), [](const At& a, const At& b) {
    return a.block != b.block ? a.block < b.block : a.index < b.index;
  });
  for (const At& a : at) {
    places.push_back({a.block, a.index});
    recs.push_back(a.rec);
  }
}

bool KeyOrder::buildFromCache(const px::PxTable& table, const QString& path, const Wanted& wanted) {
  const QString file = cacheFileOf(table, path);
  if (file.isEmpty()) return false;
  const std::vector<int> fields = fieldNumbers();
  std::shared_ptr<Kept> made = readKept(file, table, table.info().headerRecordCount);
  std::vector<uint32_t> takeRecs;
  std::vector<px::PxTable::Slot> places;
  // Every block read now: the proof that a cache holds this table's keys.
  // The cache file's own check runs beside those reads; what is planned
  // from it meanwhile is only which records to copy out on the way, and is
  // dropped with it when the check fails.
  bool sound = false;
  Contents now;
  {
    std::jthread check;
    if (made)
      check = std::jthread([&sound, k = made.get()] {
        try {
          sound = k->selfCheck();
        } catch (const std::bad_alloc&) {
        }
      });
    if (made && !wanted.empty())
      planTake(*made, wanted, std::max(wanted.most, px::PxTable::kMostAheadBytes / table.info().recordSize), takeRecs,
               places);
    now = table.contents(fields, places);
  }
  if (made && !sound) made = dropKept(file);
  const uint64_t proven = table.chainGeneration();
  // A chain that does not add up is left to the usual reads, which say why.
  if (!now.agrees) return false;
  const uint32_t n = table.recordCount();
  if (n < kCacheFrom) return false;
  if (made && made->matches(now)) {
    kept_ = std::move(made);
    source_ = Source::Cache;
    // Every block as the cache has it: the records taken are the ones its
    // order numbers so.
    if (!takeRecs.empty()) table.holdAhead(std::move(takeRecs), std::move(now.taken), proven);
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
  // Written while the report goes on, the order already in use.
  std::shared_ptr<const Kept> written = made;
  pendingWrites().start(os::fsPath(file), [written, to = os::fsPath(file)] {
    try {
      // Not flushed to the disk: a file cut short by a crash fails its own check.
      os::File::writeWholeFile(to, {{written->bytes(), written->at.total}}, false);
    } catch (const std::exception&) {
      // A cache that cannot be written is only slower next time.
    }
  });
  return true;
}

void KeyOrder::finishCacheWrites() { pendingWrites().waitFor({}); }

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
// that a good one is written in its place. The first three are looked at
// here; the last two, which read the whole file, by selfCheck(), meanwhile
// the table's blocks are read.
std::shared_ptr<KeyOrder::Kept> KeyOrder::readKept(const QString& file, const px::PxTable& table,
                                                   uint32_t records) const {
  const fs::path p = os::fsPath(file);
  pendingWrites().waitFor(p);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return nullptr;
  if (st.type() != fs::file_type::regular) return dropKept(file);
  auto k = std::make_shared<Kept>();
  try {
    const os::File f = os::File::openRead(p);
    const uint64_t size = f.size();
    uint8_t head[Kept::kHead];
    if (size < Kept::kHead + 8 || !f.readAtMost(0, head, Kept::kHead) || std::memcmp(head, kMagic, sizeof kMagic) != 0)
      return dropKept(file);
    uint32_t h[6];
    std::memcpy(h, head + sizeof kMagic, sizeof h);
    const px::TableInfo& info = table.info();
    // Of a table much bigger than this one: not ours, and not worth reading.
    if (h[1] != cols_.size() || h[2] != info.blockSize || h[3] != info.recordSize || h[4] > kMostBlocks ||
        h[5] > h[4] || uint64_t(h[0]) > 2 * uint64_t(records) + (1u << 16))
      return dropKept(file);
    k->n = h[0];
    k->cols = h[1];
    k->blocks = h[4];
    k->chainLen = h[5];
    k->at = Kept::layoutOf(k->n, k->cols, k->blocks, k->chainLen);
    if (size != k->at.total) return dropKept(file);
    k->image.resize(size_t(size / 8));
    if (!f.readAtMost(0, k->image.data(), size_t(size))) return dropKept(file);
  } catch (const px::EngineError&) {
    return dropKept(file);
  }
  return k;
}

bool KeyOrder::Kept::selfCheck() const {
  uint64_t stored;
  std::memcpy(&stored, bytes() + at.check, 8);
  return px::checksum(bytes(), at.check) == stored && addsUp();
}

std::shared_ptr<KeyOrder::Kept> KeyOrder::dropKept(const QString& file) {
  const fs::path p = os::fsPath(file);
  std::error_code ec;
  if (fs::symlink_status(p, ec).type() != fs::file_type::directory) fs::remove(p, ec);
  return nullptr;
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
      const int d = keyrule::held(ka[c], kb[c]);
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
  if (!renumbered && n == old.n && now.sums.size() == old.blocks && now.chain.size() == old.chainLen) {
    // The same shape, each record its number (records changed in place):
    // patched where it lies. A record of a changed block whose keys stayed
    // keeps its place; the others leave and come back where their new keys
    // put them, and only the entries between the first and the last place
    // touched are written again (a due date moved a day: a few of them).
    std::vector<size_t> gone;  // places of the entries that leave
    std::vector<uint8_t> stays(addRecs.size(), 0);
    for (size_t p = 0; p < old.n; ++p) {
      const uint32_t r = old.rec(p);
      if (r >= old.n || !left[r]) continue;
      const auto it = std::lower_bound(addRecs.begin(), addRecs.end(), r);
      bool same = it != addRecs.end() && *it == r;
      const size_t a = size_t(it - addRecs.begin());
      for (size_t c = 0; c < cols && same; ++c) same = old.key(c, p) == addKeys[a * cols + c];
      if (same) stays[a] = 1;
      else gone.push_back(p);
    }
    std::vector<uint32_t> coming;  // indexes into addRecs, in key order
    for (uint32_t aj : added)
      if (!stays[aj]) coming.push_back(aj);
    if (gone.size() != coming.size()) return nullptr;
    if (!gone.empty()) {
      // Where each newcomer goes among the entries as they are (the ones
      // leaving still there, all in order): the span to write again.
      const auto placeOf = [&](uint32_t aj) {
        size_t lo = 0, hi = old.n;
        while (lo < hi) {
          const size_t mid = lo + (hi - lo) / 2;
          for (size_t c = 0; c < cols; ++c) oldKey[c] = old.key(c, mid);
          if (before(oldKey.data(), old.rec(mid), &addKeys[aj * cols], addRecs[aj])) lo = mid + 1;
          else hi = mid;
        }
        return lo;
      };
      const size_t from = std::min(gone.front(), placeOf(coming.front()));
      const size_t to = std::max(gone.back() + 1, placeOf(coming.back()));
      std::vector<uint32_t> spanRecs(to - from);
      std::vector<double> spanKeys((to - from) * cols);
      for (size_t p = from; p < to; ++p) {
        spanRecs[p - from] = old.rec(p);
        for (size_t c = 0; c < cols; ++c) spanKeys[(p - from) * cols + c] = old.key(c, p);
      }
      size_t out = from, g = 0, a = 0;
      const auto put = [&](uint32_t rec, const double* key) {
        old.setRec(out, rec);
        for (size_t c = 0; c < cols; ++c) old.setKey(c, out, key[c]);
        ++out;
      };
      for (size_t i = 0; i < spanRecs.size(); ++i) {
        if (g < gone.size() && gone[g] == from + i) {
          ++g;
          continue;
        }
        const double* key = &spanKeys[i * cols];
        while (a < coming.size() && before(&addKeys[coming[a] * cols], addRecs[coming[a]], key, spanRecs[i])) {
          put(addRecs[coming[a]], &addKeys[coming[a] * cols]);
          ++a;
        }
        put(spanRecs[i], key);
      }
      for (; a < coming.size(); ++a) put(addRecs[coming[a]], &addKeys[coming[a] * cols]);
      if (out != to || g != gone.size()) return nullptr;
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
