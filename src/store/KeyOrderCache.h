// Private to KeyOrder's sources (the order, its cache files, its scans of
// the blocks): what they see of a cached order, of an order known around a
// range, and of how keys compare. Nothing else includes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "paradox/PxTable.h"
#include "paradox/SortedIndex.h"
#include "store/KeyOrder.h"

namespace store {

inline constexpr uint32_t kCacheFrom = 20000;  // smaller tables sort faster than a file is read

// How keys compare, the one rule of every order: a blank value first, then
// text byte by byte (letter case counts) or numbers by value. Keys held in
// memory keep a blank text as "" and a blank number as kBlankNumber, which
// the same rule puts first. Each gives <0, 0 or >0.
namespace keyrule {
inline int blankFirst(bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); }
inline int text(const std::string& a, bool aBlank, const std::string& b, bool bBlank) {
  if (aBlank || bBlank) return blankFirst(aBlank, bBlank);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
inline int number(double a, bool aBlank, double b, bool bBlank) {
  if (aBlank || bBlank) return blankFirst(aBlank, bBlank);
  return a < b ? -1 : (b < a ? 1 : 0);
}
inline int held(const std::string& a, const std::string& b) { return text(a, a.empty(), b, b.empty()); }
inline int held(double a, double b) { return number(a, a == kBlankNumber, b, b == kBlankNumber); }
}  // namespace keyrule

// A cached order: the cache file's bytes, as read and checked or as made to be written.
struct KeyOrder::Kept {
  // The file: magic; the records, key columns, block size, record size, blocks
  // in the table file and blocks in its chain (4 bytes each); each block's
  // check value (8 bytes, by block number); the chain (block numbers, then
  // their record counts); the record numbers in key order; each key column in
  // key order (doubles); the check value of everything before it. Sections
  // start at multiples of 8.
  static constexpr size_t kHead = 32;
  struct Layout {
    size_t chain = 0, order = 0, keys = 0, check = 0, total = 0;
  };

  std::vector<uint64_t, px::UninitAllocator<uint64_t>> image;  // in 8-byte words: every section aligned
  uint32_t n = 0, cols = 0, blocks = 0, chainLen = 0;
  Layout at;

  static uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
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

  static Layout layoutOf(uint64_t n, uint64_t cols, uint64_t blocks, uint64_t chain);
  // Made for the table as `now` found it; the caller fills the order and the keys, then seals it.
  static std::shared_ptr<Kept> make(const px::TableInfo& info, const px::PxTable::Contents& now, uint32_t n,
                                    uint32_t cols);
  // The blocks' check values and the chain, of the table as `now` found it (of the same shape).
  void describe(const px::PxTable::Contents& now);
  void seal();
  // Whether it was made from the blocks the table holds now.
  bool matches(const px::PxTable::Contents& now) const;
  // Whether what the file says adds up: each record once, the keys in
  // order, ties by record number, and the chain holding as many records.
  bool addsUp() const;
  // Its own check value holds and it adds up.
  bool selfCheck() const;
};

// The part of the whole order around a range asked for, read from the
// blocks themselves: the records whose key lies in the range, the one just
// before them and the one just after, each at its place in the whole order.
struct KeyOrder::Window {
  size_t total = 0;            // records in the whole order
  size_t first = 0;            // the place of recs[0]
  std::vector<uint32_t> recs;  // in key order, ties by record number
  std::vector<double> keys;    // theirs, held as the orders hold numbers
};

// A keyed table's own order (a record's place is its number) known only at
// the keys asked for: for each, the places of the records holding it, or,
// when none does, where it would go. Read from the blocks themselves.
struct KeyOrder::Lookups {
  static constexpr uint32_t kUnknown = std::numeric_limits<uint32_t>::max();
  size_t total = 0;                                  // records in the whole order
  std::vector<double> keys;                          // asked, ascending, each once
  px::SortedIndex<double> index;                     // of keys: the scan asks in its own order
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // their places [first, end), or kUnknown
  // The places of `key`, when they are known.
  const std::pair<uint32_t, uint32_t>* find(const KeyValue& key) const;
  mutable size_t last = 0;  // a lookup asks for its key several times running
};

}  // namespace store
