#include <gtest/gtest.h>

#include <cmath>

#include "paradox/PxError.h"
#include "reports/Real48.h"

using reports::Real48;

namespace {
long double p2(int e) { return std::ldexp(1.0L, e); }
}  // namespace

TEST(Real48, ByteLayoutOfKnownValues) {
  EXPECT_EQ(Real48().bytes(), (std::array<uint8_t, 6>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Real48::fromLongDouble(1).bytes(), (std::array<uint8_t, 6>{129, 0, 0, 0, 0, 0}));
  // -2.5 = -1.01b * 2^1: exponent 130, second fraction bit set, sign bit set.
  EXPECT_EQ(Real48::fromLongDouble(-2.5).bytes(), (std::array<uint8_t, 6>{130, 0, 0, 0, 0, 0xA0}));
  EXPECT_EQ(Real48::fromBytes({130, 0, 0, 0, 0, 0xA0}).toDouble(), -2.5);
}

TEST(Real48, RoundsToFortyBitsHalvesAwayFromZero) {
  struct Case {
    long double in;
    long double out;
  };
  const long double b = p2(39);  // smallest 40-bit significand at unit step
  const Case cases[] = {
      {b + 0.5L, b + 1},            // tie: away from zero, not to even
      {b + 2.5L, b + 3},            // tie above an even value
      {-(b + 0.5L), -(b + 1)},      // negative ties go away from zero too
      {b + 0.25L, b},               // below half: down
      {b + 0.75L, b + 1},           // above half: up
      {p2(40) - 0.5L, p2(40)},      // carry into the next exponent
      {3, 3},                       // exact values stay
  };
  for (const Case& c : cases)
    EXPECT_EQ(Real48::fromLongDouble(c.in).toLongDouble(), c.out) << static_cast<double>(c.in);
}

TEST(Real48, SumWhoseExactValueNeedsMoreThanFortyBits) {
  // 1e9 + 0.01: at this size the 40-bit step is 2^-10, so the cents are lost
  // to the nearest 1/1024.
  Real48 t;
  t.add(1e9).add(0.01);
  const long double expected = std::round((1e9L + static_cast<long double>(0.01)) * 1024) / 1024;
  EXPECT_EQ(t.toLongDouble(), expected);
  EXPECT_NE(t.toDouble(), 1e9 + 0.01);  // a double sum would keep more of them

  // Small sums of money stay as close as a double gets to them.
  Real48 cents;
  for (int i = 0; i < 100; ++i) cents.add(0.10);
  EXPECT_NEAR(cents.toDouble(), 10.0, 1e-9);
  // The double written to Saldo is the 6-byte value itself.
  EXPECT_EQ(static_cast<long double>(cents.toDouble()), cents.toLongDouble());
}

TEST(Real48, OverflowIsAnEngineErrorAndLeavesTheTotal) {
  const long double max = Real48::maxValue();
  EXPECT_EQ(Real48::fromLongDouble(max).toLongDouble(), max);
  EXPECT_EQ(Real48::fromLongDouble(-max).toLongDouble(), -max);
  EXPECT_GT(max, 1.7e38L);
  EXPECT_LT(max, 1.71e38L);

  Real48 t = Real48::fromLongDouble(100);
  for (double bad : {1e39, -1e300, HUGE_VAL, std::nan("")}) {
    EXPECT_THROW(t.add(bad), px::EngineError) << bad;
    EXPECT_EQ(t.toDouble(), 100);
  }
  try {
    Real48::fromLongDouble(max * 2);
    FAIL();
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::InvalidArgument);
    EXPECT_STREQ(e.what(), "Estouro de ponto flutuante.");
  }
}

TEST(Real48, TinyValuesBecomeZero) {
  EXPECT_TRUE(Real48::fromLongDouble(1e-40L).isZero());
  EXPECT_FALSE(Real48::fromLongDouble(p2(-128)).isZero());  // smallest normal
  Real48 t;
  t.add(5).add(-5);
  EXPECT_TRUE(t.isZero());
}
