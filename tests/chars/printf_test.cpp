// quadlist_snprintf against the C library's snprintf (double and long
// double, every real conversion with every flag, widths and precisions,
// literal and '*') and against libquadmath's quadmath_snprintf (binary128,
// the same), truncation into short buffers, and the conversions it hands
// to the C library mixed in one format.
//
// libquadmath, once loaded, registers its "Q" with the C library's printf,
// which then takes another way through some formats (a '0' flag with a
// negative '*' width pads with zeros on the right): the C library is the
// reference only in the program without it (printf_tests), libquadmath in
// printf128_tests.

#include <quadlist/quadlist.h>

#include <gtest/gtest.h>
#if PRINTF_REFERENCE_QUADMATH
#include <quadmath.h>
#endif

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char letters[] = "eEfFgGaA";
const char *const flag_sets[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " #", "#0", "-#", "- 0#+"};

// A printf conversion: flags, width (-1 none, -2 '*'), precision (-1
// none, -2 '*'), length, letter.
std::string conversion(const char *flags, int width, int precision, const char *length, char letter) {
  std::string f = std::string("%") + flags;
  if (width == -2) f += "*";
  else if (width >= 0) f += std::to_string(width);
  if (precision == -2) f += ".*";
  else if (precision >= 0) f += "." + std::to_string(precision);
  return f + length + letter;
}

struct both {
  std::string expected, got;
  int expected_n, got_n;
};

// The same format and arguments through the reference and quadlist_snprintf
// into buffers of `size` bytes (with guard bytes around).
template <class Reference, class... Args>
both run(Reference reference, size_t size, const char *format, Args... args) {
  std::vector<char> a(size + 16, '#'), b(size + 16, '#');
  both r;
  r.expected_n = reference(a.data() + 8, size, format, args...);
  r.got_n = quadlist_snprintf(b.data() + 8, size, format, args...);
  r.expected.assign(a.begin(), a.end());
  r.got.assign(b.begin(), b.end());
  return r;
}

int c_snprintf(char *buf, size_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, size, format, ap);
  va_end(ap);
  return n;
}

template <class T>
std::vector<T> printf_values(std::mt19937_64 &rng, int count) {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {T(0), -T(0), L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(),
                      L::denorm_min(), L::max(), T(1), T(0.5), T(9.5), T(0.0001), T(99999.95),
                      T(1e-5), T(123456789), T(1) / T(3)};
  std::uniform_real_distribution<double> e(-40, 40);
  for (int i = 0; i < count; ++i) {
    T x = T(std::pow(10.0L, (long double)e(rng))) * (rng() % 2 ? 1 : -1);
    if (i % 4 == 0) {
      uint64_t bits = rng();
      if constexpr (sizeof(T) == 8) std::memcpy(&x, &bits, 8);
    }
    v.push_back(x);
  }
  return v;
}

template <class T, class Reference>
int compare_conversions(Reference reference, const char *length, const std::vector<T> &values,
                        std::mt19937_64 &rng, int max_precision) {
  int failures = 0;
  for (T v : values) {
    for (const char *flags : flag_sets) {
      for (const char *l = letters; *l != 0; ++l) {
        int width = std::vector<int>{-1, 0, 1, 12, 40, -2}[rng() % 6];
        int precision = std::vector<int>{-1, 0, 1, 3, 6, 17, 21, 36, int(rng() % max_precision), -2}[rng() % 10];
        int star_width = int(rng() % 60) - 20, star_precision = int(rng() % 50) - 5;
        // quadmath_snprintf takes a negative '*' precision of %Qa for 0
        // (and adds it to the width); C's rule, and quadlist's, is none.
        if (length[0] == 'Q' && (*l | 0x20) == 'a' && star_precision < 0) star_precision = -star_precision;
        std::string f = conversion(flags, width, precision, length, *l);
        both r;
        size_t size = rng() % 4 == 0 ? rng() % 20 : 8000;
        if (width == -2 && precision == -2) r = run(reference, size, f.c_str(), star_width, star_precision, v);
        else if (width == -2) r = run(reference, size, f.c_str(), star_width, v);
        else if (precision == -2) r = run(reference, size, f.c_str(), star_precision, v);
        else r = run(reference, size, f.c_str(), v);
        if ((r.expected != r.got || r.expected_n != r.got_n) && failures++ < 10)
          ADD_FAILURE() << f << " (" << star_width << ", " << star_precision << ") size " << size
                        << "\n  reference: " << r.expected_n << " " << r.expected.substr(0, 200)
                        << "\n  quadlist:  " << r.got_n << " " << r.got.substr(0, 200);
      }
    }
  }
  return failures;
}

