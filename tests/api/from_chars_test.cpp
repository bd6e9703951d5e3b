// quadlist::from_chars and quadlist_from_chars against libstdc++'s
// std::from_chars (float, double, long double: the same end, the same error,
// the same bits) and against libquadmath's strtoflt128 (binary128 values).
#include <quadlist/quadlist.hpp>

#include "tests/support/decimal_reference.h"
#include "tests/support/guarded_text.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::chars_format formats[] = {std::chars_format::general, std::chars_format::scientific,
                                         std::chars_format::fixed, std::chars_format::hex};

std::chars_format fmt_of(int i) { return formats[size_t(i) % 4]; }

// The bytes of T that hold its value (the x87 type's 10 of its storage).
template <class T>
constexpr size_t value_bytes = sizeof(T) == 16 && LDBL_MANT_DIG == 64 ? 10 : sizeof(T);

template <class T>
std::string bits_of(const T &v) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof b);
  std::string s;
  char hex[3];
  for (size_t k = value_bytes<T>; k-- > 0;) std::snprintf(hex, sizeof hex, "%02x", b[k]), s += hex;
  return s;
}

// One text in one format: libstdc++ and quadlist agree on end, error and
// (the stored value's) bits; a failure leaves the value as it was.
template <class T>
void expect_same(const std::string &text, std::chars_format fmt) {
  T want, got;
  std::memset(&want, 0xA5, sizeof want);
  std::memset(&got, 0xA5, sizeof got);
  const char *first = text.data(), *last = first + text.size();
  const auto w = std::from_chars(first, last, want, fmt);
  const auto g = quadlist::from_chars(first, last, got, fmt);
  const std::string shown = text.size() > 60 ? text.substr(0, 60) + "..." : text;
  EXPECT_EQ(g.ptr - first, w.ptr - first) << "'" << shown << "' format " << int(fmt);
  EXPECT_EQ(int(g.ec), int(w.ec)) << "'" << shown << "' format " << int(fmt);
  EXPECT_EQ(bits_of(got), bits_of(want)) << "'" << shown << "' format " << int(fmt);
}

template <class T>
void expect_same_all_formats(const std::string &text) {
  for (auto fmt : formats) expect_same<T>(text, fmt);
}

void expect_same_every_type(const std::string &text) {
  expect_same_all_formats<float>(text);
  expect_same_all_formats<double>(text);
  expect_same_all_formats<long double>(text);
}

