// KeyOrder's orders made from one read of the table's blocks, no cache file
// involved: the records of a range with their two neighbours, or the order
// a keyed table's blocks already hold. The records asked for are copied out
// on the way.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "paradox/PxError.h"
#include "store/KeyOrderCache.h"

namespace store {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// A record picked: its block, its place in the block and its key.
struct Picked {
  uint32_t block, index;
  double key;
};

// How many of a block's records lie below a range and above it.
struct Tally {
  uint32_t block;
  uint16_t below, above;
};

// The nearest record on one side of a range so far, in the order of the
// file, and those tied with it; a block out of the chain holding all of the
// nearest leaves the order to the usual way.
struct Nearest {
  uint32_t block, index;
  double key;
};

// A block of a keyed table, read: its records' first and last keys, and
// whether they ascend within it.
struct BlockKeys {
  uint32_t block, count;
  double first, last;
  bool ascends;
};

// A key asked for that no record holds, falling inside a block: between
// its records `index` - 1 and `index`.
struct Inside {
  uint32_t key, block, index;
};

// What one half of the file's reads found. Fresh memory is dear (a fault
// per page, each costing more than reading the page): all of it is taken
// here, sized for what is likely, and grown only when more is found.
struct Half {
  std::vector<Picked> picked;
  std::vector<uint8_t> bytes;  // of the first `withBytes` picked, while there is room
  size_t withBytes = 0;
  std::vector<Tally> tally;    // a range: one per block
  std::vector<Nearest> before, after;
  std::vector<double> keys;    // a keyed table: every record's key, block after block
  std::vector<std::pair<uint32_t, uint32_t>> keysAt;  // block number, where its keys start
  std::vector<double> blockKeys;  // the keys of the block at hand
  std::vector<BlockKeys> blocks;  // a keyed table known at the keys asked: each block's
  std::vector<Inside> inside;
  bool numbers = true;         // no key that is not a number (NaN), which would not sort
};

}  // namespace

