// quadlist::to_chars and quadlist_to_chars against independent references:
// libstdc++'s std::to_chars for float, double and long double (every
// layout, random values of every magnitude, precisions from 0 to beyond the
// exact digits), libquadmath's quadmath_snprintf for binary128 at a
// precision and in hex, and for binary128's shortest digits the exact
// expansion and the exact decimal reader of tests/support.

#include <quadlist/quadlist.hpp>

#include "decimal_reference.h"
#include "shortest_check.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::chars_format layouts[] = {std::chars_format::scientific, std::chars_format::fixed,
                                         std::chars_format::general, std::chars_format::hex};

// The text of one call (or "error N"), into a buffer large enough for any.
template <class F>
std::string call(F f) {
  static std::vector<char> buffer(80000);
  std::to_chars_result r = f(buffer.data(), buffer.data() + buffer.size());
  if (r.ec != std::errc()) return "error " + std::to_string(int(r.ec));
  return std::string(buffer.data(), r.ptr);
}

// Compares quadlist::to_chars with std::to_chars for v in the shortest
// forms and at each precision; returns the number of differences, the first
// few reported.
template <class T>
int compare_with_std(T v, const std::vector<int> &precisions, int *reported) {
  int differences = 0;
  auto check = [&](const char *what, int layout, int precision, const std::string &expected,
                   const std::string &got) {
    if (expected == got) return;
    ++differences;
    if ((*reported)++ < 10)
      ADD_FAILURE() << what << " layout " << layout << " precision " << precision << "\n  std:      "
                    << expected.substr(0, 300) << "\n  quadlist: " << got.substr(0, 300);
  };
  check("shortest", 0, -1, call([&](char *a, char *b) { return std::to_chars(a, b, v); }),
        call([&](char *a, char *b) { return quadlist::to_chars(a, b, v); }));
  for (std::chars_format f : layouts) {
    check("shortest", int(f), -1, call([&](char *a, char *b) { return std::to_chars(a, b, v, f); }),
          call([&](char *a, char *b) { return quadlist::to_chars(a, b, v, f); }));
    for (int p : precisions)
      check("precision", int(f), p,
            call([&](char *a, char *b) { return std::to_chars(a, b, v, f, p); }),
            call([&](char *a, char *b) { return quadlist::to_chars(a, b, v, f, p); }));
  }
  return differences;
}

