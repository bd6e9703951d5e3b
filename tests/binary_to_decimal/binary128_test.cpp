// binary128 to decimal: edge classes, random patterns and exact ties against
// the exact reference, and the values of list editing's examples.
#include "tests/support/binary_to_decimal_check.h"

#include <vector>

namespace {

using namespace b2d_check;

bool convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  return real_to_decimal(16, {uint64_t(bits), uint64_t(bits >> 64)}, format, n, digits, exponent);
}

const format_case binary128{"binary128", 113, 15, 36, false, convert};

const u128 lower_bound = u128(0x3FFB999999999999ull) << 64 | 0xA000000000000000ull;

TEST(Binary128ToDecimal, EdgeClasses) { check_edge_classes(binary128, lower_bound); }
TEST(Binary128ToDecimal, RandomPatterns) { check_random(binary128, count()); }
TEST(Binary128ToDecimal, ExactTiesAndNeighbours) { check_ties(binary128, count()); }

// The same through the conversion of printf's "%.35Qe" (36 digits around
// the point), with 35 and 36 digits in place of list editing's 36 and 37.
const format_case binary128_36{"binary128 %.35Qe", 113, 15, 35, false,
                               scientific_36_convert<binary128_format>};
TEST(Binary128ToDecimal, ThirtySixDigitsForScientificLayout) {
  check_edge_classes(binary128_36, lower_bound);
  check_random(binary128_36, count());
  check_ties(binary128_36, count());
}

TEST(Binary128ToDecimal, Examples) {
  struct row {
    uint64_t high, low;
    decimal_format format;
    int n;
    const char *digits;
    int exponent;
  };
  const row rows[] = {
      {0x3FFD555555555555ull, 0x5555555555555555ull, DECIMAL_FRACTION, 36,
       "333333333333333333333333333333333317", 0},
      {0x3FFB999999999999ull, 0x9999999999999999ull, DECIMAL_SIGNIFICANT, 37,
       "9999999999999999999999999999999999278", -2},
      {0x3FFB999999999999ull, 0xA000000000000000ull, DECIMAL_FRACTION, 36,
       "100000000000000005551115123125782702", 0},
      {0x7FFEFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, DECIMAL_SIGNIFICANT, 36,
       "118973149535723176508575932662800702", 4932},
      {0, 1, DECIMAL_SIGNIFICANT, 36, "647517511943802511092443895822764655", -4966},
      {0x3FFF000000000000ull, 0, DECIMAL_FRACTION, 35, "100000000000000000000000000000000000", 1},
  };
  for (const row &r : rows) {
    char got[decimal_max_digits];
    int x;
    ASSERT_TRUE(real_to_decimal(16, {r.low, r.high}, r.format, r.n, got, &x));
    size_t len = r.format == DECIMAL_SIGNIFICANT ? size_t(r.n) : size_t(x + r.n);
    EXPECT_EQ(std::string(got, len), r.digits) << std::hex << r.high << " " << r.low;
    EXPECT_EQ(x, r.exponent);
  }
}

// Significands of two words of every length, 65 to 128 bits (beyond any
// format's 113 too: the conversion takes any two words), at significant
// digit counts 1 to 37, then one 128-bit significand at 20 exponents: the
// exponent estimate reads the bits after the leading one with a
// double-word shift whose count must stay below 64.
TEST(Binary128ToDecimal, TwoWordSignificandsOfEveryLength) {
  std::mt19937_64 rng(seed() + 2);
  for (int bits = 65; bits <= 129; ++bits) {
    for (int i = 0; i < 20; ++i) {
      u128 sig = u128(1) << 127 | ~uint64_t(0);
      int e = -140 + i, s = 37;
      if (bits <= 128) {
        sig = (u128(rng()) << 64 | rng()) >> (128 - bits) | u128(1) << (bits - 1);
        e = std::uniform_int_distribution<int>(-400, 300)(rng) - bits;
        s = i == 0 ? 37 : std::uniform_int_distribution<int>(1, 37)(rng);
      }
      // else 2^127 + 2^64 - 1, at 20 exponents in a row: only zeros after the leading one
      // in the upper word, only ones in the lower; a shift count of 64 would read the
      // lower word and take the value for nearly twice its size
      char got[decimal_max_digits];
      decimal_result r =
          binary_to_decimal(uint64_t(sig >> 64), uint64_t(sig), e, DECIMAL_SIGNIFICANT, s, got);
      exact::digits want = exact::significant(sig, e, s);
      ASSERT_TRUE(r.ok) << bits << " bits, 2^" << e;
      EXPECT_EQ(std::string(got, size_t(s)), want.text) << bits << " bits, 2^" << e << ", " << s;
      EXPECT_EQ(r.exponent, want.exponent) << bits << " bits, 2^" << e << ", " << s;
    }
  }
}