// Forms around every rule of the syntax: signs, points, exponents without
// digits, specials and their near misses, hex without "0x", junk behind.
const char *const edge_texts[] = {
    "", "-", "+1", " 1", "\t1", ".", "-.", ".5", "-.5", "5.", "1.5", "00012.500", "1e", "1e+",
    "1e-", "1.5e-", "1e5", "1E5", "1e+5", "1e-5", "1e5x", "1e5.5", "1.5p3", "1p", "1p+", "1p-3",
    "1P-3", "ap+-3", "ap--3", "ap-+3", "ap++3", "ap+-", "0p+-99999999999", "1p+x", "0x1p3", "0X1", "-0", "-0.0e7", "0e999999999999999", "1e-2147483649",
    "1e2147483648", "e5", "p5", "a.8p1", "ff.ffp-4", "inf", "INF", "-inf", "+inf", "infinity",
    "InFiNiTy", "infin", "infx", "in", "nan", "NaN", "-nan", "nan(", "nan()", "nan(123)",
    "nan(0x5)", "nan(0X5)", "nan(012)", "nan(08)", "nan(0x)", "nan(abc_1)", "nan(-1)",
    "nan(1 2)", "nan(0xffffffffffffffff)", "nan(99999999999999999999999)", "nanx", "na",
    "nan(99999999999999999999_)", "nan(18446744073709551616z)", "nan(18446744073709551615z)",
    "nan(0x10000000000000000g)", "nan(02000000000000000000000x)", "nan(0xz)",
    "1e400", "-1e400", "1e-400", "1e-320", "4e-324", "2e-324", "2.4703282292062328e-324",
    "2.4703282292062327e-324", "1.7976931348623157e308", "1.7976931348623158e308",
    "1.7976931348623159e308", "3.4028235e38", "3.4028236e38", "1.4e-45", "7e-46", "7.1e-46",
    "1.17549435e-38", "1e5000", "-1e5000", "1e-4940", "1e-4960", "1e-5000",
    "1.18973149535723176502e+4932", "1.18973149535723176509e+4932", "3.6e-4951",
    "1p-149", "1p-150", "1.000001p-150", "1p-1074", "1p-1075", "1.8p-1075", "1p-16445",
    "1p-16446", "1.8p-16445", "1p16384", "1.fffffffffffffffffp16383", "1.ffffffp127",
    "1.fffffe8p127", "0.000001p-126", "ffffffffffffffffffffffffp1000",
    "00000000000000000000000000000000000001p0", "0.ffffffffffffffffp-16382",
    "0.ffffffffffffffff8p-16382", "0.fffffffffffffffe8p-16382", "0.fffffffffffffffffp-16382",
    "0.ffffffffffffffff0000001p-16382", "0.fffffffffffffffefp-16382",
    "0.fffffffffffffffd8p-16382", "0.fffffffffffffffd8000001p-16382",
    "1.0000000000000008p-16444", "3.0000000000000008p-16445", "3.3621031431120935062e-4932",
    "3.36210314311209350626e-4932", "3.3621031431120935061e-4932", "3.362103143112093506e-4932", "1.0000000000000000000000000000000000001p0",
    "1.00000300000000000000000000000000000000001p0", "0.1", "0.2", "0.3", "123456789012345678901234567890",
    // exponents whose digits would overflow a 64-bit accumulator
    "3ffp-1111111111111111111112737", "1p+99999999999999999999999", "1e1111111111111111111112737",
    "1e-99999999999999999999999", "0.5e9223372036854775807", "5e-9223372036854775809",
};

TEST(FromChars, EdgeFormsMatchTheLibraryForEveryTypeAndFormat) {
  for (const char *text : edge_texts) expect_same_every_type(text);
}

// Random texts from the syntax's pieces, most of them nearly numbers.
std::string random_text(std::mt19937_64 &rng) {
  static const char *const pieces[] = {"0", "1", "5", "9", "00", "123", "4999", "ff", "a", "e",
                                       "E", "p", "P", ".", "-", "+", "x", "e-", "e+", "p-",
                                       "inf", "nan", "(", ")", " ", "7e3", "e400", "e-400",
                                       "3e-330", "e4932", "p-1070", "p-16440", "p16383"};
  std::string s;
  const int n = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < n; ++k) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
  return s;
}

TEST(FromChars, RandomTextsMatchTheLibrary) {
  std::mt19937_64 rng(20261221);
  for (int i = 0; i < 40000; ++i) expect_same_every_type(random_text(rng));
}

// Decimal numbers of 1 to 60 significant digits over each type's whole
// range, most of them on no short boundary; and halfway points of doubles
// written exactly, with a last digit one up or down.
TEST(FromChars, RandomNumbersRoundAsTheLibraryDoes) {
  std::mt19937_64 rng(42);
  char buf[128];
  for (int i = 0; i < 30000; ++i) {
    std::string digits;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + rng() % 10);
    const int e = static_cast<int>(rng() % 10000) - 5000;
    std::snprintf(buf, sizeof buf, "%c.%se%d", digits[0], digits.c_str() + 1, e / (1 + int(rng() % 4)));
    expect_same_every_type(buf);
  }
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng() & ~(1ull << 63);
    double d;
    std::memcpy(&d, &bits, 8);
    if (!std::isfinite(d)) continue;
    long double mid = (static_cast<long double>(d) + std::nextafter(d, HUGE_VAL)) / 2;
    std::snprintf(buf, sizeof buf, "%.40Le", mid);
    expect_same<double>(buf, std::chars_format::general);
    std::snprintf(buf, sizeof buf, "%La", mid);
    expect_same<double>(buf + 2, std::chars_format::hex);  // behind "0x"
    expect_same<float>(buf + 2, std::chars_format::hex);
    expect_same<long double>(buf + 2, std::chars_format::hex);
  }
}