int quadlist_vsnprintf_call(char *buf, size_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = quadlist_vsnprintf(buf, size, format, ap);
  va_end(ap);
  return n;
}

// A format that is one real conversion with at most a precision and a
// length takes a short way of its own in both entry points: each format of
// the table with each value, into buffers of every size around the text's
// end (where it turns from cut to whole) and a large one, against
// the reference byte for byte, guard bytes and return value included.
template <class T, class Reference>
int compare_usual_formats(Reference reference, const std::vector<const char *> &formats,
                          const std::vector<T> &values) {
  int failures = 0;
  for (const char *f : formats) {
    for (T v : values) {
      char probe[1];
      const int length = reference(probe, 0, f, v);
      // Every size up to 80 or eight past the text (the short way wants
      // room for the longest exponent), and those around a longer text's end.
      std::vector<size_t> sizes = {8000};
      for (int size = 0; size <= length + 8; ++size)
        if (size <= 80 || size >= length - 1) sizes.push_back(size_t(size));
      for (size_t size : sizes) {
        both r = run(reference, size, f, v);
        std::vector<char> b(size + 16, '#');
        const int vn = quadlist_vsnprintf_call(b.data() + 8, size, f, v);
        const std::string vgot(b.begin(), b.end());
        if ((r.expected != r.got || r.expected_n != r.got_n || vgot != r.expected ||
             vn != r.expected_n) &&
            failures++ < 10)
          ADD_FAILURE() << f << " size " << size << "\n  reference:  " << r.expected_n << " "
                        << r.expected << "\n  snprintf:   " << r.got_n << " " << r.got
                        << "\n  vsnprintf:  " << vn << " " << vgot;
      }
    }
  }
  return failures;
}

#if !PRINTF_REFERENCE_QUADMATH

TEST(Snprintf, DoubleEveryConversionFlagWidthPrecision) {
  std::mt19937_64 rng(1);
  EXPECT_EQ(compare_conversions(c_snprintf, "", printf_values<double>(rng, 300), rng, 400), 0);
  EXPECT_EQ(compare_conversions(c_snprintf, "l", printf_values<double>(rng, 30), rng, 400), 0);
}

TEST(Snprintf, LongDoubleEveryConversionFlagWidthPrecision) {
  std::mt19937_64 rng(2);
  EXPECT_EQ(compare_conversions(c_snprintf, "L", printf_values<long double>(rng, 200), rng, 400), 0);
}

#endif

#if QUADLIST_HAS_FLOAT128 && PRINTF_REFERENCE_QUADMATH
TEST(Snprintf, Binary128LikeQuadmath) {
  std::mt19937_64 rng(3);
  std::vector<__float128> values;
  for (long double v : printf_values<long double>(rng, 200)) values.push_back(v);
  for (int i = 0; i < 100; ++i) {
    uint64_t words[2] = {rng(), rng()};
    __float128 v;
    std::memcpy(&v, words, sizeof v);
    values.push_back(v);
  }
  values.push_back(1 / (__float128)3);
  EXPECT_EQ(compare_conversions(quadmath_snprintf, "Q", values, rng, 400), 0);
}
#endif