// The exact scaling of two-word significands takes 10^p for 0 <= p <= 54
// and the table path the rest: at every count, the decades where p runs
// from -1 to 1 and from 53 to 56 (both ends of the exact path and the first
// values past them), with their neighbours, the values that carry over to
// the next power of ten (s nines and a 5 at s digits), and exact ties
// (M x 5^p / 2 with M odd, at the largest p whose ties have s digits); by
// the general conversion and by that of "%.35Qe".
TEST(Binary128ToDecimal, ExactScalingEdges) {
  for (const format_case *way : {&binary128, &binary128_36}) {
    const format_case &f = *way;
    std::mt19937_64 rng(seed() + 3);
    for (int s = 1; s <= 37; ++s) {
      if (way == &binary128_36 && s != 36) continue;  // the others go the general way
      // x = floor(log10 m) = s - 1 - p
      for (int p : {-1, 0, 1, 53, 54, 55, 56}) {
        const int x = s - 1 - p;
        const u128 powers[] = {f.nearest(1, x), f.nearest(1, x + 1)};
        for (u128 b : powers)
          for (int d = -2; d <= 2; ++d)
            ASSERT_TRUE(check(f, f.step(b, d), DECIMAL_SIGNIFICANT, s))
                << "10^" << x << " s=" << s;
        // 9.99...95 x 10^x rounds up to 10^(x + 1) at s digits
        u128 nines = 1;
        for (int i = 0; i <= s; ++i) nines *= 10;
        const u128 carry = f.nearest(nines - 5, x - s);
        for (int d = -1; d <= 1; ++d)
          ASSERT_TRUE(check(f, f.step(carry, d), DECIMAL_SIGNIFICANT, s))
              << "carry to 10^" << x + 1 << " s=" << s;
        // a random significand in the decade
        const u128 any = f.nearest((u128(rng()) << 64 | rng()) % (nines / 10) + nines / 100, x - s);
        ASSERT_TRUE(check(f, any, DECIMAL_SIGNIFICANT, s)) << hex(any) << " s=" << s;
      }
      // Ties: V = M x 5^p / 2 with M odd has s digits for M in [2 x 10^(s-1) /
      // 5^p, 2 x 10^s / 5^p), at every p of the exact path: the least such M,
      // whose value lies just above a power of ten (where the decimal exponent
      // estimate falls one short and the digits come from V / 10), and one in
      // the middle; each with the neighbours whose distance to the tie lies
      // below the fraction's 64 bits at small counts.
      for (int p = 0; p <= 54; ++p) {
        exact::natural five(1), a(2), b(2), rest;
        for (int j = 0; j < p; ++j) five.times(5);
        a.times_pow10(s - 1);
        b.times_pow10(s);
        if (five.bits() > 125) continue;
        const u128 lo = exact::divide(a, five, &rest) + 1, hi = exact::divide(b, five, &rest);
        for (u128 m : {lo | 1, (lo + (hi - lo) / 2) | 1}) {
          if (m >= hi || m >> 113 != 0) continue;
          int bits_m = 0;
          for (u128 t = m; t != 0; t >>= 1) ++bits_m;
          const u128 tie = f.pattern(m << (113 - bits_m), -1 - p - (113 - bits_m));
          for (int d = -1; d <= 1; ++d)
            ASSERT_TRUE(check(f, f.step(tie, d), DECIMAL_SIGNIFICANT, s))
                << "tie at p=" << p << " s=" << s;
        }
      }
    }
  }
}