bool KeyOrder::buildFromScan(const px::PxTable& table, const Wanted& wanted, bool keyOrderOfFile) {
  const KeyCol& col = cols_[0];
  const px::TableInfo& info = table.info();
  const size_t rs = info.recordSize;
  const bool range = wanted.range;
  const double from = range ? wanted.from.held() : 0, upTo = range ? wanted.upTo.held() : 0;
  // Keys looked up one by one (a keyed table's), in order, each once.
  std::vector<double> keys;
  if (keyOrderOfFile) {
    for (const KeyValue& k : wanted.keys)
      if (!std::isnan(k.held())) keys.push_back(k.held());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  }
  // Keys about to be looked up, and no range: the order is known at them
  // only, and no key of the other records is kept (each would be memory
  // fresh from the system, dearer than the read).
  const bool onlyAsked = keyOrderOfFile && !range && !keys.empty() && !wanted.moreKeysLater;
  // At most what the table keeps read ahead, half from each half of the file.
  const size_t room = px::PxTable::kMostAheadBytes / 2;
  const size_t records = info.headerRecordCount;
  Half halves[2];
  for (int hh = 0; hh < 2; ++hh) {
    Half& h = halves[hh];
    h.blockKeys.reserve(info.blockSize);
    // The first half's keys become the order's, the second's appended.
    if (onlyAsked) h.blocks.reserve(info.fileBlocks / 2 + 64);
    else if (keyOrderOfFile) h.keys.reserve(hh == 0 ? records + 1024 : records / 2 + 1024);
    if (keyOrderOfFile && !onlyAsked) h.keysAt.reserve(info.fileBlocks / 2 + 64);
    if (range) h.tally.reserve(info.fileBlocks / 2 + 64);
    const size_t likely = keys.size() / 2 + 64 + (range ? wanted.most / 2 : 0);
    h.picked.reserve(likely);
    h.bytes.reserve(std::min(room, likely * rs));
  }

  const px::PxTable::BlockVisit visit = [&](int half, uint32_t block, const uint8_t* records, uint32_t count) {
    Half& h = halves[half];
    h.blockKeys.resize(count);
    double* ks = h.blockKeys.data();
    if (!table.numbers(records, count, col.field, kBlankNumber, ks))
      for (uint32_t i = 0; i < count; ++i) ks[i] = keyOf(col, table.recordOf(records + size_t(i) * rs)).held();
    const auto pick = [&](uint32_t i) {
      h.picked.push_back({block, i, ks[i]});
      if (h.withBytes + 1 == h.picked.size() && h.bytes.size() + rs <= room) {
        h.bytes.insert(h.bytes.end(), records + size_t(i) * rs, records + size_t(i + 1) * rs);
        ++h.withBytes;
      }
    };
    bool nan = false;
    if (keyOrderOfFile) {
      if (!onlyAsked) {
        h.keysAt.push_back({block, uint32_t(h.keys.size())});
        h.keys.insert(h.keys.end(), ks, ks + count);
      }
      // Whether the block's keys ascend (else the order is made the usual
      // way, and what it picks here counts for nothing), in a loop of its
      // own: no branch a key at random would miss.
      bool ascends = true;
      for (uint32_t i = 0; i < count; ++i) {
        nan |= ks[i] != ks[i];
        ascends &= i == 0 || !(ks[i] < ks[i - 1]);
      }
      if (ascends && count > 0) {
        // The keys looked up that fall within the block's span are walked
        // beside its keys; most blocks hold none.
        size_t w = size_t(std::lower_bound(keys.begin(), keys.end(), ks[0]) - keys.begin());
        const bool any = w < keys.size() && keys[w] <= ks[count - 1];
        if (any || range)
          for (uint32_t i = 0; i < count; ++i) {
            const double k = ks[i];
            bool lookedUp = false;
            if (any) {
              for (; w < keys.size() && keys[w] < k; ++w)
                if (onlyAsked && i > 0 && keys[w] > ks[i - 1]) h.inside.push_back({uint32_t(w), block, i});
              lookedUp = w < keys.size() && keys[w] == k;
            }
            if (lookedUp || (range && k >= from && k <= upTo)) pick(i);
          }
      }
      if (onlyAsked && count > 0) h.blocks.push_back({block, count, ks[0], ks[count - 1], ascends});
    } else {
      // Counted in a loop of their own, without a branch: the keys of a
      // block fall either side of the range at random.
      uint32_t belowCount = 0, aboveCount = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const double k = ks[i];
        nan |= k != k;
        belowCount += k < from;
        aboveCount += k > upTo;
      }
      // The nearest so far on each side, held here rather than read back.
      constexpr double kInf = std::numeric_limits<double>::infinity();
      double nearestBelow = h.before.empty() ? -kInf : h.before.back().key;
      double nearestAbove = h.after.empty() ? kInf : h.after.back().key;
      bool anyBelow = !h.before.empty(), anyAbove = !h.after.empty(), aboveHere = false;
      for (uint32_t i = 0; i < count; ++i) {
        const double k = ks[i];
        // Only a key between the nearest on each side (the range's, or one
        // as near as those) has anything to do; few do, once the nearest
        // are near.
        if (!(k >= nearestBelow && k <= nearestAbove)) continue;
        const bool below = k < from, above = k > upTo;
        // The greatest below, ties to the last; the least above, ties to
        // the first of each block. A nearer one drops those kept before (a
        // file written in due-date order would otherwise keep them all).
        if (below && (!anyBelow || k >= nearestBelow)) {
          if (anyBelow && k > nearestBelow) h.before.clear();
          h.before.push_back({block, i, k});
          nearestBelow = k;
          anyBelow = true;
        }
        if (above && (!anyAbove || k < nearestAbove || (k == nearestAbove && !aboveHere))) {
          if (anyAbove && k < nearestAbove) h.after.clear();
          h.after.push_back({block, i, k});
          nearestAbove = k;
          anyAbove = aboveHere = true;
        }
        if (!below && !above) pick(i);
      }
      h.tally.push_back({block, uint16_t(belowCount), uint16_t(aboveCount)});
    }
    if (nan) h.numbers = false;
  };
  const px::PxTable::Contents now = table.walk(visit);
  // A chain that does not add up is left to the usual reads, which say why.
  if (!now.agrees || !halves[0].numbers || !halves[1].numbers) return false;
  const uint64_t proven = table.chainGeneration();

  // Where the records of each block of the chain are numbered from.
  uint32_t highest = 0;
  for (const auto& b : now.chain) highest = std::max(highest, b.number);
  std::vector<uint32_t> firstRec(size_t(highest) + 1, kNone), countOf(size_t(highest) + 1, 0);
  uint32_t n = 0;
  for (const auto& b : now.chain) {
    firstRec[b.number] = n;
    countOf[b.number] = b.count;
    n += b.count;
  }
  const auto recOf = [&](uint32_t block, uint32_t index) {
    return block <= highest && firstRec[block] != kNone && index < countOf[block] ? firstRec[block] + index : kNone;
  };

  if (onlyAsked) {
    // The blocks in the order of the chain: each read, each ascending, each
    // beginning at or above the last key of the one before.
    std::vector<std::pair<int, uint32_t>> keysOf(size_t(highest) + 1, {-1, 0});
    for (int hh = 0; hh < 2; ++hh)
      for (uint32_t i = 0; i < halves[hh].blocks.size(); ++i)
        if (halves[hh].blocks[i].block <= highest) keysOf[halves[hh].blocks[i].block] = {hh, i};
    std::vector<const BlockKeys*> chain;
    chain.reserve(now.chain.size());
    for (const auto& b : now.chain) {
      if (b.count == 0) continue;
      const auto [hh, i] = keysOf[b.number];
      if (hh < 0) return false;
      const BlockKeys& k = halves[hh].blocks[i];
      if (k.count != b.count || !k.ascends || (!chain.empty() && k.first < chain.back()->last)) return false;
      chain.push_back(&k);
    }
    auto l = std::make_shared<Lookups>();
    l->total = n;
    l->runs.assign(keys.size(), {Lookups::kUnknown, Lookups::kUnknown});
    // A key's records lie together: from the least of them to the greatest.
    std::vector<uint32_t> held(keys.size(), 0);
    for (const Half& h : halves)
      for (const Picked& p : h.picked) {
        const uint32_t r = recOf(p.block, p.index);
        if (r == kNone) continue;
        const size_t i = size_t(std::lower_bound(keys.begin(), keys.end(), p.key) - keys.begin());
        auto& run = l->runs[i];
        if (held[i]++ == 0) run = {r, r + 1};
        run = {std::min(run.first, r), std::max(run.second, r + 1)};
      }
    std::vector<Inside> inside = std::move(halves[0].inside);
    inside.insert(inside.end(), halves[1].inside.begin(), halves[1].inside.end());
    const auto byKey = [](const Inside& a, const Inside& b) { return std::pair(a.key, a.block) < std::pair(b.key, b.block); };
    std::sort(inside.begin(), inside.end(), byKey);
    for (size_t i = 0; i < keys.size(); ++i) {
      auto& run = l->runs[i];
      if (held[i] > 0) {
        if (run.second - run.first != held[i]) return false;
        continue;
      }
      // None holds it: its place is before the first block whose last key
      // is above it, or inside that block where the walk met it.
      const double k = keys[i];
      const auto b = std::partition_point(chain.begin(), chain.end(), [k](const BlockKeys* x) { return x->last < k; });
      uint32_t at = Lookups::kUnknown;
      if (b == chain.end()) {
        at = n;
      } else if (k < (*b)->first) {
        at = firstRec[(*b)->block];
      } else {
        const Inside want{uint32_t(i), (*b)->block, 0};
        const auto in = std::lower_bound(inside.begin(), inside.end(), want, byKey);
        if (in != inside.end() && in->key == want.key && in->block == want.block) at = firstRec[in->block] + in->index;
      }
      if (at != Lookups::kUnknown) run = {at, at};
    }
    l->keys = std::move(keys);
    l->index.build(l->keys);
    lookups_ = std::move(l);
  } else if (keyOrderOfFile) {
    // Mostly the chain runs through the file in its order: the first half's
    // keys and then the second's are the order's as they stand.
    bool inFileOrder = halves[0].keysAt.size() + halves[1].keysAt.size() == now.chain.size();
    for (size_t i = 0, hh = 0, j = 0; inFileOrder && i < now.chain.size(); ++i, ++j) {
      while (hh < 2 && j == halves[hh].keysAt.size()) hh++, j = 0;
      inFileOrder = hh < 2 && halves[hh].keysAt[j].first == now.chain[i].number;
    }
    std::vector<double> all;
    if (inFileOrder) {
      all = std::move(halves[0].keys);
      all.insert(all.end(), halves[1].keys.begin(), halves[1].keys.end());
    } else {
      std::vector<std::pair<int, uint32_t>> keysOf(size_t(highest) + 1, {-1, 0});
      for (int hh = 0; hh < 2; ++hh)
        for (const auto& [block, start] : halves[hh].keysAt)
          if (block <= highest) keysOf[block] = {hh, start};
      all.reserve(n);
      for (const auto& b : now.chain) {
        const auto [hh, start] = keysOf[b.number];
        if (hh < 0) return false;
        const double* k = halves[hh].keys.data() + start;
        all.insert(all.end(), k, k + b.count);
      }
    }
    if (all.size() != n) return false;
    // Records out of key order (not the keyed table it says it is) are
    // ordered the usual way.
    for (size_t i = 1; i < all.size(); ++i)
      if (all[i] < all[i - 1]) return false;
    cols_[0].num = std::move(all);
    identity_ = true;
  } else {
    uint64_t below = 0, above = 0;
    for (const Half& h : halves)
      for (const Tally& t : h.tally)
        if (t.block <= highest && firstRec[t.block] != kNone) {
          below += t.below;
          above += t.above;
        }
    // The nearest of the chain on each side: of the nearest of each half,
    // those of the nearest key; none in the chain (a block out of it held
    // them) is left to the usual way.
    const auto nearest = [&](bool last, uint32_t& rec, double& key) {
      rec = kNone;
      bool any = false;
      for (const Half& h : halves) {
        const std::vector<Nearest>& v = last ? h.before : h.after;
        if (v.empty()) continue;
        const double k = v.back().key;
        if (!any || (last ? k > key : k < key)) key = k;
        any = true;
      }
      if (!any) return true;
      bool found = false;
      for (const Half& h : halves) {
        const std::vector<Nearest>& v = last ? h.before : h.after;
        for (auto it = v.rbegin(); it != v.rend() && it->key == key; ++it) {
          const uint32_t r = recOf(it->block, it->index);
          if (r == kNone) continue;
          if (!found || (last ? r > rec : r < rec)) rec = r;
          found = true;
        }
      }
      return found;
    };
    double beforeKey = 0, afterKey = 0;
    uint32_t beforeRec = kNone, afterRec = kNone;
    if (!nearest(true, beforeRec, beforeKey) || !nearest(false, afterRec, afterKey)) return false;
    std::vector<std::pair<double, uint32_t>> in;
    in.reserve(halves[0].picked.size() + halves[1].picked.size());
    for (const Half& h : halves)
      for (const Picked& p : h.picked)
        if (const uint32_t r = recOf(p.block, p.index); r != kNone) in.push_back({p.key, r});
    if (below + in.size() + above != n || (below > 0) != (beforeRec != kNone) || (above > 0) != (afterRec != kNone))
      return false;
    std::sort(in.begin(), in.end());
    auto w = std::make_shared<Window>();
    w->total = n;
    w->first = size_t(below) - (beforeRec != kNone ? 1 : 0);
    w->recs.reserve(in.size() + 2);
    w->keys.reserve(in.size() + 2);
    const auto put = [&w](double key, uint32_t rec) {
      w->recs.push_back(rec);
      w->keys.push_back(key);
    };
    if (beforeRec != kNone) put(beforeKey, beforeRec);
    for (const auto& [key, rec] : in) put(key, rec);
    if (afterRec != kNone) put(afterKey, afterRec);
    window_ = std::move(w);
  }

  // The records copied out, kept by the table as read ahead (those of
  // blocks out of the chain, numbered kNone, it drops).
  std::vector<uint32_t> recs;
  recs.reserve(halves[0].withBytes + halves[1].withBytes);
  for (const Half& h : halves)
    for (size_t i = 0; i < h.withBytes; ++i) recs.push_back(recOf(h.picked[i].block, h.picked[i].index));
  if (!recs.empty()) table.holdAhead(std::move(recs), std::move(halves[0].bytes), proven, std::move(halves[1].bytes));
  source_ = Source::Scanned;
  return true;
}

