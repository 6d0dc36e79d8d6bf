// An ordering of one table file by key fields: record numbers sorted by key,
// ties in record order (a stable order), blank values first, text compared
// byte by byte (letter case counts). Built in memory; big orderings on number
// and date keys are kept, with their keys in key order, in a cache folder of
// ours. A cache is used only once it is proven to match the table: every
// block of the file is read and its header and key bytes compared with the
// check values the cache holds for it. Blocks that changed have their
// records' entries taken out and put back in order, the rest stays; what
// cannot be proven, or a cache file that is damaged (it checks itself when
// read), is sorted again from the table. Cache files are read whole into
// memory (no mapping another program could cut under us), only regular files
// are taken, and they are written whole (temporary file, rename), never
// through a link.
//
// Two orders on one number or date need no cache, since the proof reads
// every block anyway: that of a range about to be scanned is made of the
// records the blocks hold in it and its two neighbours (the whole order is
// made when a search leaves them), and a keyed table's own order is the
// order of its blocks once every key read is found in order (known at the
// keys about to be looked up, when they are told: the whole order is made
// when a search asks for another).
#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "paradox/PxTable.h"

namespace store {

// A blank number or date as orders hold their keys: first of all.
inline constexpr double kBlankNumber = -std::numeric_limits<double>::infinity();

struct KeyValue {
  bool isBlank = true;
  double num = 0;
  std::string str;
  static KeyValue blank() { return {}; }
  static KeyValue number(double v) { return {false, v, {}}; }
  static KeyValue text(std::string s) { return {false, 0, std::move(s)}; }
  // A number key as held, and back.
  double held() const { return isBlank ? kBlankNumber : num; }
  static KeyValue ofHeld(double v) { return v == kBlankNumber ? blank() : number(v); }
};

struct KeyCol {
  int field = 0;
  px::FieldType type = px::FieldType::Alpha;
  // Keys by record number (blank numbers as -infinity); a column left empty
  // is read from the file when needed.
  std::vector<double> num;
  std::vector<std::string> str;
  std::vector<uint8_t> blank;
};

// Records about to be read once the order is made: those whose first key
// lies in [from, upTo] (`most` of them at least, from `from` on: a window of
// the scan to come), and those whose first key equals one of `keys`. An
// order taken from a cache has its proof (which reads every block) copy them
// out on the way, and the table keeps them as read ahead: they are not read
// twice. Of the range, as many as the table keeps ahead are copied, the
// whole of it when it fits: the later windows of the scan are then read
// already, each block once.
struct WantedRecords {
  bool range = false;
  KeyValue from, upTo;
  size_t most = 0;
  std::vector<KeyValue> keys;
  // Other keys will be looked up later too: the whole order is wanted.
  bool moreKeysLater = false;
  bool empty() const { return !range && keys.empty(); }
};

class KeyOrder {
 public:
  static bool isTextKey(px::FieldType t);
  // Big orderings are kept in this folder ("" = no cache).
  void setCacheDir(const QString& dir) { cacheDir_ = dir; }
  // Cache files are written on threads of their own while the order is in
  // use; a file is read again only once written, and the program ends once
  // all are. This waits for them all now.
  static void finishCacheWrites();
  using Wanted = WantedRecords;
  // Orders all records of `table` by `fields`.
  void build(const px::PxTable& table, const std::vector<int>& fields, const QString& path, const Wanted& wanted = {});
  void setTable(const px::PxTable* table) { px_ = table; }
  // Where the last build() took the order from. Scanned: from the blocks
  // read for it, no cache file used: the records asked for by a range (see
  // Wanted), or a keyed table whose chain holds its records in key order.
  enum class Source { Sorted, Cache, Patched, Scanned };
  Source source() const { return source_; }
  // True when a cache file held it, whole or patched.
  bool fromCache() const { return source_ == Source::Cache || source_ == Source::Patched; }
  // Known in part only (a range's records, or a keyed table's at the keys
  // asked for): the first search it cannot answer makes the whole order.
  bool partial() const { return window_ || lookups_; }