// binary_to_decimal_36 takes any significand of up to 128 bits, wider than
// those of the two formats: values a hair below 1, 10 and 10^-5 that carry
// over to the next power of ten at 36 digits (which no binary128 or x87
// value does), one word lifted, and the ends of the exact scaling, each
// against the exact reference.
TEST(Binary128ToDecimal, ThirtySixDigitsOfWideSignificands) {
  struct row {
    uint64_t high, low;
    int exponent;
  };
  const row rows[] = {
      {~0ull, ~0ull, -128},                                  // 1 - 2^-128: carries to 1
      {0xA000000000000000ull, 0, -124},                      // 10 exactly
      {~0ull, 0xFFFFFFFFFFFFFFF0ull, -124},                  // 16 - 2^-120: up to 16
      {0xA7C5AC471B478423ull, 0x0FCF80DC33721D53ull, -144},  // a hair below 10^-5: carries
      {0, ~0ull, -64},                                       // one word: 1 - 2^-64
      {0, 1, 0},                                             // one word: 1
      {0, 0x8000000000000001ull, -126},                      // one word near 2^-63
      {0x8000000000000000ull, 1, -64 - 63},                  // 2^-63 and a hair: p = 54
      {0x8000000000000000ull, 0, -64 - 64},                  // 2^-64: past the exact scaling
      {~0ull, ~0ull, 119 - 127},                             // below 2^120: p = 0
      {0x8000000000000000ull, 0, 120 - 127},                 // 2^120: past it
  };
  for (const row &r : rows) {
    char out[48];
    std::memset(out, '#', sizeof out);
    const int x = binary_to_decimal_36(r.high, r.low, r.exponent, out);
    const exact::digits want = exact::significant(u128(r.high) << 64 | r.low, r.exponent, 36);
    const std::string got = std::string(1, out[0]) + std::string(out + 2, 35);
    EXPECT_EQ(out[1], '.');
    EXPECT_EQ(out[37], '#') << "written past the digits";
    EXPECT_EQ(got, want.text) << hex(u128(r.high) << 64 | r.low) << " x 2^" << r.exponent;
    EXPECT_EQ(x, want.exponent) << hex(u128(r.high) << 64 | r.low) << " x 2^" << r.exponent;
  }
}

// Values a hair above a tie between two values of s digits with the even one
// below: the 64 bits after the point read exactly one half, and the hair
// lies only in the two lowest words of the exact product (below its bit
// 128), which for V below 2^64 move out of the way of the upper ones.
TEST(Binary128ToDecimal, ExactScalingHairAboveATie) {
  struct row {
    uint64_t high, low;
    int s;
  };
  const row rows[] = {
      {0x3FDC0001834566B7ull, 0xA662667345B454C1ull, 10},  // 2910450226.5 + a hair
      {0x3FED4F02C415F427ull, 0x118E5E2C4F2121FAull, 5},   // 49920.5 + a hair
  };
  for (const row &r : rows) ASSERT_TRUE(check(binary128, u128(r.high) << 64 | r.low, DECIMAL_SIGNIFICANT, r.s));
}

// F layout of the list field: 36 - k digits after the point for 10^(k-1) <=
// m < 10^k, all within the exact path; at each k the powers of ten, their
// neighbours and the values that round up to one more integer digit.
TEST(Binary128ToDecimal, ExactScalingFixedLayout) {
  for (int k = 0; k <= 36; ++k) {
    const int q = 36 - k;
    u128 nines = 1;
    for (int i = 0; i <= 36; ++i) nines *= 10;
    const u128 cases[] = {binary128.nearest(1, k - 1), binary128.nearest(1, k),
                          binary128.nearest(nines - 5, k - 37)};
    for (u128 b : cases)
      for (int d = -2; d <= 2; ++d) {
        const u128 v = binary128.step(b, d);
        const exact::magnitude m = binary128.magnitude(v);
        const int x = exact::decimal_exponent(m.sig, m.e);
        if (x + 1 == k) ASSERT_TRUE(check(binary128, v, DECIMAL_FRACTION, q)) << "k=" << k;
      }
  }
}

// decimal_digits_write at every count: the largest and smallest values of
// n digits, values whose halves of 18 digits sit at their ends (where the
// split by 10^18 takes its correction or not), and random ones.
TEST(DecimalDigitsWrite, EveryCount) {
  std::mt19937_64 rng(seed() + 4);
  const u128 e18 = 1000000000000000000ull;
  for (int n = 1; n <= 37; ++n) {
    u128 limit = 1;
    for (int i = 0; i < n; ++i) limit *= 10;
    std::vector<u128> values = {0, 1, limit - 1, limit / 10, limit / 10 + 1};
    if (n > 18) {
      const u128 high_limit = limit / e18;
      for (u128 high : {u128(0), u128(1), high_limit / 10, high_limit - 1})
        for (u128 low : {u128(0), u128(1), e18 - 1, e18 - 2, e18 / 2})
          if (high * e18 + low < limit) values.push_back(high * e18 + low);
    }
    for (int i = 0; i < 200; ++i) values.push_back((u128(rng()) << 64 | rng()) % limit);
    for (u128 v : values) {
      char got[40];
      std::memset(got, '#', sizeof got);
      decimal_digits_write(uint128(v), n, got);
      std::string want(size_t(n), '0');
      u128 t = v;
      for (int i = n - 1; i >= 0; --i, t /= 10) want[size_t(i)] = char('0' + int(t % 10));
      ASSERT_EQ(std::string(got, size_t(n)), want) << "n=" << n;
    }
  }
}

}  // namespace
