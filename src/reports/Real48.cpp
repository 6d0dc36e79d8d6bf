#include "reports/Real48.h"

#include <cmath>

#include "store/StoreError.h"

namespace reports {

namespace {
constexpr int kBias = 129;
constexpr long double kTwo40 = 1099511627776.0L;  // 2^40

[[noreturn]] void overflow() {
  throw store::Error(store::ErrorKind::InvalidArgument, "Estouro de ponto flutuante.");
}
}  // namespace

Real48 Real48::fromLongDouble(long double v) {
  if (!std::isfinite(v)) overflow();
  Real48 r;
  if (v == 0) return r;
  const bool negative = v < 0;
  int e = 0;
  const long double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
  // 40-bit significand, rounded half away from zero. m * 2^40 is exact in
  // the 64-bit significand of extended precision, and so is adding 0.5.
  long double sig = std::floor(m * kTwo40 + 0.5L);
  if (sig >= kTwo40) {  // rounded up to the next power of two
    sig /= 2;
    ++e;
  }
  // value = sig * 2^(e-40) = 1.f * 2^(e-1), exponent byte e - 1 + 129.
  const int exp = e - 1 + kBias;
  if (exp > 255) overflow();
  if (exp < 1) return r;  // below the smallest normal: zero, as the format has no denormals
  const uint64_t bits = static_cast<uint64_t>(sig) & ((uint64_t(1) << 39) - 1);  // drop the implicit 1
  r.b_[0] = static_cast<uint8_t>(exp);
  for (int i = 0; i < 4; ++i) r.b_[1 + i] = static_cast<uint8_t>(bits >> (8 * i));
  r.b_[5] = static_cast<uint8_t>((bits >> 32) & 0x7F) | (negative ? 0x80 : 0);
  return r;
}

long double Real48::toLongDouble() const {
  if (b_[0] == 0) return 0;
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint64_t(b_[1 + i]) << (8 * i);
  bits |= uint64_t(b_[5] & 0x7F) << 32;
  const long double sig = static_cast<long double>(bits | (uint64_t(1) << 39));
  const long double v = std::ldexp(sig, int(b_[0]) - kBias - 39);
  return (b_[5] & 0x80) ? -v : v;
}

Real48& Real48::add(double v) {
  *this = fromLongDouble(toLongDouble() + static_cast<long double>(v));
  return *this;
}

long double Real48::maxValue() {
  return std::ldexp(static_cast<long double>((uint64_t(1) << 40) - 1), 255 - kBias - 39);
}

}  // namespace reports
