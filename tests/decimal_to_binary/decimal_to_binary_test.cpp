// Decimal to binary against the exact reference of tests/support: which texts
// are numbers, the hard cases of every kind (midpoints between neighbours and
// values a digit above and below them, the edges of the range, long and
// extreme texts) and random texts and midpoints.
//
// QUADLIST_D2B_COUNT (default 1000) sets the random texts and midpoints per
// kind, QUADLIST_D2B_SEED the seed, QUADLIST_D2B_THREADS the threads that
// share them; `make decimal-to-binary-long` runs a million of each.
#include "convert/decimal_to_binary.h"
#include "tests/support/decimal_reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using u128 = unsigned __int128;
constexpr int kinds[] = {4, 8, 10, 16};

reference::bits convert(const std::string &t, int kind, bool *ok = nullptr) {
  binary_bits b{0xDEAD, 0xBEEF};
  const bool good = decimal_to_binary(t.data(), t.size(), kind, &b);
  if (ok) *ok = good;
  return {b.low, b.high};
}

std::string hex(reference::bits b) {
  char s[40];
  std::snprintf(s, sizeof s, "%016llx%016llx", static_cast<unsigned long long>(b.high),
                static_cast<unsigned long long>(b.low));
  return s;
}

int env(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

TEST(DecimalToBinary, WhichTextsAreNumbers) {
  const std::vector<std::string> good = {
      "0", "-0", "+0", "1", "01", "1.", ".5", "-.5", "1.5", "1e5", "1E5", "1e+5", "1e-5",
      "1.e3", ".5e-3", "000.000", "0e999999999999999999999", "12345678901234567890123456789012345678901234567890"};
  const std::vector<std::string> bad = {
      "", "+", "-", ".", "+.", "e5", ".e5", "1e", "1e+", "1e-", "1.2.3", "1e5.0", " 1", "1 ",
      "1x", "0x10", "1,5", "--1", "+-1", "inf", "nan", "1d5", std::string("1\0", 2), "١"};
  for (int kind : kinds) {
    for (const auto &t : good) {
      SCOPED_TRACE(t);
      bool ok;
      const auto got = convert(t, kind, &ok);
      reference::bits want;
      ASSERT_TRUE(ok);
      ASSERT_TRUE(reference::decimal_to_binary(t, kind, &want));
      EXPECT_EQ(hex(got), hex(want)) << "kind " << kind;
    }
    for (const auto &t : bad) {
      bool ok;
      const auto got = convert(t, kind, &ok);
      EXPECT_FALSE(ok) << t;
      EXPECT_EQ(got.low, 0xDEADu) << "output touched for " << t;
    }
  }
  binary_bits b;
  EXPECT_FALSE(decimal_to_binary("1", 1, 2, &b)) << "unknown kind";
}

// The value a and its successor, the exact midpoint between them, and texts
// at, just above and just below it in several spellings, the latter two of
// `length` significant digits (or one more than the midpoint has).  At the
// midpoint the one with the even significand wins.
void check_midpoint(int kind, reference::bits a, std::mt19937_64 &rng, size_t length = 45) {
  const reference::value v = reference::decode(kind, a);
  const reference::bits next = reference::encode(kind, {v.negative, v.m + 1, v.e});
  const reference::decimal mid = reference::exact_decimal(2 * v.m + 1, v.e - 1);
  // One more digit than the kind could ever tell apart from the midpoint.
  reference::decimal above = mid;
  const size_t pad = mid.digits.size() < length ? length - 1 - mid.digits.size() : 0;
  above.digits += std::string(pad, '0');
  above.exponent -= static_cast<int64_t>(pad);
  reference::decimal below = above;
  above.digits += "1";
  --above.exponent;
  below.digits += "9";
  --below.exponent;
  for (size_t k = below.digits.size() - 1; k-- > 0;) {  // minus one in the last place
    if (below.digits[k] != '0') {
      --below.digits[k];
      break;
    }
    below.digits[k] = '9';
  }
  const struct {
    const reference::decimal &d;
    reference::bits want;
    const char *where;
  } cases[] = {{mid, (v.m & 1) ? next : a, "at"}, {above, next, "above"}, {below, a, "below"}};
  for (const auto &c : cases) {
    const size_t n = c.d.digits.size();
    for (size_t point : {size_t(0), size_t(1), n, static_cast<size_t>(rng() % (n + 1))}) {
      std::string t = reference::text(c.d, point, v.negative);
      if (rng() & 1) {  // leading zeros and a zero tail change nothing
        const size_t at = v.negative ? 1 : 0;
        t.insert(at, "000");
        const size_t e = t.find('e');
        t.insert(e, point < n ? "000" : ".000");
      }
      const auto got = convert(t, kind);
      ASSERT_EQ(hex(got), hex(c.want)) << "kind " << kind << ", " << c.where << " the midpoint of "
                                       << hex(a) << ": " << t.substr(0, 200);
    }
  }
}

// A random finite value of the kind over its whole range.
reference::bits random_value(int kind, std::mt19937_64 &rng) {
  const int p = reference::precision(kind);
  const int max_biased = kind == 4 ? 255 : kind == 8 ? 2047 : 32767;
  const int biased = static_cast<int>(rng() % max_biased);
  u128 m = (u128(rng()) << 64 | rng()) & ((u128(1) << (p - 1)) - 1);
  if (biased) m |= u128(1) << (p - 1);
  const int emax = max_biased >> 1;
  return reference::encode(kind, {static_cast<bool>(rng() & 1), m, std::max(biased, 1) - emax - (p - 1)});
}

TEST(DecimalToBinary, MidpointsAtTheEdges) {
  std::mt19937_64 rng(7);
  for (int kind : kinds) {
    const int p = reference::precision(kind);
    const int emax = kind == 4 ? 127 : kind == 8 ? 1023 : 16383;
    const int emin_unit = 1 - emax - (p - 1);
    const u128 top = u128(1) << (p - 1);
    const std::vector<reference::value> anchors = {
        {false, 0, emin_unit},                // 0 and the smallest subnormal
        {false, 1, emin_unit},                // the two smallest subnormals
        {true, 2, emin_unit},
        {false, top - 1, emin_unit},          // largest subnormal to smallest normal
        {false, top, emin_unit},
        {false, 2 * top - 1, 0},              // below and at a power of two
        {false, top, -(p - 1)},               // 1 and its successor
        {false, 2 * top - 1, -p},             // the predecessor of 1
        {false, 2 * top - 2, emax - (p - 1)}, // ties to even at the largest finite
        {true, 2 * top - 1, emax - (p - 1)},  // largest finite to infinity
    };
    for (const auto &v : anchors) check_midpoint(kind, reference::encode(kind, v), rng);
    // Powers of ten and their neighbours.
    for (const char *t : {"1e1", "1e10", "1e22", "1e23", "1e-10", "1e-30", "1e30", "1e300",
                          "1e-300", "1e4000", "1e-4000", "1e-4940"}) {
      reference::bits b;
      ASSERT_TRUE(reference::decimal_to_binary(t, kind, &b));
      if ((b.high & 0x7FFF) == 0x7FFF && kind == 10) continue;
      const reference::value v = reference::decode(kind, b);
      if (v.m == 0 || v.m >> p || (v.e > emax - (p - 1))) continue;
      check_midpoint(kind, b, rng);
      if (v.m > 1) check_midpoint(kind, reference::encode(kind, {false, v.m - 1, v.e}), rng);
    }
  }
}

// Texts of 100,000 significant digits, read in the same bounded memory as
// short ones: the digits past those that can decide a rounding only say
// whether the value lies above a midpoint, and a difference in the very last
// one must still be seen.
TEST(DecimalToBinary, HundredThousandDigitsAroundMidpoints) {
  std::mt19937_64 rng(11);
  for (int kind : kinds) {
    const int p = reference::precision(kind);
    const int emax = kind == 4 ? 127 : kind == 8 ? 1023 : 16383;
    const u128 top = u128(1) << (p - 1);
    const std::vector<reference::value> anchors = {
        {false, 1, 1 - emax - (p - 1)},        // the smallest subnormals: the longest midpoint
        {false, top, -(p - 1)},                // 1 and its successor
        {true, 2 * top - 2, emax - (p - 1)},   // below the largest finite
    };
    for (const auto &v : anchors) check_midpoint(kind, reference::encode(kind, v), rng, 100000);
    for (int i = 0; i < 2; ++i) check_midpoint(kind, random_value(kind, rng), rng, 100000);
  }
}

TEST(DecimalToBinary, ExtremeTexts) {
  const std::string zeros(40000, '0');
  const std::string mid32 = "1.000000059604644775390625";  // 1 + 2^-24
  const std::vector<std::pair<std::string, std::vector<int>>> texts = {
      {"1e-999999999", {}},
      {"1e+999999999", {}},
      {"-1e999999999999999999999999999", {}},
      {"1e-999999999999999999999999999", {}},
      {"0.0000000000000000000000000000000000000000000001e-4900", {}},
      {"1" + zeros + "e-40000", {}},         // 1 spelt out with a long zero tail
      {"0." + zeros + "1e40001", {}},        // and with leading zeros
      {mid32 + zeros, {4}},                  // a tie with a long zero tail
      {mid32 + zeros + "1", {4}},            // decided by the last digit
      {"9" + std::string(5000, '9') + "e-5001", {}},  // just below 1: rounds to 1
      {"17976931348623158079372897140530341507993413271003782693617377898044496829276475094664"
       "7369012702306318394541125898587883024232125839734211396152063963302458424897402658359"
       "1627813718549082233102221040183640233227025920e0", {8}},  // largest binary64 + half ulp
  };
  for (const auto &[t, only] : texts) {
    for (int kind : kinds) {
      if (!only.empty() && std::find(only.begin(), only.end(), kind) == only.end()) continue;
      reference::bits want;
      ASSERT_TRUE(reference::decimal_to_binary(t, kind, &want));
      EXPECT_EQ(hex(convert(t, kind)), hex(want)) << "kind " << kind << ": " << t.substr(0, 60);
    }
  }
  // Results named outright, so that the reference is held to them too.
  EXPECT_EQ(hex(convert(mid32 + zeros, 4)), hex({0x3F800000, 0}));
  EXPECT_EQ(hex(convert(mid32 + zeros + "1", 4)), hex({0x3F800001, 0}));
  EXPECT_EQ(hex(convert("1e999999999", 16)), hex({0, 0x7FFF000000000000}));
  EXPECT_EQ(hex(convert("-1e-999999999", 10)), hex({0, 0x8000}));
  EXPECT_EQ(hex(convert("0.1", 10)), hex({0xCCCCCCCCCCCCCCCD, 0x3FFB}));
}

// Texts of at most 19 significant digits, which binary32 and binary64 decide
// from one 64-bit product where it can: midpoints cut to n digits and one
// unit in the last of them either side (within 10^-n of the midpoint, so
// that the product's interval often holds it and must hand the text on),
// the midpoints that have at most 19 digits themselves (exact ties), and
// the smallest and largest values of each kind, where the step gives up or
// the result overflows.
TEST(DecimalToBinary, ShortTextsAroundMidpoints) {
  std::mt19937_64 rng(13);
  auto check = [&](const std::string &t, int kind) {
    reference::bits want;
    ASSERT_TRUE(reference::decimal_to_binary(t, kind, &want)) << t;
    ASSERT_EQ(hex(convert(t, kind)), hex(want)) << "kind " << kind << ": " << t;
  };
  for (int kind : kinds) {
    const int p = reference::precision(kind);
    for (int i = 0; i < 100; ++i) {
      const reference::bits a = i == 0 ? convert("1", kind) : random_value(kind, rng);
      const reference::value v = reference::decode(kind, a);
      const reference::decimal mid = reference::exact_decimal(2 * v.m + 1, v.e - 1);
      const size_t len = mid.digits.size();
      for (size_t n = 1; n <= 19 && n <= len; ++n) {
        const uint64_t lead = std::stoull(mid.digits.substr(0, n));
        const std::string e = "e" + std::to_string(mid.exponent + int64_t(len - n));
        for (uint64_t d : {lead - 1, lead, lead + 1})
          if (d != 0) check((v.negative ? "-" : "") + std::to_string(d) + e, kind);
      }
    }
    // Exact ties of normal values with few digits: (2m + 1) x 2^(e - 1).
    for (int i = 0; i < 200; ++i) {
      const u128 m = (u128(1) << (p - 1)) | (u128(rng()) << 64 | rng()) & ((u128(1) << (p - 1)) - 1);
      const int f = static_cast<int>(rng() % 61) - 20;
      const reference::decimal mid = reference::exact_decimal(2 * m + 1, f);
      if (mid.digits.size() <= 19) check(reference::text(mid, 1, false), kind);
    }
  }
  for (const char *t : {"1e-45", "1.4e-45", "7e-46", "1.1754942e-38", "1.17549435e-38",
                        "3.4028235e38", "3.4028236e38", "5e-324", "2.4703282292062328e-324",
                        "2.2250738585072011e-308", "2.2250738585072014e-308",
                        "1.7976931348623157e308", "1.7976931348623159e308", "9007199254740993",
                        "9007199254740995", "9999999999999999999e-19", "1e23", "8.98846567431158e307"})
    for (int kind : kinds) check(t, kind);
}

// Scientific notation with 32 to 39 digits, as binary128 values are written,
// with either sign, exponents near 1, at binary128's range ends and over the
// range, and endings that make the whole text no number; next to midpoints,
// cut off to those lengths and one up in the last place.
TEST(DecimalToBinary, ScientificOf32To39DigitsIntoBinary128) {
  std::mt19937_64 rng(3339);
  const int exponents[] = {0, 5, -5, 36, -36, 4930, 4931, 4932, -4930, -4931, -4932, -4950};
  const char *const signs[] = {"", "+", "-"};
  const char *const endings[] = {"", "x", "e", "e+", ".", "e5.", " "};
  for (int n = 32; n <= 39; ++n)
    for (const int x : exponents)
      for (const char *ending : endings) {
        std::string d(1, char('1' + rng() % 9));
        for (int k = 1; k < n; ++k) d += char('0' + rng() % 10);
        const std::string t = signs[rng() % 3] + d.substr(0, 1) + "." + d.substr(1) + "e" +
                              std::to_string(x) + ending;
        bool ok = false, number = false;
        const auto got = convert(t, 16, &ok);
        reference::bits want;
        number = reference::decimal_to_binary(t, 16, &want);
        ASSERT_EQ(ok, number) << t;
        if (ok) EXPECT_EQ(hex(got), hex(want)) << t;
      }
  for (int i = 0; i < 2000; ++i) {
    const reference::value v = reference::decode(16, random_value(16, rng));
    const reference::decimal mid = reference::exact_decimal(2 * v.m + 1, v.e - 1);
    const size_t n = 33 + rng() % 6;
    if (mid.digits.size() <= n) continue;
    reference::decimal cut{mid.digits.substr(0, n), mid.exponent + int64_t(mid.digits.size() - n)};
    reference::decimal up = cut;
    for (size_t k = n; k-- > 0 && (up.digits[k] = up.digits[k] == '9' ? '0' : char(up.digits[k] + 1)) == '0';) {
    }
    for (const reference::decimal &d : {cut, up}) {
      if (d.digits[0] == '0') continue;
      const std::string t = reference::text(d, 1, v.negative);
      reference::bits want;
      ASSERT_TRUE(reference::decimal_to_binary(t, 16, &want)) << t;
      EXPECT_EQ(hex(convert(t, 16)), hex(want)) << t;
    }
  }
}

// Random texts (1 to 60 digits, the point anywhere, exponents near 1 or over
// the whole range) and random midpoints, shared by the threads.
TEST(DecimalToBinary, RandomTextsAndMidpoints) {
  const int count = env("QUADLIST_D2B_COUNT", 1000);
  const uint64_t seed = static_cast<uint64_t>(env("QUADLIST_D2B_SEED", 1));
  const int threads = std::max(1, env("QUADLIST_D2B_THREADS", 1));
  std::atomic<long> failures{0};
  auto work = [&](int part) {
    std::mt19937_64 rng(seed * 1000 + static_cast<uint64_t>(part));
    for (int it = part; it < count; it += threads) {
      for (int kind : kinds) {
        std::string t = (rng() & 1) ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 60);
        std::string d;
        for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + rng() % 10);
        if (rng() % 4) d.insert(rng() % (d.size() + 1), ".");
        const int range = (rng() & 1) ? 40 : 5100;
        t += d + "e" + std::to_string(static_cast<int>(rng() % (2 * range + 1)) - range);
        reference::bits want;
        reference::decimal_to_binary(t, kind, &want);
        const auto got = convert(t, kind);
        if (!(got == want) && failures++ < 10)
          ADD_FAILURE() << "kind " << kind << ": " << t << " gave " << hex(got) << ", not "
                        << hex(want);
        check_midpoint(kind, random_value(kind, rng), rng);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) pool.emplace_back(work, k);
  for (auto &th : pool) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