  // Places 0..size()-1 in key order; at() is the record number at a place.
  size_t size() const;
  uint32_t at(size_t place) const;
  // Record numbers in key order (a copy: for tests and small tables).
  std::vector<uint32_t> records() const;
  // Key columns; none: record order.
  size_t columns() const { return cols_.size(); }
  px::FieldType columnType(size_t col) const { return cols_[col].type; }

  // <0, 0, >0: two keys of a column of type `t`, as the order compares them.
  static int compareValues(px::FieldType t, const KeyValue& a, const KeyValue& b);
  // <0, 0, >0: the record at `place` against the first key.size() fields.
  int compareAt(size_t place, const std::vector<KeyValue>& key) const;
  // The first place in [from, to) whose key is at least `key`.
  size_t lowerBound(const std::vector<KeyValue>& key, size_t from, size_t to) const;
  std::pair<size_t, size_t> equalRange(const std::vector<KeyValue>& key) const;
  // The place of record `rec`, size() when it has none.
  size_t placeOf(uint32_t rec) const;

  // Keep the order after a record was appended or changed in place.
  // Both return the record's new place in records(); changed() also gives the old one.
  size_t added(const px::PxTable& table, uint32_t rec);
  size_t changed(const px::PxTable& table, uint32_t rec, size_t* oldPlace = nullptr);

 private:
  // An order asked for a range is first made of the records in it only (see
  // buildFromScan); the first search or move it cannot answer makes the
  // whole order in its place. Hence the state a const search may change.
  mutable std::vector<KeyCol> cols_;
  mutable std::vector<uint32_t> order_;
  // A cached order as its file holds it (then order_ and the key columns stay empty).
  struct Kept;
  mutable std::shared_ptr<const Kept> kept_;
  // Records in the order of the file (order_ empty, the keys in cols_).
  mutable bool identity_ = false;
  struct Window;
  mutable std::shared_ptr<const Window> window_;
  struct Lookups;
  mutable std::shared_ptr<const Lookups> lookups_;
  QString cacheDir_;
  QString path_;
  mutable Source source_ = Source::Sorted;
  const px::PxTable* px_ = nullptr;

  bool buildFromScan(const px::PxTable& table, const Wanted& wanted, bool keyOrderOfFile);
  std::optional<size_t> windowBound(const KeyValue& key, bool after) const;
  void leaveWindow() const;
  void leaveLookups() const;
  // The whole order of the same table and key, made anew; adopt() takes its place.
  KeyOrder wholeOrder() const;
  void adopt(KeyOrder& whole) const;

  KeyValue keyAt(size_t col, uint32_t rec) const;
  int compareKey(uint32_t rec, const std::vector<KeyValue>& key) const;
  void materialize();
  KeyValue readKey(const KeyCol& c, uint32_t rec) const;
  static KeyValue keyOf(const KeyCol& c, const px::Record& r);
  int compareRecs(uint32_t a, uint32_t b) const;
  void extract(const KeyCol& proto, KeyCol& into, uint32_t from, uint32_t to) const;
  size_t insertSorted(uint32_t rec);
  std::vector<int> fieldNumbers() const;
  QString cacheFileOf(const px::PxTable& table, const QString& path) const;
  bool buildFromCache(const px::PxTable& table, const QString& path, const Wanted& wanted);
  static void planTake(const Kept& k, const Wanted& wanted, size_t mostInRange, std::vector<uint32_t>& recs,
                       std::vector<px::PxTable::Slot>& places);
  void sortAll(uint32_t n);
  std::shared_ptr<Kept> readKept(const QString& file, const px::PxTable& table, uint32_t records) const;
  static std::shared_ptr<Kept> dropKept(const QString& file);
  std::shared_ptr<Kept> patched(std::shared_ptr<Kept> kept, const px::PxTable& table,
                                const px::PxTable::Contents& now) const;
  std::shared_ptr<Kept> keptOf(const px::PxTable& table, const px::PxTable::Contents& now) const;
};

}  // namespace store