// Texts of the usual form (digits, point, digits, exponent) with every
// count of significant digits around what one or two 64-bit words hold,
// leading and trailing zeros, the point anywhere, and exponents near each
// type's range ends, where a quick reading must hand over to the general
// one.
TEST(FromChars, UsualFormsAroundWordSizesAndRangeEndsMatchTheLibrary) {
  std::mt19937_64 rng(1919);
  const int counts[] = {1, 2, 8, 9, 15, 16, 17, 18, 19, 20, 21, 33, 34, 35, 36, 37, 38, 39, 40};
  const int exponents[] = {0, 1, -1, 22, -22, 37, -37, 300, -300, 305, -305, 306, -306, 307,
                           -307, 308, -308, 309, -320, 4928, 4931, 4932, 4933, -4925, -4931,
                           -4932, -4950};
  for (int i = 0; i < 4000; ++i) {
    const int n = counts[rng() % (sizeof counts / sizeof *counts)];
    std::string digits(static_cast<size_t>(rng() % 4), '0');  // leading zeros
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + rng() % 10);
    if (rng() % 4 == 0) digits += std::string(static_cast<size_t>(rng() % 5), '0');
    std::string text = rng() % 2 ? "-" : "";
    const size_t point = static_cast<size_t>(rng() % (digits.size() + 2));
    if (point > digits.size()) {
      text += digits;  // no point
    } else {
      text += digits.substr(0, point) + "." + digits.substr(point);
    }
    if (rng() % 5 != 0) {
      const int e = exponents[rng() % (sizeof exponents / sizeof *exponents)] -
                    static_cast<int>(point > digits.size() ? digits.size() : point);
      text += (rng() % 2 ? "e" : "E") + std::string(e >= 0 && rng() % 2 ? "+" : "") +
              std::to_string(e);
    }
    expect_same_every_type(text);
  }
}

// Every prefix of a text, at every offset from an 8-byte boundary, read in
// place, where a reading that looked at bytes from `last` on would see more
// digits, and from a copy of exactly its size (whose end the sanitizers
// guard): binary64 as libstdc++ reads it in place, binary128 as strtoflt128
// reads the text taken.
TEST(FromChars, PrefixesReadNothingFromTheirEndOn) {
  const char *const texts[] = {
      "1234567890123456789012345678901234567890123456789e+1234567",
      "-0.000000000000012345678901234567890123456789012345e-0012345",
      "9.876543210987654321098765432109876543210E99999",
      "00000000000000000000.00000000000000000000000000001e9",
      "12345678.12345678e12345678",
  };
  for (const char *text : texts) {
    const std::string whole = std::string("  ") + text;
    for (size_t offset = 0; offset <= 2; ++offset)
      for (size_t len = 0; len + offset <= whole.size(); ++len) {
        const char *first = whole.data() + offset, *last = first + len;
        const std::vector<char> exact(first, last);
        const std::string shown(first, last);
        for (auto fmt : formats) {
          double want = 0, in_place = 0, alone = 0;
          const auto w = std::from_chars(first, last, want, fmt);
          const auto a = quadlist::from_chars(first, last, in_place, fmt);
          const auto b = quadlist::from_chars(exact.data(), exact.data() + exact.size(), alone, fmt);
          EXPECT_EQ(a.ptr - first, w.ptr - first) << shown << " format " << int(fmt);
          EXPECT_EQ(b.ptr - exact.data(), w.ptr - first) << shown << " format " << int(fmt);
          EXPECT_EQ(int(a.ec), int(w.ec)) << shown << " format " << int(fmt);
          EXPECT_EQ(int(b.ec), int(w.ec)) << shown << " format " << int(fmt);
          EXPECT_EQ(bits_of(in_place), bits_of(want)) << shown << " format " << int(fmt);
          EXPECT_EQ(bits_of(alone), bits_of(want)) << shown << " format " << int(fmt);
          __float128 q = 0, q_alone = 0;
          const auto c = quadlist::from_chars(first, last, q, fmt);
          quadlist::from_chars(exact.data(), exact.data() + exact.size(), q_alone, fmt);
          EXPECT_EQ(std::memcmp(&q, &q_alone, 16), 0) << shown << " format " << int(fmt);
          if (c.ec != std::errc() || fmt == std::chars_format::hex) continue;
          const std::string read(first, c.ptr);
          const __float128 expected = strtoflt128(read.c_str(), nullptr);
          EXPECT_EQ(std::memcmp(&q, &expected, 16), 0) << read << " format " << int(fmt);
        }
      }
  }
}

