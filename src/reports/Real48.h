// The 6-byte real of the report totals: sign bit, 39 stored fraction bits under
// an implicit leading 1 (a 40-bit significand) and an 8-bit exponent biased by
// 129; an exponent byte of 0 is zero. Sums are formed in extended precision
// (long double) and rounded back to the nearest 40-bit significand, halves away
// from zero, so the balances of the reports match what the suite has always
// printed.
//
// Byte layout (little end first): [0] exponent, [1..4] low fraction bits,
// [5] sign (bit 7) and the top 7 fraction bits.
#pragma once

#include <array>
#include <cstdint>

namespace reports {

class Real48 {
 public:
  Real48() = default;  // zero

  // Rounds `v` to the format. Throws store::Error (InvalidArgument) with
  // the engine's overflow message when |v| does not fit or is not finite;
  // values below the smallest normal number become zero.
  static Real48 fromLongDouble(long double v);
  static Real48 fromBytes(const std::array<uint8_t, 6>& b) { Real48 r; r.b_ = b; return r; }

  // total := total + v, widened to extended precision and rounded back.
  Real48& add(double v);

  long double toLongDouble() const;
  double toDouble() const { return static_cast<double>(toLongDouble()); }  // exact
  const std::array<uint8_t, 6>& bytes() const { return b_; }
  bool isZero() const { return b_[0] == 0; }

  static long double maxValue();  // largest finite magnitude

 private:
  std::array<uint8_t, 6> b_{};
};

}  // namespace reports