// The first place whose key is not below `key` (after: is above it), when
// the window tells it: the places just outside it are then known to lie on
// the right sides.
std::optional<size_t> KeyOrder::windowBound(const KeyValue& key, bool after) const {
  const Window& w = *window_;
  const size_t n = w.recs.size();
  if (n == 0) return w.total == 0 ? std::optional<size_t>(0) : std::nullopt;
  const auto before = [&](size_t i) {
    const double v = w.keys[i];
    const int c = keyrule::number(v, v == kBlankNumber, key.num, key.isBlank);
    return after ? c <= 0 : c < 0;
  };
  if (w.first > 0 && !before(0)) return std::nullopt;
  if (w.first + n < w.total && before(n - 1)) return std::nullopt;
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (before(mid)) lo = mid + 1;
    else hi = mid;
  }
  return w.first + lo;
}

// The whole order in place of the window, whose records must be where the
// window put them: else the table changed since, and places already handed
// out would name other records.
void KeyOrder::leaveWindow() const {
  KeyOrder whole = wholeOrder();
  const Window& w = *window_;
  if (whole.size() != w.total) px::changedWhileRead(px_->path());
  for (size_t i = 0; i < w.recs.size(); ++i)
    if (whole.at(w.first + i) != w.recs[i]) px::changedWhileRead(px_->path());
  adopt(whole);
}