// Long texts: the digits past those that can matter decide only the rounding.
TEST(FromChars, LongTextsMatchTheLibrary) {
  std::mt19937_64 rng(7);
  for (const size_t len : {800u, 20000u, 100000u}) {
    // The exact midpoint below the smallest double subnormal, 2^-1075.
    char half[1200];
    std::snprintf(half, sizeof half, "%.790Le", 0x1p-1075L);
    std::string halfway = half;
    halfway.erase(halfway.find('e'));
    for (const std::string &lead : {std::string("0."), std::string("1"), halfway + "e-324",
                                   std::string("-9.9"), std::string("1e"), std::string("0.000")}) {
      const bool exponent_first = lead.find('e') != std::string::npos && lead.size() > 3;
      std::string text = exponent_first ? halfway : lead;
      while (text.size() < len) text += static_cast<char>('0' + rng() % 10);
      if (exponent_first) text += "e-324";
      expect_same_every_type(text);
      expect_same_every_type(text + "e-300");
      expect_same_every_type(text + "e4900");
      std::string zeros = (exponent_first ? halfway : lead) + std::string(len, '0') + "1";
      expect_same_every_type(zeros);
    }
  }
}

// A subnormal long double written out exactly is in range; one digit more
// makes it inexact, which the library reports as out of range.
TEST(FromChars, ExactSubnormalsOfTheWideKindsAreInRange) {
  for (const char *hex : {"1p-16445", "3p-16445", "1.8p-16440", "7fffffffffffffffp-16445"}) {
    char buf[20000];
    const long double v = std::strtold((std::string("0x") + hex).c_str(), nullptr);
    std::snprintf(buf, sizeof buf, "%.18000Le", v);
    std::string exact = buf;
    const size_t e = exact.find('e');
    std::string mantissa = exact.substr(0, e);
    const std::string exponent = exact.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    exact = mantissa + exponent;
    expect_same_all_formats<long double>(exact);
    expect_same_all_formats<long double>(mantissa + "1" + exponent);
    // The C library also takes a subnormal and the one bit behind its
    // significand's 64 for exact; a bit further on it does not.
    int top;
    std::frexp(v, &top);  // v is 0.5 ... 1 times 2^top
    const __float128 extra = scalbnq(1, top - 1 - 64);
    for (const __float128 x : {__float128(v) + extra, __float128(v) + extra / 64}) {
      char q[20000];
      quadmath_snprintf(q, sizeof q, "%.18000Qe", x);
      std::string text = q;
      const size_t qe = text.find('e');
      std::string digits = text.substr(0, qe);
      while (digits.back() == '0') digits.pop_back();
      expect_same_all_formats<long double>(digits + text.substr(qe));
    }
    // binary128: the exact text is in range and reads back to its value.
    __float128 q = 0;
    const auto r = quadlist::from_chars(exact.data(), exact.data() + exact.size(), q);
    EXPECT_EQ(int(r.ec), 0) << hex;
    EXPECT_TRUE(q == strtoflt128(exact.c_str(), nullptr)) << hex;
  }
}

