// The exact digit conversion against the C libraries' own conversions
// (quadmath_snprintf for binary128, snprintf for long double, double and
// float): random bit patterns inside and around the range the
// conversion covers, exact ties at the rounding position, and the
// neighbours of powers of ten and of the values that carry into them.
//
// QUADLIST_DECIMAL128_COUNT sets the number of random values per population
// (default 40000), QUADLIST_DECIMAL128_SEED the seed (default fixed).
#include "io/decimal128.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

long env_number(const char *name, long fallback) {
  const char *v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

const long count = env_number("QUADLIST_DECIMAL128_COUNT", 40000);
const unsigned long seed = static_cast<unsigned long>(env_number("QUADLIST_DECIMAL128_SEED", 20261220));

// ---- values -------------------------------------------------------------

struct q_bits {
  uint64_t high, low;  // the binary128 pattern, sign bit clear
};

__float128 to_float128(q_bits b) {
  uint64_t w[2] = {b.low, b.high};
  __float128 v;
  std::memcpy(&v, w, sizeof v);
  return v;
}

q_bits to_bits(__float128 v) {
  uint64_t w[2];
  std::memcpy(w, &v, sizeof v);
  return {w[1], w[0]};
}

q_bits compose(int biased, uint64_t frac_high, uint64_t frac_low) {
  return {uint64_t(biased) << 48 | (frac_high & 0xFFFFFFFFFFFFull), frac_low};
}

binary_value magnitude(q_bits b) { return binary128_magnitude(b.high, b.low); }

std::string text(q_bits b) {
  char s[40];
  std::snprintf(s, sizeof s, "%016llX%016llX", (unsigned long long)b.high,
                (unsigned long long)b.low);
  return s;
}

// ---- the references -----------------------------------------------------

// The digits of "%.*f" output: integer digits without a lone leading zero,
// then the fraction digits; *integer_digits counts the former.
std::string fixed_reference(const char *out, int *integer_digits) {
  std::string all;
  const char *p = out;
  if (p[0] == '0' && (p[1] == '.' || p[1] == '\0')) ++p;
  const char *point = std::strchr(p, '.');
  *integer_digits = point != nullptr ? int(point - p) : int(std::strlen(p));
  for (; *p != '\0'; ++p)
    if (*p != '.') all += *p;
  return all;
}

// The digits and exponent of "%.*e" output.
std::string exponential_reference(const char *out, int *exponent) {
  std::string all;
  const char *e = std::strchr(out, 'e');
  for (const char *p = out; p < e; ++p)
    if (*p != '.') all += *p;
  *exponent = std::atoi(e + 1);
  return all;
}

struct outcome {
  long accepted = 0, refused = 0;
};

// Whether a conversion must not refuse: the range the list editing of kinds
// 10 and 16 needs, with room to spare.
bool must_accept(binary_value m) {
  int64_t log2m = int64_t(m.exponent) + (m.high != 0 ? 127 - __builtin_clzll(m.high)
                                                     : 63 - __builtin_clzll(m.low));
  return m.high == 0 && m.low == 0 ? true : log2m >= -265 && log2m <= 498;
}

void check_fixed_q(q_bits b, int q, outcome *o) {
  __float128 v = to_float128(b);
  char out[6000];
  int n = quadmath_snprintf(out, sizeof out, "%.*Qf", q, v);
  ASSERT_TRUE(n > 0 && size_t(n) < sizeof out);
  int want_int;
  std::string want = fixed_reference(out, &want_int);
  char got[decimal128_max_digits];
  int got_int = decimal128_fixed(magnitude(b), q, got);
  if (got_int < 0) {
    // Too many digits for the buffer is a refusal anywhere.
    if (want_int + q <= decimal128_max_digits) {
      ++o->refused;
      ASSERT_FALSE(must_accept(magnitude(b))) << "refused " << text(b) << " q=" << q;
    }
    return;
  }
  ++o->accepted;
  ASSERT_EQ(got_int, want_int) << text(b) << " q=" << q;
  ASSERT_EQ(std::string(got, size_t(got_int + q)), want) << text(b) << " q=" << q;
}

void check_exponential_s(q_bits b, int s, outcome *o) {
  __float128 v = to_float128(b);
  char out[128];
  quadmath_snprintf(out, sizeof out, "%.*Qe", s - 1, v);
  int want_x;
  std::string want = exponential_reference(out, &want_x);
  char got[decimal128_max_digits];
  int got_x;
  if (!decimal128_exponential(magnitude(b), s, got, &got_x)) {
    ++o->refused;
    ASSERT_FALSE(must_accept(magnitude(b))) << "refused " << text(b) << " s=" << s;
    return;
  }
  ++o->accepted;
  ASSERT_EQ(std::string(got, size_t(s)), want) << text(b) << " s=" << s;
  ASSERT_EQ(got_x, want_x) << text(b) << " s=" << s;
}

// The conversions list editing asks for: 36 and 37 significant digits, and
// in F layout q = 36 - (integer digits) for values from 0.1 to 10^36.
void check_list_conversions(q_bits b, outcome *o) {
  check_exponential_s(b, 36, o);
  check_exponential_s(b, 37, o);
  __float128 v = to_float128(b);
  if (v >= 0.1Q && v < 1e36Q) {
    int k = 0;
    for (__float128 p = 1; v >= p; p *= 10) ++k;
    check_fixed_q(b, 36 - k, o);
  }
}

class Decimal128 : public ::testing::Test {
 protected:
  std::mt19937_64 rng{seed};
  q_bits random_in(int biased_low, int biased_high) {
    int biased = std::uniform_int_distribution<int>(biased_low, biased_high)(rng);
    return compose(biased, rng(), rng());
  }
  void SetUp() override { RecordProperty("seed", std::to_string(seed)); }
};

// ---- binary128 ----------------------------------------------------------

TEST_F(Decimal128, RandomPatternsAcrossAndBeyondTheExactRange) {
  // Binary exponents from -300 to 540: the exact range (-265 to 498) and
  // beyond it, where a conversion may refuse but must never be wrong.
  outcome o;
  for (long i = 0; i < count; ++i) {
    check_list_conversions(random_in(16383 - 300, 16383 + 540), &o);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(o.accepted, 2 * count);
  EXPECT_GT(o.refused, 0);
}

TEST_F(Decimal128, RandomPatternsInFixedLayoutRange) {
  // 0.1 to 10^36, where list editing uses F layout; also other precisions.
  outcome o;
  for (long i = 0; i < count; ++i) {
    q_bits b = random_in(16383 - 4, 16383 + 119);
    check_list_conversions(b, &o);
    check_fixed_q(b, std::uniform_int_distribution<int>(0, 40)(rng), &o);
    check_exponential_s(b, std::uniform_int_distribution<int>(1, 40)(rng), &o);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(o.refused, 0);
}

TEST_F(Decimal128, SubnormalsAndExtremes) {
  // Far outside the exact range: refusals, and the whole exponent range
  // including zero and the largest finite values.
  outcome o;
  const q_bits edges[] = {
      {0, 0}, {0, 1}, {0xFFFFFFFFFFFFull, ~0ull}, compose(1, 0, 0), compose(0x7FFE, ~0ull, ~0ull)};
  for (q_bits b : edges) check_list_conversions(b, &o);
  for (long i = 0; i < count / 8; ++i) {
    check_list_conversions(random_in(0, 0x7FFE), &o);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(o.refused, 0);
}

TEST_F(Decimal128, ExactTiesRoundToEven) {
  // m = M x 2^(-1-p) with M odd lies exactly halfway between two integers
  // once multiplied by 10^p: a tie for p fraction digits, and for as many
  // significant digits as the integer part then has.
  outcome o;
  for (long i = 0; i < count; ++i) {
    int p = std::uniform_int_distribution<int>(1, 38)(rng);
    int bits = std::uniform_int_distribution<int>(2, 113)(rng);
    uint64_t high = bits > 64 ? rng() >> (128 - bits) : 0;
    uint64_t low = bits >= 64 ? rng() : rng() >> (64 - bits);
    low |= 1;
    __float128 v = ldexpq((__float128)high * 0x1p64Q + (__float128)low, -1 - p);
    q_bits b = to_bits(v);
    ASSERT_EQ(magnitude(b).exponent + 112 - (high != 0 ? 63 - __builtin_clzll(high) + 64
                                                        : 63 - __builtin_clzll(low)),
              -1 - p);  // the value is exact
    check_fixed_q(b, p, &o);
    // Significant digits of the integer part of m x 10^p (near a power of
    // ten the estimate may be one off, which only moves the tie elsewhere).
    int s = 0;
    for (__float128 t = floorq(v * powq(10, p)); t >= 1; t = floorq(t / 10)) ++s;
    if (s >= 1 && s <= decimal128_max_digits) check_exponential_s(b, s, &o);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(o.refused, 0);
}

TEST_F(Decimal128, NeighboursOfPowersOfTenAndOfCarries) {
  // 10^k and the values that round up to it at 21, 22, 36 or 37 digits:
  // their neighbours a few units in the last place either way.
  outcome o;
  char dec[64];
  for (int k = -90; k <= 155; ++k) {
    const char *forms[] = {"1e%d", "9.99999999999999999995e%d", "9.999999999999999999995e%d",
                           "9.99999999999999999999999999999999999995e%d",
                           "9.999999999999999999999999999999999999995e%d"};
    for (const char *form : forms) {
      std::snprintf(dec, sizeof dec, form, k);
      q_bits centre = to_bits(strtoflt128(dec, nullptr));
      for (int d = -3; d <= 3; ++d) {
        q_bits b = centre;
        uint64_t low = b.low + uint64_t(int64_t(d));
        b.high += d < 0 && low > b.low ? ~0ull : d > 0 && low < b.low ? 1 : 0;
        b.low = low;
        check_list_conversions(b, &o);
        for (int s : {21, 22, 35}) check_exponential_s(b, s, &o);
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(o.accepted, 0);
}

TEST_F(Decimal128, ListExamples) {
  // Worked values: one third, one tenth, 10^36 and its predecessor.
  struct row {
    q_bits bits;
    int q_or_s;  // > 0: significant digits; <= 0: -q fraction digits
    const char *digits;
    int exponent_or_integer_digits;
  };
  const row rows[] = {
      {{0x3FFD555555555555ull, 0x5555555555555555ull}, -36,
       "333333333333333333333333333333333317", 0},
      {{0x3FFB999999999999ull, 0x999999999999999Aull}, 36,
       "100000000000000000000000000000000005", -1},
      {{0x3FFB999999999999ull, 0xA000000000000000ull}, -36,
       "100000000000000005551115123125782702", 0},
      {{0x3FFF000000000000ull, 0}, -35, "100000000000000000000000000000000000", 1},
  };
  for (const row &r : rows) {
    char got[decimal128_max_digits];
    int n = r.q_or_s > 0 ? r.q_or_s : -r.q_or_s;
    if (r.q_or_s > 0) {
      int x;
      ASSERT_TRUE(decimal128_exponential(magnitude(r.bits), n, got, &x));
      EXPECT_EQ(x, r.exponent_or_integer_digits);
      EXPECT_EQ(std::string(got, size_t(n)), r.digits);
    } else {
      int k = decimal128_fixed(magnitude(r.bits), n, got);
      EXPECT_EQ(k, r.exponent_or_integer_digits);
      ASSERT_GE(k, 0);
      EXPECT_EQ(std::string(got, size_t(k + n)), r.digits);
    }
  }
}

// ---- x87 extended -------------------------------------------------------

TEST_F(Decimal128, ExtendedAgainstTheCLibrary) {
  // Random normal x87 values, binary exponents -300 to 300, at the digit
  // counts of list editing (21 and 22 significant; F layout 21 - k).
  long checked = 0;
  for (long i = 0; i < count; ++i) {
    uint64_t significand = rng() | 1ull << 63;
    int biased = 16383 + std::uniform_int_distribution<int>(-300, 300)(rng);
    if (i % 4 == 0) significand &= ~0ull << std::uniform_int_distribution<int>(0, 63)(rng);
    long double v;
    unsigned char bytes[sizeof v] = {};
    std::memcpy(bytes, &significand, 8);
    uint16_t se = uint16_t(biased);
    std::memcpy(bytes + 8, &se, 2);
    std::memcpy(&v, bytes, sizeof v);
    binary_value m = extended_magnitude(significand, biased);
    char out[128], got[decimal128_max_digits];
    for (int s : {21, 22}) {
      std::snprintf(out, sizeof out, "%.*Le", s - 1, v);
      int want_x, got_x;
      std::string want = exponential_reference(out, &want_x);
      ASSERT_TRUE(decimal128_exponential(m, s, got, &got_x)) << out;
      ASSERT_EQ(std::string(got, size_t(s)), want) << out;
      ASSERT_EQ(got_x, want_x) << out;
    }
    if (v >= 0.1L && v < 1e21L) {
      int k = 0;
      for (long double p = 1; v >= p; p *= 10) ++k;
      std::snprintf(out, sizeof out, "%.*Lf", 21 - k, v);
      int want_int;
      std::string want = fixed_reference(out, &want_int);
      int got_int = decimal128_fixed(m, 21 - k, got);
      ASSERT_EQ(got_int, want_int) << out;
      ASSERT_EQ(std::string(got, size_t(got_int + 21 - k)), want) << out;
    }
    ++checked;
  }
  EXPECT_EQ(checked, count);
}

// ---- binary64 and binary32 ---------------------------------------------

// The digits of a binary64 value (or a widened binary32 one) against
// snprintf, at the digit counts of list editing: 9 or 10 significant for
// binary32, 17 or 18 for binary64; F layout d - k from 0.1 to 10^d.
void check_binary64(double v, int d, outcome *o) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  binary_value m = binary64_magnitude(bits);
  char out[1100], got[decimal128_max_digits];
  for (int s : {d, d + 1}) {
    std::snprintf(out, sizeof out, "%.*e", s - 1, v);
    int want_x, got_x;
    std::string want = exponential_reference(out, &want_x);
    if (!decimal128_exponential(m, s, got, &got_x)) {
      ++o->refused;
      ASSERT_FALSE(must_accept(m)) << "refused " << out;
      continue;
    }
    ++o->accepted;
    ASSERT_EQ(std::string(got, size_t(s)), want) << out;
    ASSERT_EQ(got_x, want_x) << out;
  }
  if (v >= 0.1 && v < std::pow(10.0, d)) {
    int k = 0;
    for (double p = 1; v >= p; p *= 10) ++k;
    std::snprintf(out, sizeof out, "%.*f", d - k, v);
    int want_int;
    std::string want = fixed_reference(out, &want_int);
    int got_int = decimal128_fixed(m, d - k, got);
    ASSERT_EQ(got_int, want_int) << out;
    ASSERT_EQ(std::string(got, size_t(got_int + d - k)), want) << out;
  }
}

TEST_F(Decimal128, Binary64AndBinary32AgainstTheCLibrary) {
  // Random patterns over the whole exponent range (subnormals included),
  // and as many from 2^-60 to 2^60, where list editing's values mostly lie.
  outcome o;
  for (long i = 0; i < count; ++i) {
    uint64_t bits = rng() & ~(1ull << 63);
    if (i % 2 == 1)
      bits = (bits & 0xFFFFFFFFFFFFFull) |
             uint64_t(1023 + std::uniform_int_distribution<int>(-60, 60)(rng)) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) check_binary64(v, 17, &o);
    uint32_t bits32 = uint32_t(rng()) & 0x7FFFFFFFu;
    float f;
    std::memcpy(&f, &bits32, sizeof f);
    if (std::isfinite(f)) check_binary64(f, 9, &o);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(o.accepted, 2 * count);
  EXPECT_GT(o.refused, 0);
}

TEST(Decimal128Bounds, RefusesWhatItCannotHold) {
  char got[decimal128_max_digits];
  int x;
  binary_value one{0, 1, 0};
  binary_value big{0, 1, 200};  // 2^200: 61 integer digits
  EXPECT_EQ(decimal128_fixed(one, -1, got), -1);
  EXPECT_EQ(decimal128_fixed(one, decimal128_max_digits + 1, got), -1);
  EXPECT_EQ(decimal128_fixed(big, 0, got), -1);
  EXPECT_EQ(decimal128_fixed(one, decimal128_max_digits - 1, got), 1);
  EXPECT_FALSE(decimal128_exponential(one, 0, got, &x));
  EXPECT_FALSE(decimal128_exponential(one, decimal128_max_digits + 1, got, &x));
  EXPECT_FALSE(decimal128_exponential(binary_value{0, 1, -16494}, 36, got, &x));
  EXPECT_FALSE(decimal128_exponential(binary_value{1ull << 48, 0, 16271}, 36, got, &x));
}

}  // namespace