#if QUADLIST_HAS_FLOAT128 && PRINTF_REFERENCE_QUADMATH
// The usual formats of binary128 (those of x87 beside them in the other
// program): the same classes of values from their bit patterns.
TEST(Snprintf, UsualFormatsEverySizeBinary128) {
  const uint64_t sign = 1ull << 63;
  const uint64_t words[][2] = {
      {0, 0},                                                 // zero
      {sign, 0},                                              // negative zero
      {0, 1},                                                 // the smallest subnormal
      {0x0000FFFFFFFFFFFFull, ~0ull},                         // the largest subnormal
      {0x0001000000000000ull, 0},                             // the smallest normal
      {0x3FFF000000000000ull, 0},                             // 1
      {sign | 0x3FFEFFFFFFFFFFFFull, ~0ull},                  // below -1: carries to 1
      {0x3FFFFFFFFFFFFFFFull, ~0ull},                         // below 2
      {0x3FFF000000001000ull, 0},                             // 1 + 2^-36: a tie at 36 digits
      {sign | 0x3FFF000000003000ull, 0},                      // -(1 + 3 x 2^-36): a tie, rounded up
      {0x3FC0FEDCBA987654ull, 0x3210FEDCBA987654ull},         // 2^-63: the exact scaling's end
      {0x3FBFFEDCBA987654ull, 0x3210FEDCBA987654ull},         // past it
      {0x4076FEDCBA987654ull, 0x3210FEDCBA987654ull},         // 2^119: its other end
      {0x4077FEDCBA987654ull, 0x3210FEDCBA987654ull},         // past it
      {0x40023FFFFFFFFFFFull, ~0ull},                         // below 10: carries to 10
      {0x3FEF000000000000ull, 0x0123456789ABCDEFull},         // about 1.5e-5
      {sign | 0x4149000000000000ull, 0x8000000000000001ull},  // about -2e99
      {0x00F0000000000000ull, 0x5555555555555555ull},         // about 1e-4860
      {0x7FFEFFFFFFFFFFFFull, ~0ull},                         // the largest
      {0x7FFF000000000000ull, 0},                             // infinity
      {sign | 0x7FFF800000000000ull, 0},                      // a negative NaN
  };
  std::vector<__float128> values;
  for (const auto &w : words) {
    const uint64_t little[2] = {w[1], w[0]};
    __float128 v;
    std::memcpy(&v, little, sizeof v);
    values.push_back(v);
  }
  values.push_back(1 / (__float128)3);
  EXPECT_EQ(compare_usual_formats(quadmath_snprintf,
                                  {"%.35Qe", "%.35QE", "%Qe", "%.0Qe", "%.1Qe", "%.36Qe", "%.37Qe",
                                   "%.60Qe", "%.35Qf", "%.35Qg", "%Qa", "%.000000035Qe"},
                                  values),
            0);
}
#endif

#if QUADLIST_HAS_FLOAT128 && PRINTF_REFERENCE_QUADMATH
// Formats that begin as "%.35Qe" and go on (which quadmath_snprintf, one
// conversion only, refuses) take the general walk: quadmath_snprintf's
// "%.35Qe" text and then the rest, into a buffer of every size up to it.
TEST(Snprintf, FormatsThatBeginAsTheUsualOne) {
  const __float128 v = 1 + 1 / (__float128)3;
  char usual[64];
  quadmath_snprintf(usual, sizeof usual, "%.35Qe", v);
  for (const char *rest : {" ", "%%", "e", "|%d"}) {
    const std::string format = std::string("%.35Qe") + rest;
    const std::string want = std::string(usual) + (rest[0] == '%' && rest[1] == '%' ? "%" : rest[0] == '|' ? "|7" : rest);
    for (size_t size = 0; size <= want.size() + 1; ++size) {
      std::vector<char> b(size + 16, '#');
      const int got = quadlist_snprintf(b.data() + 8, size, format.c_str(), v, 7);
      EXPECT_EQ(got, int(want.size())) << format;
      const std::string written(b.data() + 8, size == 0 ? 0 : std::min(size - 1, want.size()));
      EXPECT_EQ(written, want.substr(0, written.size())) << format << " size " << size;
      if (size > 0) EXPECT_EQ(b[8 + written.size()], '\0') << format << " size " << size;
      EXPECT_EQ(b[8 + size], '#') << format << " size " << size << ": written past the buffer";
    }
  }
}
#endif

#if !PRINTF_REFERENCE_QUADMATH

// The x87 value of a biased exponent and a significand (its integer bit included).
long double x87_pattern(uint16_t exponent, uint64_t significand) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &exponent, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The usual formats of double and long double: zeros, the smallest and
// largest of each kind, values whose digits carry into a new first digit,
// exponents of one to four digits, infinities and NaNs, and an x87
// pattern without its integer bit (which the processor refuses).
TEST(Snprintf, UsualFormatsEverySize) {
  using D = std::numeric_limits<double>;
  const std::vector<double> doubles = {0.0, -0.0, D::denorm_min(), D::min(), 1.0, -std::nextafter(1.0, 0.0),
                                       std::nextafter(10.0, 0.0), 1e-5, -1e100, D::max(), D::infinity(),
                                       -D::quiet_NaN(), 1.0 / 3};
  EXPECT_EQ(compare_usual_formats(c_snprintf,
                                  {"%e", "%.17e", "%.0e", "%.16E", "%.18e", "%.40e", "%.3f", "%.100f",
                                   "%g", "%.12G", "%a", "%.3A", "%.000000017e"},
                                  doubles),
            0);
  using L = std::numeric_limits<long double>;
  std::vector<long double> longs = {0.0L, -0.0L, L::denorm_min(), L::min(), 1.0L,
                                    -std::nextafter(1.0L, 0.0L), std::nextafter(10.0L, 0.0L), 1e-5L,
                                    -1e100L, 1e-4000L, -1e4000L, L::max(), L::infinity(),
                                    0x1.0000000001p0L, 0x1.fedcba9876543p-63L, 0x1.fedcba9876543p119L,
                                    -L::quiet_NaN(), 1.0L / 3};
  // An x87 pattern with exponent 0x3FFF and the integer bit clear.
  if (L::digits == 64) longs.push_back(x87_pattern(0x3FFF, 0x4000000000000000ull));
  EXPECT_EQ(compare_usual_formats(c_snprintf,
                                  {"%Le", "%.20Le", "%.35Le", "%.0Le", "%.1LE", "%.36Le", "%.37Le", "%.50Le",
                                   "%.3Lf", "%.25Lg", "%La"},
                                  longs),
            0);
  // Exponent 0 with the integer bit set weighs like exponent 1 here, as on
  // the processor (the C library takes the bit for none): the short way
  // writes what the general walk writes.
  if (L::digits == 64) {
    const long double pseudo_denormal = x87_pattern(0, 0x8000000000000001ull);
    for (const char *f : {"%.20Le", "%.0Le", "%.36LE"}) {
      char usual[64], general[64];
      const std::string with_flag = std::string("%-") + (f + 1);  // '-' without a width: the walk
      EXPECT_EQ(quadlist_snprintf(usual, sizeof usual, f, pseudo_denormal),
                quadlist_snprintf(general, sizeof general, with_flag.c_str(), pseudo_denormal));
      EXPECT_STREQ(usual, general) << f;
    }
  }
}