// binary128: the same syntax as long double (the same end) and the value
// strtoflt128 gives for the text read.
TEST(FromChars, Binary128ReadsWhatStrtoflt128Reads) {
  std::mt19937_64 rng(128);
  char buf[160];
  std::vector<std::string> texts(std::begin(edge_texts), std::end(edge_texts));
  for (int i = 0; i < 20000; ++i) {
    std::string digits;
    const int n = 1 + static_cast<int>(rng() % 45);
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + rng() % 10);
    std::snprintf(buf, sizeof buf, "%c.%se%d", digits[0], digits.c_str() + 1,
                  static_cast<int>(rng() % 9800) - 4900);
    texts.push_back(buf);
    texts.push_back(random_text(rng));
  }
  for (const std::string &text : texts) {
    for (auto fmt : formats) {
      long double ld;
      __float128 q;
      const char *first = text.data(), *last = first + text.size();
      const auto w = std::from_chars(first, last, ld, fmt);
      const auto g = quadlist::from_chars(first, last, q, fmt);
      if (w.ec == std::errc::invalid_argument) {
        EXPECT_EQ(int(g.ec), int(w.ec)) << text;
        continue;
      }
      EXPECT_EQ(g.ptr, w.ptr) << text << " format " << int(fmt);
      if (g.ec != std::errc()) continue;
      std::string read(first, g.ptr);
      const size_t sign = read[0] == '-' ? 1 : 0;
      const bool special = std::isalpha(static_cast<unsigned char>(read[sign])) &&
                           std::tolower(static_cast<unsigned char>(read[sign])) > 'f';
      if (fmt == std::chars_format::hex && !special) read.insert(sign, "0x");
      const __float128 want = strtoflt128(read.c_str(), nullptr);
      if (isnanq(want)) {
        EXPECT_TRUE(isnanq(q)) << text;
        continue;
      }
      EXPECT_EQ(std::memcmp(&q, &want, 16), 0) << text << " format " << int(fmt);
    }
  }
}

// ---- binary128 from scientific notation with 33 to 39 digits ----

// The text at [first, last): the end and error that long double's
// std::from_chars gives (the same syntax and, for normal values, the same
// range), and the value the exact reference rounds the text read to (under
// hex, strtoflt128's).  The C++ library reads its own copy, as it looks at
// the byte behind a lone "-".
void expect_exact_binary128_at(const char *first, const char *last, std::chars_format fmt) {
  const std::string text(first, last);
  long double ld;
  __float128 q;
  std::memset(&q, 0xA5, sizeof q);
  const __float128 untouched = q;
  const auto w = std::from_chars(text.data(), text.data() + text.size(), ld, fmt);
  const auto g = quadlist::from_chars(first, last, q, fmt);
  SCOPED_TRACE("'" + text + "' format " + std::to_string(int(fmt)));
  EXPECT_EQ(g.ptr - first, w.ptr - text.data());
  EXPECT_EQ(int(g.ec), int(w.ec));
  if (g.ec != std::errc()) {
    EXPECT_EQ(std::memcmp(&q, &untouched, 16), 0) << "value changed on an error";
    return;
  }
  const std::string read(first, g.ptr);
  uint64_t got[2];
  std::memcpy(got, &q, 16);
  if (fmt == std::chars_format::hex) {
    const size_t sign = read[0] == '-' ? 1 : 0;
    const __float128 want = strtoflt128((read.substr(0, sign) + "0x" + read.substr(sign)).c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&q, &want, 16), 0);
    return;
  }
  reference::bits want;
  ASSERT_TRUE(reference::decimal_to_binary(read, 16, &want)) << read;
  EXPECT_EQ(got[0], want.low);
  EXPECT_EQ(got[1], want.high);
}

// The same, read from a copy of exactly its size (whose end the sanitizers
// guard).
void expect_exact_binary128(const std::string &text, std::chars_format fmt) {
  const std::vector<char> copy(text.begin(), text.end());
  expect_exact_binary128_at(copy.data(), copy.data() + copy.size(), fmt);
}

