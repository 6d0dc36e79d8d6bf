// The index of a sorted list finds what std::lower_bound finds, for every
// shape of list a read-ahead or a scan's lookups make: clustered record
// numbers, repeated and blank keys, values outside the list and NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "paradox/SortedIndex.h"

namespace {

template <class T>
void expectAsLowerBound(const std::vector<T>& sorted, const std::vector<T>& probes, const std::string& what) {
  px::SortedIndex<T> index;
  index.build(sorted);
  for (const T v : probes) {
    const size_t want = size_t(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
    ASSERT_EQ(index.lowerBound(sorted, v), want) << what << ", value " << v;
  }
}

// Every value of the list, and its neighbours on each side.
template <class T>
std::vector<T> around(const std::vector<T>& sorted) {
  std::vector<T> p;
  for (const T v : sorted) {
    p.push_back(v);
    if constexpr (std::is_integral_v<T>) {
      if (v > 0) p.push_back(v - 1);
      p.push_back(v + 1);
    } else {
      p.push_back(std::nextafter(v, -INFINITY));
      p.push_back(std::nextafter(v, INFINITY));
      p.push_back(v - 0.5);
      p.push_back(v + 0.5);
    }
  }
  return p;
}

}  // namespace

TEST(SortedIndex, FindsWhatLowerBoundFindsOnRecordNumbers) {
  std::mt19937 rng(7);
  struct Case {
    std::string name;
    std::vector<uint32_t> recs;
  };
  std::vector<Case> cases;
  cases.push_back({"vazia", {}});
  cases.push_back({"poucos (sem índice)", {3, 9, 40}});
  std::vector<uint32_t> spread, bands, dense;
  for (uint32_t i = 0; i < 5000; ++i) spread.push_back(rng() % 1000000);
  // A period's instalments: three bands of a million records.
  for (uint32_t band : {120000u, 450000u, 910000u})
    for (uint32_t i = 0; i < 3000; ++i) bands.push_back(band + rng() % 20000);
  for (uint32_t i = 0; i < 700; ++i) dense.push_back(i);
  for (auto* v : {&spread, &bands, &dense}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  cases.push_back({"espalhados", spread});
  cases.push_back({"em faixas", bands});
  cases.push_back({"seguidos", dense});
  cases.push_back({"um só valor repetido", std::vector<uint32_t>(300, 42)});
  for (const Case& c : cases) {
    std::vector<uint32_t> probes = around(c.recs);
    for (uint32_t v : {0u, 1u, 999999u, 1000000u, 4000000000u}) probes.push_back(v);
    expectAsLowerBound(c.recs, probes, c.name);
  }
}

TEST(SortedIndex, FindsWhatLowerBoundFindsOnKeysWithBlanksAndRepeats) {
  const double blank = -std::numeric_limits<double>::infinity();  // a blank key as orders hold it
  std::vector<double> keys(20, blank);
  for (int i = 0; i < 400; ++i) keys.push_back(i * 3.25);
  for (int i = 0; i < 50; ++i) keys.push_back(5000.0);  // a run of one key
  keys.push_back(1e9);                                   // one far away
  std::vector<double> probes = around(keys);
  for (double v : {blank, -1.0, 0.0, 4999.0, 5001.0, 1e12, std::numeric_limits<double>::infinity()}) probes.push_back(v);
  expectAsLowerBound(keys, probes, "chaves");
  // Only blanks: nothing to stretch over.
  expectAsLowerBound(std::vector<double>(100, blank), {blank, 0.0}, "só brancos");
  // NaN (a damaged number) gets a place inside the list, never past it.
  px::SortedIndex<double> index;
  index.build(keys);
  EXPECT_LE(index.lowerBound(keys, std::nan("")), keys.size());
}
