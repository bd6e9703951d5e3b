// os << quadlist::value(x) against os << x, and {fmt} with
// quadlist::value(x) against {fmt}'s own double and long double, for every
// stream flag and format specification; binary128 in {fmt} against
// quadmath_snprintf; quadlist::list(x) with fill, align and width.

#include <quadlist/fmt.h>

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The constants are double literals, so the long double list holds the double nearest 0.1, while
// T(1) / T(3) is computed in T and fills its whole significand. 0.0001 and 1e-5 lie on either side
// of the point where a general format turns to an exponent.
template <class T>
std::vector<T> sample_values() {
  using L = std::numeric_limits<T>;
  return {T(0), -T(0), T(1), T(0.1), T(-2.5), T(1) / T(3), T(1e22), T(123456789), T(1e-5), T(0.0001),
          T(9.9999999e15), T(1e16), L::max(), L::denorm_min(), L::infinity(), -L::infinity(),
          L::quiet_NaN(), T(-1.5e-300), T(65536), T(0.5)};
}

template <class T>
void streams_like_double() {
  using std::ios_base;
  // Both field bits together select hexadecimal, as std::hexfloat does, and no bit at all selects
  // the general format.
  const ios_base::fmtflags fields[] = {ios_base::fmtflags(), ios_base::fixed, ios_base::scientific,
                                       ios_base::fixed | ios_base::scientific};
  const ios_base::fmtflags adjusts[] = {ios_base::fmtflags(), ios_base::left, ios_base::right,
                                        ios_base::internal};
  int failures = 0;
  // Each of the 20 values meets 4 x 4 x 8 x 5 x 3 = 1920 settings, 38400 comparisons for a type.
  for (T v : sample_values<T>())
    for (ios_base::fmtflags field : fields)
      for (ios_base::fmtflags adjust : adjusts)
        for (int extra = 0; extra < 8; ++extra)
          for (int precision : {0, 1, 6, 17, 30})
            for (int width : {0, 7, 40}) {
              // Both streams get their state from this one lambda, so a difference in the texts
              // can only come from the insertion.
              auto setup = [&](std::ostream &os) {
                // flags() replaces the whole set, so it has to come before the setf calls, which
                // add to it.
                os.flags(field | adjust);
                if (extra & 1) os.setf(ios_base::showpos);
                if (extra & 2) os.setf(ios_base::showpoint);
                if (extra & 4) os.setf(ios_base::uppercase);
                os.precision(precision);
                // An insertion of a number resets the width to 0, so the '|' after it shows
                // whether value() does the same: with width 7 left standing, the bar would get six
                // blanks before it.
                os.width(width);
                if (width == 40) os.fill('*');
              };
              std::ostringstream a, b;
              setup(a);
              setup(b);
              a << v << '|';
              b << quadlist::value(v) << '|';
              // The count goes up on each mismatch but only the first ten are printed, so that one
              // broken setting doesn't flood the log.
              if (a.str() != b.str() && failures++ < 10)
                ADD_FAILURE() << "flags " << std::hex << (field | adjust) << std::dec << " extra " << extra
                              << " precision " << precision << " width " << width << "\n  <<:     " << a.str()
                              << "\n  value: " << b.str();
            }
  EXPECT_EQ(failures, 0);
}

TEST(Streams, DoubleLikeInsertion) { streams_like_double<double>(); }
TEST(Streams, LongDoubleLikeInsertion) { streams_like_double<long double>(); }

const char *const specs[] = {
    "{}", "{:e}", "{:E}", "{:f}", "{:F}", "{:g}", "{:G}", "{:a}", "{:A}", "{:.0}", "{:.3}", "{:.17}",
    "{:.30}", "{:#}", "{:#.3}", "{:#g}", "{:#.0e}", "{:#.0f}", "{:#a}", "{:.0a}", "{:.3a}", "{:+}",
    "{:-}", "{: }", "{:+.2e}", "{: .5f}", "{:10}", "{:<10}", "{:>12.3e}", "{:^15}", "{:*^15}",
    "{:*<12.1f}", "{:010}", "{:+010.2e}", "{:<010}", "{:010a}", "{:^+9}", "{:08}", "{:.40f}", "{:.25e}",
    "{:30.20g}", "{:x>25}", "{:#20.10G}", "{:L}", "{:.2Lf}"};