// D.DDD...e<x> for the digits of d (at least two) and decimal exponent x of
// the first one.
std::string scientific(const std::string &digits, int64_t x) {
  return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(x);
}

std::string decimal_of(unsigned __int128 v) {
  std::string s;
  do s.insert(s.begin(), char('0' + int(v % 10))); while ((v /= 10) != 0);
  return s;
}

// Midpoints between neighbours, and the texts of 33 to 38 digits just above
// and below them: exact ties in [2^113, 2^127), whose midpoints are
// integers of 35 to 38 digits (the even neighbour wins), and midpoints of
// values over the range, written to 33 to 38 digits cut off (below) and cut
// off plus one in the last place (above).  They lie closer to a rounding
// boundary than the quick step can tell apart, or next to it.
TEST(FromChars, Binary128LongScientificRoundsExactlyNextToMidpoints) {
  using u128 = unsigned __int128;
  std::mt19937_64 rng(36);
  for (int j = 1; j <= 14; ++j)
    for (const u128 m : {u128(1) << 112, (u128(1) << 112) + 1, (u128(1) << 113) - 1,
                         (u128(1) << 112) | (u128(rng()) << 48 | rng() >> 16)}) {
      const u128 mid = (2 * m + 1) << (j - 1);  // between m and m + 1 times 2^j
      const std::string d = decimal_of(mid);
      const int64_t x = int64_t(d.size()) - 1;
      for (const std::string &t : {scientific(d, x), scientific(d + "1", x),
                                   scientific(decimal_of(mid - 1) + "9", x),
                                   "-" + scientific(d, x)})
        if (t.size() <= 40 + (t[0] == '-') + std::to_string(x).size())
          expect_exact_binary128(t, std::chars_format::general);
    }
  for (int i = 0; i < 3000; ++i) {
    const int top = i % 3 == 0 ? 16380 : 200;  // near 1, and over the range
    const int e = static_cast<int>(rng() % (2 * top)) - top - 112;
    const u128 m = (u128(1) << 112) | ((u128(rng()) << 64 | rng()) & ((u128(1) << 112) - 1));
    const reference::decimal mid = reference::exact_decimal(2 * m + 1, e - 1);
    const size_t n = 33 + rng() % 6;
    if (mid.digits.size() <= n) continue;
    const int64_t x = mid.exponent + int64_t(mid.digits.size()) - 1;
    std::string up = mid.digits.substr(0, n);
    for (size_t k = n; k-- > 0 && (up[k] = up[k] == '9' ? '0' : char(up[k] + 1)) == '0';) {
    }
    expect_exact_binary128(scientific(mid.digits.substr(0, n), x), std::chars_format::scientific);
    if (up[0] != '0') expect_exact_binary128(scientific(up, x), std::chars_format::general);
  }
}

// Texts of 33 to 38 digits cut off next to a midpoint (below it, and one in
// the last place above it), or the midpoint itself when it has no more
// digits, for every power of ten from 10^-74 to 10^9 that
// the digits are scaled by (q = first-digit exponent - digits + 1): the
// powers the step near 1 takes from a table of their own, 10^-72 .. 10^7,
// and two past either end, where it takes them from the general table.
TEST(FromChars, Binary128LongScientificRoundsExactlyAtEveryPowerNear1) {
  using u128 = unsigned __int128;
  std::mt19937_64 rng(128);
  for (int q = -74; q <= 9; ++q)
    for (int n = 33; n <= 38; ++n)
      for (int i = 0; i < 3; ++i) {
        const int x = q + n - 1;  // the first digit's exponent
        const int e = static_cast<int>(std::floor((x + 0.5) * 3.321928094887362)) - 112;
        const u128 m = (u128(1) << 112) | ((u128(rng()) << 64 | rng()) & ((u128(1) << 112) - 1));
        const reference::decimal mid = reference::exact_decimal(2 * m + 1, e - 1);
        const int64_t mx = mid.exponent + int64_t(mid.digits.size()) - 1;
        // A midpoint of n digits or fewer is written whole (a tie), padded
        // with zeros to n.
        std::string cut = mid.digits.substr(0, size_t(n));
        cut.resize(size_t(n), '0');
        std::string up = cut;
        for (size_t k = size_t(n); k-- > 0 && (up[k] = up[k] == '9' ? '0' : char(up[k] + 1)) == '0';) {
        }
        const std::string sign = i == 2 ? "-" : "";
        expect_exact_binary128(sign + scientific(cut, mx), std::chars_format::scientific);
        if (up[0] != '0') expect_exact_binary128(sign + scientific(up, mx), fmt_of(i));
      }
}