// Other conversions between the real ones go to the C library with their
// arguments in order.
TEST(Snprintf, OtherConversionsInBetween) {
  const char *format = "[%d|%5s|%-3c|%p|%%|%+.3e|%lld|%zu|%#x|%hhd|%ls|%08.3f|%jd|%-*d|%.*s|%Lg]";
  int x = 0;
  for (size_t size : {0, 1, 10, 40, 400}) {
    std::vector<char> a(size + 1, '#'), b(size + 1, '#');
    int na = c_snprintf(a.data(), size, format, -42, "ab", 'z', (void *)&x, 1.5, -7ll, size_t(9), 255, 300,
                        L"wide", 2.25, intmax_t(-1), 4, 3, 5, "abcdefgh", 1e300L);
    int nb = quadlist_snprintf(b.data(), size, format, -42, "ab", 'z', (void *)&x, 1.5, -7ll, size_t(9), 255,
                               300, L"wide", 2.25, intmax_t(-1), 4, 3, 5, "abcdefgh", 1e300L);
    EXPECT_EQ(na, nb);
    EXPECT_EQ(std::string(a.begin(), a.end()), std::string(b.begin(), b.end())) << size;
  }
  int n1 = -1, n2 = -1;
  char buf[64];
  EXPECT_EQ(quadlist_snprintf(buf, 4, "ab%ncdef%.2f%hn", &n1, 1.0, (short *)&n2), 10);
  EXPECT_EQ(n1, 2);
  EXPECT_EQ(short(n2), 10);
  EXPECT_STREQ(buf, "abc");
}

// A format that ends inside a conversion is one it does not know: -1, and
// nothing read past the format's end (each format sits in a heap block of
// its own size, where the sanitizers see any read beyond it).
TEST(Snprintf, FormatEndingInsideAConversion) {
  for (const char *f : {"%", "%.", "%.35", "%L", "%Q", "%.35Q", "%+"}) {
    size_t n = std::strlen(f) + 1;
    std::unique_ptr<char[]> format(new char[n]);
    std::memcpy(format.get(), f, n);
    char buf[16] = "unchanged";
    EXPECT_EQ(quadlist_snprintf(buf, sizeof buf, format.get(), 1.0), -1) << f;
  }
}

// Far more digits than fit the usual buffer, with and without padding, and
// counted in full when the buffer is short.
TEST(Snprintf, LongTexts) {
  for (const char *f : {"%.5000f", "%+20000.4000e", "%-#30000.12000g", "%.20000a", "%.20000La", "%#.30000Lg",
                        "%025000.17000Lf"}) {
    for (size_t size : {size_t(100), size_t(70000)}) {
      std::vector<char> a(size, '#'), b(size, '#');
      bool is_long = std::strchr(f, 'L') != nullptr;
      int na = is_long ? c_snprintf(a.data(), size, f, 1e-4000L) : c_snprintf(a.data(), size, f, 1e300);
      int nb = is_long ? quadlist_snprintf(b.data(), size, f, 1e-4000L) : quadlist_snprintf(b.data(), size, f, 1e300);
      EXPECT_EQ(na, nb) << f;
      EXPECT_TRUE(a == b) << f << " " << size;
    }
  }
}

#endif

}  // namespace