template <class T>
void fmt_like_own() {
  int failures = 0;
  for (T v : sample_values<T>())
    for (const char *spec : specs) {
      // {fmt} 9 writes long doubles below 1 with all their exact digits
      // whatever the precision of an f: not a reference there.
      std::string_view s = spec;
      // A long double no wider than a double skips nothing. NaN compares false with 1 and stays
      // in; zeros are left out along with the small values.
      if (sizeof(T) > 8 && std::fabs(v) < 1 && (s.find('f') != s.npos || s.find('F') != s.npos)) continue;
      // The specifications come from a table, and {fmt} checks a plain format string at compile
      // time; runtime() moves that check to the call.
      std::string a = fmt::format(fmt::runtime(spec), v);
      std::string b = fmt::format(fmt::runtime(spec), quadlist::value(v));
      if (a != b && failures++ < 10) ADD_FAILURE() << spec << "\n  fmt:   " << a << "\n  value: " << b;
    }
  // Width and precision from arguments.
  EXPECT_EQ(fmt::format("{:{}.{}e}", quadlist::value(T(1) / T(3)), 20, 5), fmt::format("{:{}.{}e}", T(1) / T(3), 20, 5));
  // With explicit indices argument 1 is the width of argument 0, so the nested field must be
  // looked up by number and not taken as the next argument.
  EXPECT_EQ(fmt::format("{0:{1}}", quadlist::value(T(2)), 6), fmt::format("{0:{1}}", T(2), 6));
  EXPECT_EQ(failures, 0);
}

TEST(Fmt, DoubleLikeFmt) { fmt_like_own<double>(); }
TEST(Fmt, LongDoubleLikeFmt) { fmt_like_own<long double>(); }

#if QUADLIST_HAS_FLOAT128
// The buffer holds 255 characters and the terminator; a longer text would come back cut, so keep
// the precisions used below well under that.
std::string quadmath(const char *format, __float128 v) {
  char buf[256];
  quadmath_snprintf(buf, sizeof buf, format, v);
  return buf;
}

TEST(Fmt, Binary128) {
  __float128 third = 1 / (__float128)3;
  EXPECT_EQ(fmt::format("{:.30e}", third), quadmath("%.30Qe", third));
  // A third rounds to 0 at no decimals; '#' keeps the point and '+' the sign.
  EXPECT_EQ(fmt::format("{:+#.0f}", third), quadmath("%+#.0Qf", third));
  EXPECT_EQ(fmt::format("{:a}", third), quadmath("%Qa", third));
  EXPECT_EQ(fmt::format("{:.40g}", -third), quadmath("%.40Qg", -third));
  // Without type or precision the expected texts are written out, since no printf conversion
  // chooses the number of digits by the value.
  EXPECT_EQ(fmt::format("{}", third), "0.3333333333333333333333333333333333");
  EXPECT_EQ(fmt::format("{}", (__float128)1 / 4), "0.25");
  EXPECT_EQ(fmt::format("{}", (__float128)1e15), "1000000000000000");
  EXPECT_EQ(fmt::format("{}", (__float128)1e20), "1e+20");
  // The cast binds first, so the product is taken in binary128, where 1e32 is exact (5^32 needs 75
  // bits).
  EXPECT_EQ(fmt::format("{}", (__float128)1e16 * 1e16), "1e+32");
  EXPECT_EQ(fmt::format("{:*>8}", (__float128)0.5), "*****0.5");
  EXPECT_EQ(fmt::format("{:#}", (__float128)2), "2.0");
}
#endif

TEST(Fmt, ListFieldWithFillAlignWidth) {
  std::string field = quadlist::format(1.0 / 3);
  EXPECT_EQ(fmt::format("{}", quadlist::list(1.0 / 3)), field);
  // The field is 25 characters wide: 31 leaves six to fill, three on each side, and 27 below
  // leaves two.
  EXPECT_EQ(fmt::format("{:*^31}", quadlist::list(1.0 / 3)), "***" + field + "***");
  EXPECT_EQ(fmt::format("{:>27}", quadlist::list(1.0 / 3)), "  " + field);
  // The trimmed text has 19 characters, so a width of 20 taken from the arguments adds one blank
  // on the right.
  EXPECT_EQ(fmt::format("{:<{}}", quadlist::list(1.0 / 3, quadlist::flags::trim), 20),
            "0.33333333333333331 ");
  // A list field takes no precision. runtime() lets the bad specification compile, so that the
  // refusal arrives as an exception.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.3}"), quadlist::list(1.0)), fmt::format_error);
}

}  // namespace