// Every count of digits around the step's (32 to 39), exponents at its ends
// and one past them, every prefix (the text ending inside a group of eight
// digits, at the point, in the exponent), and endings that are no exponent
// or no number, in every format.
TEST(FromChars, Binary128LongScientificMatchesExactRoundingAtItsEdges) {
  std::mt19937_64 rng(3839);
  const int exponents[] = {0, 1, -1, 30, -30, -4933, -4932, -4931, -4930, 4929, 4930, 4931, 4932};
  const char *const endings[] = {"",   "e",   "E+",   "e-",    "e+x",   "x",     ".5",  "e5.",
                                 "ee5", "e+-5", "e-0", "E+007", "e0000000000000000000000000000003",
                                 "e99999999999999999999", " e5", "e-4"};
  for (int n = 32; n <= 39; ++n)
    for (const int x : exponents)
      for (int i = 0; i < 3; ++i) {
        std::string digits(1, char('1' + rng() % 9));
        for (int k = 1; k < n; ++k) digits += char('0' + rng() % 10);
        const std::string sign = i == 2 ? "-" : "";
        for (auto fmt : formats) expect_exact_binary128(sign + scientific(digits, x), fmt);
        const std::string mantissa = sign + digits.substr(0, 1) + "." + digits.substr(1);
        for (const char *end : endings) expect_exact_binary128(mantissa + end, fmt_of(i));
      }
  const std::string whole = "-9.87654321098765432109876543210987654321e-1234";
  for (size_t len = 0; len <= whole.size(); ++len)
    for (auto fmt : formats) expect_exact_binary128(whole.substr(0, len), fmt);
}

// ---- binary128: 36 digits and a short exponent, as its values are written ----

// "D." and 35 digits: random ones, and the extremes of each digit run.
std::vector<std::string> mantissas_of_36_digits(std::mt19937_64 &rng) {
  std::vector<std::string> m = {"1." + std::string(35, '0'), "9." + std::string(35, '9'),
                                "5." + std::string(32, '0') + "999", "2." + std::string(32, '9') + "000"};
  for (int i = 0; i < 4; ++i) {
    std::string t(1, char('1' + rng() % 9));
    t += '.';
    for (int k = 0; k < 35; ++k) t += char('0' + rng() % 10);
    m.push_back(t);
  }
  return m;
}

// Every exponent shape read in one go (one or two digits, a sign or none,
// ending the text) and the near misses around them: three digits, a
// marker or sign without digits, doubled signs and markers, bytes behind,
// one digit more or less before the marker.
const char *const short_endings[] = {
    "e5",   "E5",   "e0",   "e-0",  "e+0",  "e05",  "e-5",   "e+5",  "e-05", "E+05",
    "e12",  "E-12", "e+12", "e99",  "e-99", "e+99", "e100",  "e-100", "e+100", "e",
    "e-",   "e+",   "e--5", "e+-5", "e-+5", "ee5",  "e5e",   "e 5",  "e5 ",  "e-5x",
    "e12x", "e1.",  "5e5",  "55e-5", "x",   "",     "e-4931", "e4932"};

