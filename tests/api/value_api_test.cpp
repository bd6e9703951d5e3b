// The value API's contracts around the fields: what to_list_chars may touch, how
// a list item sits in a formatted stream, what a bad kind leaves behind, and
// the messages of status codes.  The fields themselves are checked against
// the exact reference by format_test.py.
#include <quadlist/quadlist.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <complex>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// One value of each type the C++ forms take.
const auto values = std::make_tuple(
    1.0f / 3, -2.5, 1.0L / 3, __float128(1) / 3, std::complex<float>(1, -2),
    std::complex<double>(1e300, -0.1), std::complex<long double>(-3, 1e-30),
    quadlist::complex128(__float128(1) / 7));

template <class F>
void for_each_value(F f) {
  std::apply([&](const auto &...v) { (f(v), ...); }, values);
}

}  // namespace

// Every room from none to twice the longest field: the field when it fits,
// value_too_large when it does not, and never a byte at or past the end
// returned (the field's end, or `last`).
TEST(ToListChars, WritesNothingPastTheReturnedEnd) {
  for_each_value([](const auto &v) {
    const std::string field = quadlist::format(v);
    char buf[2 * QUADLIST_BUFFER_SIZE + 8];
    for (size_t room = 0; room <= 2 * QUADLIST_BUFFER_SIZE; ++room) {
      SCOPED_TRACE(testing::Message() << "field " << field << ", room " << room);
      std::memset(buf, '#', sizeof buf);
      auto r = quadlist::to_list_chars(buf, buf + room, v);
      const char *end = buf + room;
      if (room >= field.size()) {
        ASSERT_EQ(r.ec, std::errc());
        EXPECT_EQ(std::string(buf, r.ptr), field);
        end = r.ptr;
      } else {
        ASSERT_EQ(r.ec, std::errc::value_too_large);
        EXPECT_EQ(r.ptr, buf + room);
      }
      const char *past = buf + sizeof buf;
      ASSERT_EQ(std::string(end, past), std::string(size_t(past - end), '#'));
    }
  });
}

// A list item is inserted like a string: width, fill and adjustment apply,
// a narrower width cuts nothing, and the width is spent on it.
TEST(Ostream, ListItemsHonourWidthFillAndAdjustment) {
  const auto x = quadlist::list(2.5f, quadlist::flags::trim);  // "2.50000000"
  struct {
    const char *what;
    std::ostream &(*insert)(std::ostream &, const decltype(x) &);
    const char *want;
  } cases[] = {
      {"plain", [](std::ostream &os, const decltype(x) &v) -> std::ostream & { return os << v; },
       "2.50000000|"},
      {"width", [](std::ostream &os, const decltype(x) &v) -> std::ostream & {
         return os << std::setw(14) << v;
       }, "    2.50000000|"},
      {"left", [](std::ostream &os, const decltype(x) &v) -> std::ostream & {
         return os << std::left << std::setw(14) << v;
       }, "2.50000000    |"},
      {"fill", [](std::ostream &os, const decltype(x) &v) -> std::ostream & {
         return os << std::setfill('*') << std::right << std::setw(13) << v;
       }, "***2.50000000|"},
      {"internal, as for strings", [](std::ostream &os, const decltype(x) &v) -> std::ostream & {
         return os << std::internal << std::setw(12) << v;
       }, "  2.50000000|"},
      {"narrower than the field", [](std::ostream &os, const decltype(x) &v) -> std::ostream & {
         return os << std::setw(3) << v;
       }, "2.50000000|"},
  };
  for (const auto &c : cases) {
    std::ostringstream os;
    c.insert(os, x) << '|';  // padded only if the width were still pending
    EXPECT_EQ(os.str(), c.want) << c.what;
    EXPECT_EQ(os.width(), 0) << c.what;
  }

  // The untrimmed field of a complex value keeps its own blanks inside the
  // padding; a stream in a failed state receives nothing.
  std::ostringstream os;
  os << std::setw(40) << std::setfill('.') << quadlist::list(std::complex<float>(1, 2));
  EXPECT_EQ(os.str(), std::string(5, '.') + std::string(12, ' ') + "(1.00000000,2.00000000)");
  std::ostringstream failed;
  failed.setstate(std::ios::failbit);
  failed << quadlist::list(1.0);
  EXPECT_EQ(failed.str(), "");
}

// A kind without a field: -1 and an empty string where there is room, the
// rest of the buffer untouched and the value never read.
TEST(BadKind, LeavesAnEmptyString) {
  for (int kind : {0, 1, 2, 3, 5, 9, 12, 17, 32, -4, -8}) {
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(QUADLIST_BUFFER_SIZE)}) {
      for (auto fn : {quadlist_format_real, quadlist_format_complex}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", size " << size << ", "
                                        << (fn == quadlist_format_real ? "real" : "complex"));
        char buf[QUADLIST_BUFFER_SIZE + 1];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(fn(buf, size, nullptr, kind, QUADLIST_TRIM), -1);
        std::string want(sizeof buf, '#');
        if (size > 0) want[0] = '\0';
        EXPECT_EQ(std::string(buf, sizeof buf), want);
      }
    }
  }
}

// The messages of the codes a status variable can receive: the run-time's
// own, and the system's error numbers of an operating-system failure.
TEST(Strerror, GivesTheMessageOfEveryStatusCode) {
  struct {
    int code;
    const char *text;
  } own[] = {
      {0, "Successful return"},
      {-1, "End of file"},
      {-2, "End of record"},
      {5000, "Operating system error"},
      {5002, "Bad statement option"},
      {5005, "Unattached unit"},
      {5007, "Incorrect ACTION specified"},
      {5021, "Recursive I/O not allowed"},
      // no codes of the run-time
      {-3, "Unknown error code"},
      {5014, "Unknown error code"},
      {5020, "Unknown error code"},
      {5022, "Unknown error code"},
      {-100, "Unknown error code"},
      {1 << 30, "Unknown error code"},
  };
  for (const auto &c : own) EXPECT_STREQ(quadlist_strerror(c.code), c.text) << c.code;
  // Below the run-time's codes every number is the system's, known or not.
  for (int errnum : {EPERM, ENOENT, EIO, EBADF, EACCES, ENOSPC, EPIPE, EFBIG, 4999})
    EXPECT_STREQ(quadlist_strerror(errnum), std::strerror(errnum)) << errnum;
}

// A statement's status variable, then its message.
TEST(Strerror, NamesTheFailureOfAStatement) {
  int32_t status = -7;
  quadlist::record(-3, status) << 1.0;  // a negative unit was never opened
  EXPECT_EQ(status, 5002);
  EXPECT_STREQ(quadlist_strerror(status), "Bad statement option");
}
