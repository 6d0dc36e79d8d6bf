// A sorted list searched through a table of where each stretch of values
// starts. Searches that come in no order (a scan's lookups by key, records
// held out of the order they are met) then look at a few neighbours, not at
// log2(n) places across the list, each of those a cache miss.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace px {

template <class T>
class SortedIndex {
 public:
  // `sorted` ascending; the index holds no reference to it.
  void build(const std::vector<T>& sorted) {
    starts_.clear();
    size_t first = 0;  // the least finite value bounds the stretches: a blank key may be -infinity
    while (first < sorted.size() && !(double(sorted[first]) > -kHuge)) ++first;
    if (sorted.size() - first < 64) return;
    lo_ = double(sorted[first]);
    const double hi = double(sorted.back());
    const size_t stretches = (sorted.size() - first) / 4;
    scale_ = hi > lo_ && hi < kHuge ? double(stretches) / (hi - lo_) : 0;
    last_ = stretches - 1;
    starts_.resize(stretches + 1);
    size_t i = 0;
    for (size_t s = 0; s < stretches; ++s) {
      while (i < sorted.size() && stretchOf(double(sorted[i])) < s) ++i;
      starts_[s] = uint32_t(i);
    }
    starts_[stretches] = uint32_t(sorted.size());
  }
  void clear() { starts_.clear(); }

  // std::lower_bound of `v` in `sorted`, the list build() saw.
  size_t lowerBound(const std::vector<T>& sorted, T v) const {
    if (starts_.empty()) return size_t(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
    const size_t s = stretchOf(double(v));
    return size_t(std::lower_bound(sorted.begin() + starts_[s], sorted.begin() + starts_[s + 1], v) - sorted.begin());
  }

 private:
  static constexpr double kHuge = 1e300;
  // Never decreases as the value grows: a value's stretch holds its lower
  // bound, or the next stretch starts with it.
  size_t stretchOf(double v) const {
    if (!(v > lo_)) return 0;  // NaN too: found nowhere, as a plain search finds it
    const double at = (v - lo_) * scale_;
    return at >= double(last_) ? last_ : size_t(at);
  }

  double lo_ = 0, scale_ = 0;
  size_t last_ = 0;
  std::vector<uint32_t> starts_;
};

}  // namespace px