TEST(FromChars, Binary128ShortExponentShapesRoundExactlyInEveryFormat) {
  std::mt19937_64 rng(3536);
  for (const std::string &m : mantissas_of_36_digits(rng))
    for (const char *ending : short_endings)
      for (const char *sign : {"", "-"})
        for (auto fmt : formats) expect_exact_binary128(sign + m + ending, fmt);
  // The digits cut before the marker, and one digit short of the 35.
  for (const std::string &m : mantissas_of_36_digits(rng))
    for (const char *ending : {"e5", "e-12", "E+7"}) {
      const std::string cut = m.substr(0, m.size() - 1);
      for (auto fmt : formats) expect_exact_binary128(cut + ending, fmt);
    }
}

// Every prefix of such texts against a guard page, with its last byte the
// last one readable and with its first byte the first one: a reading that
// looked outside the text would fault.
TEST(FromChars, Binary128PrefixesReadNothingOutsideTheText) {
  std::mt19937_64 rng(37);
  guarded_text page;
  const std::string m = mantissas_of_36_digits(rng).back();
  for (const char *ending : {"e7", "e-7", "e+07", "E-12", "e99", "e123"})
    for (const char *sign : {"", "-"}) {
      const std::string whole = sign + m + ending;
      for (size_t len = 0; len <= whole.size(); ++len)
        for (auto where : {guarded_text::end_at_guard, guarded_text::start_at_guard}) {
          const char *first = page.place(whole.substr(0, len), where);
          for (auto fmt : formats) expect_exact_binary128_at(first, first + len, fmt);
        }
    }
}

// A byte that is no digit (or no marker, sign or exponent digit) in every
// place of the text: each of the 32 lanes the digits are checked in at
// once, the digits and the marker behind them, the exponent's bytes.
TEST(FromChars, Binary128ByteOutOfPlaceInEveryLaneIsRead) {
  const unsigned char bad[] = {0x00, '/', ':', '.', 'e', 'E', '-', '+', ' ',  0x7F,
                               0x80, 0xAF, 0xB0, 0xB5, 0xB9, 0xBA, 0xC0, 0xE5, 0xFF};
  std::mt19937_64 rng(38);
  const std::string m = mantissas_of_36_digits(rng).back();
  for (const char *ending : {"e-7", "e12", "E+5"}) {
    const std::string base = m + ending;
    for (size_t at = 0; at < base.size(); ++at)
      for (const unsigned char b : bad) {
        std::string text = base;
        text[at] = static_cast<char>(b);
        for (auto fmt : formats) expect_exact_binary128(text, fmt);
      }
  }
}

// The C entry: an end pointer and an error code, the value in the kind's
// storage; a bad kind or format is refused.
TEST(FromChars, CEntryReportsEndAndErrorAndRefusesBadKinds) {
  const char text[] = "-2.5e1x";
  double d = 0;
  const char *end = nullptr;
  EXPECT_EQ(quadlist_from_chars(text, text + 7, &d, 8, QUADLIST_CHARS_GENERAL, &end), 0);
  EXPECT_EQ(end, text + 6);
  EXPECT_EQ(d, -25.0);
  EXPECT_EQ(quadlist_from_chars(text, text + 7, &d, 8, QUADLIST_CHARS_FIXED, &end), 0);
  EXPECT_EQ(end, text + 4);
  EXPECT_EQ(d, -2.5);
  for (int kind : {0, 1, 2, 12, 32})
    EXPECT_EQ(quadlist_from_chars(text, text + 7, &d, kind, QUADLIST_CHARS_GENERAL, &end), EINVAL);
  for (int format : {0, 5, 7, -1})
    EXPECT_EQ(quadlist_from_chars(text, text + 7, &d, 8, format, &end), EINVAL);
  EXPECT_EQ(end, text);
  EXPECT_EQ(d, -2.5);
  EXPECT_EQ(quadlist_from_chars(text, text + 7, &d, 8, QUADLIST_CHARS_GENERAL, nullptr), 0);
  const char big[] = "1e999999";
  EXPECT_EQ(quadlist_from_chars(big, big + 8, &d, 8, QUADLIST_CHARS_GENERAL, &end), ERANGE);
  EXPECT_EQ(end, big + 8);
  EXPECT_EQ(d, -25.0);
}

}  // namespace