template <class T>
T from_pattern(std::mt19937_64 &rng) {
  unsigned char bytes[sizeof(T)] = {};
  uint64_t words[2] = {rng(), rng()};
  std::memcpy(bytes, words, sizeof(T) < 16 ? sizeof(T) : 16);
  if constexpr (std::numeric_limits<T>::digits == 64) {
    bytes[7] |= 0x80;  // the x87 integer bit: values the processor takes
    std::memset(bytes + 10, 0, sizeof(T) - 10);
  }
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// Random bit patterns (every magnitude, subnormals among them), values
// near powers of ten and short decimals; precisions 0 to past the exact
// digit count of the kind.
template <class T>
void random_values_against_std(int count, int max_precision) {
  std::mt19937_64 rng(20261221);
  int reported = 0, differences = 0;
  for (int i = 0; i < count; ++i) {
    T v;
    switch (i % 4) {
      case 0:
      case 1: v = from_pattern<T>(rng); break;
      case 2: v = T(std::pow(10.0L, (long double)(int(rng() % 80) - 40)) * (1 + int(rng() % 1000)) / 1000); break;
      default: v = T(int64_t(rng() % 2000001) - 1000000) / T(1 << (rng() % 24)); break;
    }
    std::vector<int> precisions = {0, 1, 2, 6, int(rng() % 40), int(rng() % max_precision)};
    differences += compare_with_std(v, precisions, &reported);
  }
  EXPECT_EQ(differences, 0);
}

TEST(StdToChars, FloatRandomValuesEveryLayout) { random_values_against_std<float>(30000, 160); }
TEST(StdToChars, DoubleRandomValuesEveryLayout) { random_values_against_std<double>(30000, 1100); }
TEST(StdToChars, LongDoubleRandomValuesEveryLayout) {
  random_values_against_std<long double>(4000, 1100);
}

// Values whose layout or digits sit on an edge: zeros, infinities, NaNs,
// the extremes of each binade kind, powers of two (whose lower neighbour
// is closer), ties at a digit, carries into a new leading digit, and the
// switch points between fixed and scientific.
template <class T>
std::vector<T> edge_values() {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {T(0), -T(0), L::infinity(), -L::infinity(), L::quiet_NaN(),
                      -L::quiet_NaN(), L::denorm_min(), L::min(), L::min() - L::denorm_min(),
                      L::max(), -L::max(), T(1), T(0.1), T(0.5), T(2.5), T(9.5), T(0.125),
                      T(99999.5), T(999999.5), T(1e-4), T(9.9999e-5), T(1e5), T(1e6), T(123456),
                      T(1234567), T(0.00015), T(1e22), T(1e21), T(3) / T(7)};
  int step = (L::max_exponent - L::min_exponent + L::digits) / 150 + 1;
  for (int e = L::min_exponent - L::digits; e < L::max_exponent; e += step) v.push_back(std::ldexp(T(1), e));
  for (int e = -30; e <= 30; ++e) v.push_back(T(std::pow(10.0L, (long double)e)));
  return v;
}

template <class T>
void edge_values_against_std() {
  std::vector<int> precisions = {-1, -7};  // none, as for printf
  for (int p = 0; p <= 40; ++p) precisions.push_back(p);
  for (int p : {50, 100, 200, 400, 1100, 5000}) precisions.push_back(p);
  int reported = 0, differences = 0;
  for (T v : edge_values<T>()) differences += compare_with_std(v, precisions, &reported);
  EXPECT_EQ(differences, 0);
}

TEST(StdToChars, FloatEdgeValues) { edge_values_against_std<float>(); }
TEST(StdToChars, DoubleEdgeValues) { edge_values_against_std<double>(); }
TEST(StdToChars, LongDoubleEdgeValues) { edge_values_against_std<long double>(); }

// Fixed layout where the few-word expansion meets its edges: one fraction
// word full and the next, 256 fraction bits and 257, integer parts on both
// sides of 2^126 and past 37 digits, the exact digits ending at the cut (a
// tie on their last 5 one digit earlier), nines carried into the integer
// part, subnormals; with and without '#' at precision 0.
template <class T>
void fixed_edges_against_std() {
  using L = std::numeric_limits<T>;
  const int bits = L::digits;
  std::vector<T> values = {T(1) + L::epsilon(), T(1) - L::epsilon() / 2, std::nextafter(T(1000), T(0)),
                           T(0.5), T(2.5), T(9.5), L::denorm_min(), L::min(), T(1e37), T(9.99e37)};
  for (int e : {-63, -64, -65, -128, -129, -255, -256, -257, 60, 64, 125, 126, 127 - bits, 126 - bits})
    for (T m : {T(1), T(3), T(2) - L::epsilon()}) values.push_back(std::ldexp(m, e));
  std::vector<int> precisions;
  for (int p = 0; p <= 70; ++p) precisions.push_back(p);
  for (int p : {111, 112, 113, 126, 127, 128, 129, 148, 149, 150, 254, 255, 256, 257, 258, 1100})
    precisions.push_back(p);
  int differences = 0;
  for (T v : values) {
    for (int p : precisions) {
      auto check = [&](const std::string &expected, const std::string &got) {
        if (expected != got && differences++ < 10)
          ADD_FAILURE() << "precision " << p << "\n  std:      " << expected << "\n  quadlist: " << got;
      };
      check(call([&](char *a, char *b) { return std::to_chars(a, b, v, std::chars_format::fixed, p); }),
            call([&](char *a, char *b) { return quadlist::to_chars(a, b, v, std::chars_format::fixed, p); }));
    }
    for (const char *flags : {"%.0", "%#.0", "%#.1"}) {
      const std::string f = std::string(flags) + (sizeof(T) > 8 ? "Lf" : "f");
      char expected[2000], got[2000];
      std::snprintf(expected, sizeof expected, f.c_str(), v);
      quadlist_snprintf(got, sizeof got, f.c_str(), v);
      if (std::string(expected) != got && differences++ < 10)
        ADD_FAILURE() << f << "\n  snprintf: " << expected << "\n  quadlist: " << got;
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(StdToChars, FloatFixedEdges) { fixed_edges_against_std<float>(); }
TEST(StdToChars, DoubleFixedEdges) { fixed_edges_against_std<double>(); }
TEST(StdToChars, LongDoubleFixedEdges) { fixed_edges_against_std<long double>(); }

// Shortest digits where the one-product conversion of binary32 and binary64
// meets its rare cases: bounds that scale to exact integers (integers,
// short binary fractions, powers of two and their neighbours, whose lower
// neighbour may lie closer), subnormals of few digits (one or two digits
// before the shorter candidate is sought), and every binade's ends.
template <class T>
std::vector<T> narrow_hard_values() {
  using L = std::numeric_limits<T>;
  std::vector<T> v;
  for (int e = L::min_exponent - L::digits; e < L::max_exponent; ++e) {
    const T p = std::ldexp(T(1), e);
    for (T x : {p, T(3) * p, T(5) * p, T(7) * p})
      if (x <= L::max()) v.insert(v.end(), {x, std::nextafter(x, T(0)), std::nextafter(x, L::max())});
  }
  for (int c = 1; c < 3000; ++c) v.push_back(T(c) * L::denorm_min());
  for (int64_t i = 1; i < 3000; ++i)
    v.insert(v.end(), {T(i), T(i) / 64, T(i) / 1000, T(i * 1000000007), T((int64_t(1) << L::digits) - i)});
  for (int e = -L::max_exponent10; e <= L::max_exponent10; ++e)
    for (int m : {1, 2, 5, 9, 25, 123})
      v.push_back(T(m * std::pow(10.0L, (long double)e)));
  return v;
}

template <class T>
void narrow_hard_values_against_std() {
  int reported = 0, differences = 0;
  for (T v : narrow_hard_values<T>()) differences += compare_with_std(v, {}, &reported);
  EXPECT_EQ(differences, 0);
}

TEST(StdToChars, FloatShortestHardValues) { narrow_hard_values_against_std<float>(); }
TEST(StdToChars, DoubleShortestHardValues) { narrow_hard_values_against_std<double>(); }

// Thousands of exact digits: 1e4000 and the smallest x87 value, in every
// layout at precisions up to 12,000.
TEST(StdToChars, LongDoubleThousandsOfDigits) {
  int reported = 0;
  std::vector<int> precisions = {4000, 5000, 11600, 12000};
  EXPECT_EQ(compare_with_std(1e4000L, precisions, &reported), 0);
  EXPECT_EQ(compare_with_std(std::numeric_limits<long double>::denorm_min(), precisions, &reported), 0);
  std::string s = call([](char *a, char *b) {
    return quadlist::to_chars(a, b, 1e4000L, std::chars_format::fixed, 5000);
  });
  EXPECT_EQ(s.size() - s.find('.'), 5001u);  // 1e4000L lies just below 10^4000
  EXPECT_EQ(s.find('.'), 4000u);
}

// A range too short by any amount gives value_too_large with ptr == last
// and writes nothing outside it; one long enough gives the whole text and
// nothing past its end.
TEST(ToChars, RangeTooShort) {
  struct item {
    double v;
    int layout;  // -1: shortest, no layout
    int precision;
  } items[] = {{1.0 / 3, -1, -1}, {-1e300, 1, 3}, {999.96, 2, 1}, {-9.99999e-7, 3, 5},
               {0.1, 4, -1}, {-0.0, 2, 8}, {1e23, 2, -1}, {-std::numeric_limits<double>::infinity(), 1, 2},
               {5e-324, 2, 400}, {9.5, 2, 0}, {-1.2345678901234567e-300, 1, 16},
               {0.000125, 1, 13}, {6.02214076e23, 1, 6}, {-9.5, 1, 0},
               {0.5, -1, -1}, {0.00012, -1, -1},
               {-1234.5, -1, -1}, {2.5e-300, -1, -1}, {1152921504606846976.0, -1, -1}};
  for (const item &it : items) {
    auto write = [&](char *a, char *b) {
      if (it.layout < 0) return quadlist::to_chars(a, b, it.v);
      if (it.precision < 0) return quadlist::to_chars(a, b, it.v, std::chars_format(it.layout));
      return quadlist::to_chars(a, b, it.v, std::chars_format(it.layout), it.precision);
    };
    std::string whole = call(write);
    for (size_t room = 0; room <= whole.size() + 8; ++room) {
      std::vector<char> buf(room + 16, '#');
      char *first = buf.data() + 8, *last = first + room;
      std::to_chars_result r = write(first, last);
      SCOPED_TRACE(whole + " in " + std::to_string(room));
      if (room < whole.size()) {
        EXPECT_EQ(r.ec, std::errc::value_too_large);
        EXPECT_EQ(r.ptr, last);
      } else {
        EXPECT_EQ(r.ec, std::errc());
        EXPECT_EQ(std::string(first, r.ptr), whole);
        EXPECT_EQ(std::string(r.ptr, last), std::string(size_t(last - r.ptr), '#'));  // untouched
      }
      EXPECT_EQ(std::string(buf.data(), 8), std::string(8, '#'));
      EXPECT_EQ(std::string(last, 8), std::string(8, '#'));
    }
  }
}

// Shortest texts of the wide kinds in fixed layout, the short ones
// included, are libstdc++'s and leave every byte of the range after their
// end as it was (binary128 with values that are exact in both kinds).
TEST(ToChars, ShortFixedTextsOfTheWideKindsWriteNothingPastTheirEnd) {
  auto check = [](auto value, long double same) {
    char expected[64], buf[48];
    std::memset(buf, '#', sizeof buf);
    std::to_chars_result e = std::to_chars(expected, expected + sizeof expected, same);
    std::to_chars_result r = quadlist::to_chars(buf, buf + sizeof buf, value);
    ASSERT_EQ(r.ec, std::errc());
    EXPECT_EQ(std::string(buf, r.ptr), std::string(expected, e.ptr));
    EXPECT_EQ(std::string(r.ptr, buf + sizeof buf), std::string(size_t(buf + sizeof buf - r.ptr), '#'));
  };
  for (long double x : {0.5L, 0.25L, 0.05L, 0.005L, 0.0005L, 2.5L, 12.5L, 0.375L}) check(x, x);
  for (long double x : {0.5L, 0.25L, 0.125L, 2.5L, 0.375L}) check(__float128(x), x);
}

TEST(ToChars, CEntryPointRefusesWhatItCannotDo) {
  double x = 1.5;
  char buf[64];
  struct {
    int kind, format, precision, ec;
  } cases[] = {{8, QUADLIST_CHARS_SHORTEST, -1, 0}, {8, QUADLIST_CHARS_SHORTEST, 3, EINVAL},
               {7, QUADLIST_CHARS_FIXED, 2, EINVAL}, {8, 5, 2, EINVAL}, {8, -1, -1, EINVAL},
               {8, QUADLIST_CHARS_HEX, 2, 0}};
  for (const auto &c : cases) {
    quadlist_to_chars_result r = quadlist_to_chars(buf, buf + sizeof buf, &x, c.kind, c.format, c.precision);
    EXPECT_EQ(r.ec, c.ec) << c.kind << " " << c.format << " " << c.precision;
  }
  quadlist_to_chars_result r = quadlist_to_chars(buf, buf + 3, &x, 8, QUADLIST_CHARS_FIXED, 3);
  EXPECT_EQ(r.ec, EOVERFLOW);
  EXPECT_EQ(r.ptr, buf + 3);
}

// Significands of a wide kind at one unit exponent, as the bits below the
// leading one (p - 1 of them): the least of the binade (a power of two, its
// lower neighbour closer), the ones just above it, the largest, short ones
// (bounds and ties on few digits), odd and random ones.
std::vector<unsigned __int128> edge_fractions(int p, std::mt19937_64 &rng) {
  const unsigned __int128 all = (unsigned __int128)1 << (p - 1), ones = all - 1;
  std::vector<unsigned __int128> f = {0, 1, 2, 3, ones, ones - 1, all >> 1, (all >> 1) + 1};
  for (int cut : {0, 0, p / 2, p - 8, p - 3}) {
    unsigned __int128 r = ((unsigned __int128)rng() << 64 | rng()) & ones;
    f.push_back(r >> cut << cut);
  }
  f.push_back((((unsigned __int128)rng() << 64 | rng()) & ones) | 1);
  return f;
}

// The unit exponents (the significand's last bit 2^q) where the exact
// scaling of the wide shortest digits starts and stops, the ones past its
// ends, those near 1, and the ones where bounds and halves fall on integers.
std::vector<int> edge_units() {
  std::vector<int> q;
  for (int i = -182; i <= 8; ++i) q.push_back(i);
  return q;
}

// Each text of the shortest digits of the pattern b of the kind: the
// scientific one read back exactly, the shortest and nearest; the plain one
// those digits placed as std::to_chars places them.  Returns the failures.
int shortest_texts_problems(int kind, reference::bits b, const std::string &scientific,
                            const std::string &plain) {
  std::string problem = shortest_check::problem(kind, b, scientific);
  std::string expected = problem.empty() ? shortest_check::plain_layout(kind, b, scientific) : plain;
  if (problem.empty() && plain == expected) return 0;
  ADD_FAILURE() << "kind " << kind << ": " << scientific << ": " << problem << "\n  plain " << plain
                << " expected " << expected;
  return 1;
}

// x87 values at and beyond the ends of the exact scaling, both layouts of
// shortest digits, against the exact references and libstdc++.
TEST(ToChars, ExtendedShortestAtTheEdgesOfTheExactScaling) {
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    std::mt19937_64 rng(10);
    int failures = 0;
    for (int q : edge_units())
      for (unsigned __int128 f : edge_fractions(64, rng)) {
        const uint64_t significand = uint64_t(f) | 1ull << 63;
        const uint16_t se = uint16_t(q + 16446) | uint16_t((significand >> 3 & 1) << 15);
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &significand, 8);
        std::memcpy(bytes + 8, &se, 2);
        long double v;
        std::memcpy(&v, bytes, sizeof v);
        const std::string scientific = call([&](char *a, char *b) {
          return quadlist::to_chars(a, b, v, std::chars_format::scientific);
        });
        const std::string plain = call([&](char *a, char *b) { return quadlist::to_chars(a, b, v); });
        failures += shortest_texts_problems(10, {significand, se}, scientific, plain);
        EXPECT_EQ(plain, call([&](char *a, char *b) { return std::to_chars(a, b, v); }));
        if (failures > 10) return;
      }
    EXPECT_EQ(failures, 0);
  }
}

#if QUADLIST_HAS_FLOAT128

__float128 binary128_from(uint64_t high, uint64_t low) {
  __float128 v;
  uint64_t words[2] = {low, high};
  std::memcpy(&v, words, sizeof v);
  return v;
}

std::string quadmath(const char *format, int precision, __float128 v) {
  static std::vector<char> buffer(80000);
  int n = quadmath_snprintf(buffer.data(), buffer.size(), format, precision, v);
  return std::string(buffer.data(), size_t(n));
}

std::vector<__float128> binary128_values(int count) {
  std::mt19937_64 rng(16);
  std::vector<__float128> values;
  for (int i = 0; i < count; ++i) {
    uint64_t high = rng(), low = rng();
    if (i % 8 == 1) high &= 0x8000FFFFFFFFFFFFull;  // subnormals
    if (i % 8 == 2) high = (high & 0x8000FFFFFFFFFFFFull) | (uint64_t(16383 + int(rng() % 200) - 100) << 48);
    if (i % 8 == 3) low = 0, high &= 0xFFFFFF0000000000ull;  // short significands: ties
    values.push_back(binary128_from(high, low));
  }
  for (__float128 v : {(__float128)0, -(__float128)0, (__float128)1, (__float128)0.5, 1 / (__float128)3,
                       (__float128)9.5, (__float128)2.5})
    values.push_back(v);
  // Short decimals with many trailing zeros in the scaled interval (exact
  // powers of ten), the ends of the range, and odd significands whose bounds
  // fall on decimals of few digits.
  const __float128 e15 = 1000000000000000ull, e17 = 100000000000000000ull, e20 = e15 * 100000;
  for (__float128 v : {e15 * e15, e17 * e17, e20 * e20, e20 * e20 * e20 * 7, 1 / e20,
                       binary128_from(0, 1), binary128_from(0, 7), binary128_from(0x7FFEFFFFFFFFFFFFull, ~0ull),
                       binary128_from(0x0001000000000000ull, 0), binary128_from(0x4070000000000000ull, 1),
                       binary128_from(0x3FFF000000000000ull, 1), binary128_from(0x3FFEFFFFFFFFFFFFull, ~0ull),
                       e17 * e17 * 10 - 1, e17 * e17 * 10 + 1})
    values.push_back(v);
  return values;
}

// %.Pe, %.Pf, %.Pg and %.Pa are the scientific, fixed, general and hex
// layouts at precision P; %Qa without a precision is the shortest hex.
TEST(Binary128ToChars, PrecisionLayoutsMatchQuadmath) {
  std::mt19937_64 rng(3);
  int differences = 0;
  struct {
    std::chars_format f;
    const char *format;
    bool prefix;
  } layouts128[] = {{std::chars_format::scientific, "%.*Qe", false},
                    {std::chars_format::fixed, "%.*Qf", false},
                    {std::chars_format::general, "%.*Qg", false},
                    {std::chars_format::hex, "%.*Qa", true}};
  for (__float128 v : binary128_values(3000)) {
    for (int p : {0, 1, 3, 20, 33, 35, 36, 37, 40, int(rng() % 120), int(rng() % 5000)}) {
      for (const auto &l : layouts128) {
        if (l.f == std::chars_format::fixed && p > 200 && rng() % 8 != 0) continue;  // slow reference
        std::string expected = quadmath(l.format, p, v);
        if (l.prefix) expected.erase(expected.find('x') - 1, 2);
        std::string got = call([&](char *a, char *b) { return quadlist::to_chars(a, b, v, l.f, p); });
        if (expected != got && differences++ < 10)
          ADD_FAILURE() << l.format << " " << p << "\n  quadmath: " << expected.substr(0, 300)
                        << "\n  quadlist: " << got.substr(0, 300);
      }
    }
    std::string hex = quadmath("%Qa", 0, v);
    hex.erase(hex.find('x') - 1, 2);
    std::string got = call([&](char *a, char *b) { return quadlist::to_chars(a, b, v, std::chars_format::hex); });
    if (hex != got && differences++ < 10) ADD_FAILURE() << "%Qa\n  " << hex << "\n  " << got;
  }
  EXPECT_EQ(differences, 0);
}

// The shortest digits read back as the same value, no decimal with one
// digit less does, and of the decimals of that length that read back they
// are the nearest: the exact value rounded to that length, or, where that
// one reads as another value, its neighbour that does not.
TEST(Binary128ToChars, ShortestIsShortestAndNearest) {
  int failures = 0;
  for (__float128 v : binary128_values(4000)) {
    uint64_t words[2];
    std::memcpy(words, &v, sizeof v);
    reference::bits bits{words[0], words[1]};
    if (((words[1] >> 48) & 0x7FFF) == 0x7FFF) continue;
    if (reference::decode(16, bits).m == 0) continue;
    std::string got = call([&](char *a, char *b) { return quadlist::to_chars(a, b, v, std::chars_format::scientific); });
    std::string problem = shortest_check::problem(16, bits, got);
    if (!problem.empty() && failures++ < 10) ADD_FAILURE() << got << ": " << problem;
  }
  EXPECT_EQ(failures, 0);
}

// binary128 values at and beyond the ends of the exact scaling, both
// layouts of shortest digits, against the exact references.
TEST(Binary128ToChars, ShortestAtTheEdgesOfTheExactScaling) {
  std::mt19937_64 rng(11);
  int failures = 0;
  for (int q : edge_units())
    for (unsigned __int128 f : edge_fractions(113, rng)) {
      const uint64_t high = uint64_t(q + 16495) << 48 | uint64_t(f >> 64) | (uint64_t(f) & 8) << 60;
      const __float128 v = binary128_from(high, uint64_t(f));
      const std::string scientific = call([&](char *a, char *b) {
        return quadlist::to_chars(a, b, v, std::chars_format::scientific);
      });
      const std::string plain = call([&](char *a, char *b) { return quadlist::to_chars(a, b, v); });
      failures += shortest_texts_problems(16, {uint64_t(f), high}, scientific, plain);
      // In a range of its own length, the text the general placement writes.
      std::vector<char> exact(plain.size());
      quadlist_to_chars_result r = quadlist_to_chars(exact.data(), exact.data() + exact.size(), &v,
                                                     16, QUADLIST_CHARS_SHORTEST, -1);
      EXPECT_EQ(std::string(exact.data(), r.ptr), plain);
      if (failures > 10) return;
    }
  EXPECT_EQ(failures, 0);
}

// binary128 values from 1 to 8, which take their digits in place behind
// the sign, and the binades next to them: random significands of both
// signs, the values nearest short decimals (their shortest digits a
// multiple of 10 at the scale 10^34, with one to many zeros dropped),
// integers, powers of two and the largest of each binade; both layouts against the exact
// references, and in ranges from just enough for the fast placement to a
// large one, nothing written past the text's end.
TEST(Binary128ToChars, ShortestFromOneToEightInPlace) {
  std::mt19937_64 rng(18);
  std::vector<reference::bits> patterns;
  for (int biased = 16382; biased <= 16386; ++biased)
    for (int i = 0; i < 300; ++i) {
      const uint64_t sign = uint64_t(i & 1) << 63, top = rng() & 0xFFFFFFFFFFFFull;
      patterns.push_back({i == 2 ? ~0ull : rng(), sign | uint64_t(biased) << 48 | (i == 2 ? 0xFFFFFFFFFFFFull : top)});
    }
  // Powers of two (the lower neighbour closer: the general way) among them.
  for (const char *text : {"1", "-2", "4", "8", "0.5", "3", "5", "-6", "7", "1.5", "-7.25", "1.1",
                           "2.5e0", "7.9", "1.000000000000000000000000000000001",
                           "7.99999999999999999999999999999999", "-3.14159265358979323846264338327950",
                           "1.23456789012345678901234567890123", "6.0000000000000000000000000000001",
                           "4.2", "1.00000000000000000000000000000000000000001"}) {
    reference::bits b;
    ASSERT_TRUE(reference::decimal_to_binary(text, 16, &b)) << text;
    patterns.push_back(b);
  }
  int failures = 0;
  for (const reference::bits &b : patterns) {
    const __float128 v = binary128_from(b.high, b.low);
    const std::string scientific = call([&](char *a, char *e) {
      return quadlist::to_chars(a, e, v, std::chars_format::scientific);
    });
    const std::string plain = call([&](char *a, char *e) { return quadlist::to_chars(a, e, v); });
    failures += shortest_texts_problems(16, b, scientific, plain);
    for (size_t room : {size_t(37), size_t(38), size_t(64)}) {
      char buf[80];
      std::memset(buf, '#', sizeof buf);
      const std::to_chars_result r = quadlist::to_chars(buf, buf + std::max(room, plain.size()), v);
      ASSERT_EQ(r.ec, std::errc());
      EXPECT_EQ(std::string(buf, r.ptr), plain);
      EXPECT_EQ(std::string(r.ptr, buf + sizeof buf), std::string(size_t(buf + sizeof buf - r.ptr), '#'))
          << plain << " in " << room << " bytes";
    }
    // One byte short: refused, nothing written past the range.
    char buf[80];
    std::memset(buf, '#', sizeof buf);
    char *const last = buf + plain.size() - 1;
    const std::to_chars_result r = quadlist::to_chars(buf, last, v);
    EXPECT_EQ(r.ec, std::errc::value_too_large) << plain;
    EXPECT_EQ(r.ptr, last);
    EXPECT_EQ(std::string(last, buf + sizeof buf), std::string(size_t(buf + sizeof buf - last), '#')) << plain;
    if (failures > 10) return;
  }
  EXPECT_EQ(failures, 0);
}

#endif

}  // namespace