// The same for the order known at the keys asked for: each key's records
// must still be the records at its places.
void KeyOrder::leaveLookups() const {
  KeyOrder whole = wholeOrder();
  const Lookups& l = *lookups_;
  if (whole.size() != l.total) px::changedWhileRead(px_->path());
  std::vector<KeyValue> key(1);
  for (size_t i = 0; i < l.keys.size(); ++i) {
    const auto [first, end] = l.runs[i];
    if (first == Lookups::kUnknown) continue;
    key[0] = KeyValue::ofHeld(l.keys[i]);
    if (whole.equalRange(key) != std::pair<size_t, size_t>(first, end)) px::changedWhileRead(px_->path());
    for (uint32_t p = first; p < end; ++p)
      if (whole.at(p) != p) px::changedWhileRead(px_->path());
  }
  adopt(whole);
}

KeyOrder KeyOrder::wholeOrder() const {
  KeyOrder whole;
  whole.setCacheDir(cacheDir_);
  whole.build(*px_, fieldNumbers(), path_);
  return whole;
}

void KeyOrder::adopt(KeyOrder& whole) const {
  cols_ = std::move(whole.cols_);
  order_ = std::move(whole.order_);
  kept_ = std::move(whole.kept_);
  identity_ = whole.identity_;
  source_ = whole.source_;
  window_.reset();
  lookups_.reset();
}

const std::pair<uint32_t, uint32_t>* KeyOrder::Lookups::find(const KeyValue& key) const {
  const double k = key.held();
  if (last >= keys.size() || keys[last] != k) {
    const size_t i = index.lowerBound(keys, k);
    if (i == keys.size() || keys[i] != k) return nullptr;  // NaN too: never asked
    last = i;
  }
  const auto& run = runs[last];
  return run.first == kUnknown ? nullptr : &run;
}

}  // namespace store
