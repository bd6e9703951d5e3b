// quadlist for C++: list fields of real and complex values as text, and
// output statements whose items carry their kind in their type.
//
//   char buf[QUADLIST_BUFFER_SIZE];
//   auto [end, ec] = quadlist::to_list_chars(buf, buf + sizeof buf, x);
//   auto [end, ec] = quadlist::to_chars(first, last, x, std::chars_format::fixed, 40);
//   std::string s = quadlist::format(x, quadlist::flags::trim);
//   std::cout << quadlist::list(x);
//   { quadlist::record(6) << "x =" << x; }       one record on unit 6
//
// Types: float (kind 4), double (8), long double (10 on x86, 16 where it is
// binary128), __float128 (16), std::complex of float, double and long
// double, and the compiler's complex binary128 (quadlist::complex128, GNU
// _Complex with mode TC).  Any other type does not compile.
//
// C++17 or later, with g++ or clang++.  quadlist::record issues output
// statements, so this header brings <quadlist/runtime.h> along.
#ifndef QUADLIST_QUADLIST_HPP
#define QUADLIST_QUADLIST_HPP

#if __cplusplus < 201703L
#error "<quadlist/quadlist.hpp> needs C++17 or later (-std=c++17)"
#endif

#include <quadlist/quadlist.h>
#include <quadlist/runtime.h>

#include <cerrno>
#include <charconv>
#include <complex>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace quadlist {

// QUADLIST_PLUS, QUADLIST_DECIMAL_COMMA and QUADLIST_TRIM.
enum class flags : unsigned {
  none = 0,
  plus = QUADLIST_PLUS,
  decimal_comma = QUADLIST_DECIMAL_COMMA,
  trim = QUADLIST_TRIM,
};
constexpr flags operator|(flags a, flags b) noexcept {
  return flags(unsigned(a) | unsigned(b));
}

#if QUADLIST_HAS_FLOAT128
// The compiler's complex binary128, two __float128 parts.  A typedef, not an
// alias declaration: clang applies the mode attribute only to a typedef (an
// alias would be an 8-byte complex float).  _Complex is a C extension to
// C++, hence __extension__.
__extension__ typedef _Complex float __attribute__((mode(TC))) complex128;
static_assert(sizeof(complex128) == 2 * sizeof(__float128),
              "quadlist::complex128 must be the complex binary128 type");
#endif

namespace detail {

// The kind of a type, and whether it is complex; kind 0: no kind.
template <class T>
struct kind_of {
  static constexpr int kind = 0;
  static constexpr bool complex = false;
};
template <int K, bool C>
struct kind_is {
  static constexpr int kind = K;
  static constexpr bool complex = C;
};
template <> struct kind_of<float> : kind_is<4, false> {};
template <> struct kind_of<double> : kind_is<8, false> {};
template <> struct kind_of<std::complex<float>> : kind_is<4, true> {};
template <> struct kind_of<std::complex<double>> : kind_is<8, true> {};
#if QUADLIST_LDBL_KIND
template <> struct kind_of<long double> : kind_is<QUADLIST_LDBL_KIND, false> {};
template <> struct kind_of<std::complex<long double>> : kind_is<QUADLIST_LDBL_KIND, true> {};
#endif
#if QUADLIST_HAS_FLOAT128
template <> struct kind_of<__float128> : kind_is<16, false> {};
template <> struct kind_of<complex128> : kind_is<16, true> {};
#endif

// Whether T has a kind, and the constraint of the function templates below.
template <class T>
inline constexpr bool is_value = kind_of<T>::kind != 0;
template <class T>
using if_value = std::enable_if_t<is_value<T>, int>;

template <class T, if_value<T> = 0>
int edit(char *buf, size_t size, const T &v, flags f) noexcept {
  return (kind_of<T>::complex ? quadlist_format_complex : quadlist_format_real)(
      buf, size, &v, kind_of<T>::kind, unsigned(f));
}

// Where a statement stands in the program's source, for error reports: the
// default arguments take the place of the statement object's construction.
struct statement_site {
  const char *file;
  int line;
  statement_site(const char *f = __builtin_FILE(), int l = __builtin_LINE()) noexcept
      : file(f), line(l) {}
};

// A value and its flags, for operator<< and {fmt}.
template <class T>
struct list_item {
  T value;
  quadlist::flags flags;
};

}  // namespace detail

// The value's list field into [first, last), without a terminating NUL:
// {last of the field, errc()}, or {last, errc::value_too_large} when the
// range is too short (its contents are then unspecified).  Nothing is
// written at or past the returned end.
template <class T, detail::if_value<T> = 0>
std::to_chars_result to_list_chars(char *first, char *last, T value, flags f = flags::none) noexcept {
  size_t room = size_t(last - first);
  // Edited aside: the C function ends its text with a NUL, which the range
  // must not receive.
  char buf[QUADLIST_BUFFER_SIZE];
  size_t n = size_t(detail::edit(buf, sizeof buf, value, f));
  if (n > room) return {last, std::errc::value_too_large};
  std::memcpy(first, buf, n);
  return {first + n, std::errc()};
}

// The value's list field as a string.
template <class T, detail::if_value<T> = 0>
std::string format(T value, flags f = flags::none) {
  char buf[QUADLIST_BUFFER_SIZE];
  int n = detail::edit(buf, sizeof buf, value, f);
  return std::string(buf, size_t(n));
}

// `os << quadlist::list(x)` writes x's list field, as a formatted output of
// its text: the stream's width, fill and adjustment apply (the width is then
// reset to 0), as for a string.  {fmt} takes it too, with <quadlist/fmt.h>.
template <class T, detail::if_value<T> = 0>
detail::list_item<T> list(T value, flags f = flags::none) noexcept {
  return {value, f};
}

namespace detail {
template <class T>
std::ostream &operator<<(std::ostream &os, const list_item<T> &item) {
  char buf[QUADLIST_BUFFER_SIZE];
  int n = edit(buf, sizeof buf, item.value, item.flags);
  return os << std::string_view(buf, size_t(n));
}
}  // namespace detail

// ---- Standard layouts: std::to_chars for every real kind ----------------
//
// quadlist::to_chars(first, last, x), (..., fmt) and (..., fmt, precision)
// for float, double, long double and __float128, with std::to_chars'
// contract and text: shortest digits that read back as x, or x rounded
// exactly to any precision; {ptr, errc::value_too_large} with ptr == last
// when the range is too short.

namespace detail {

inline int chars_layout(std::chars_format fmt) noexcept {
  switch (fmt) {
    case std::chars_format::scientific: return QUADLIST_CHARS_SCIENTIFIC;
    case std::chars_format::fixed: return QUADLIST_CHARS_FIXED;
    case std::chars_format::hex: return QUADLIST_CHARS_HEX;
    case std::chars_format::general: return QUADLIST_CHARS_GENERAL;
    default: return -1;
  }
}

template <class T>
inline constexpr bool is_real_v = kind_of<T>::kind != 0 && !kind_of<T>::complex;

template <class T>
std::to_chars_result real_to_chars(char *first, char *last, const T &value, int layout,
                                   int precision) noexcept {
  quadlist_to_chars_result r =
      quadlist_to_chars(first, last, &value, kind_of<T>::kind, layout, precision);
  return {r.ptr, r.ec == 0 ? std::errc() : r.ec == EOVERFLOW ? std::errc::value_too_large
                                                             : std::errc::invalid_argument};
}

}  // namespace detail

template <class T, std::enable_if_t<detail::is_real_v<T>, int> = 0>
std::to_chars_result to_chars(char *first, char *last, T value) noexcept {
  return detail::real_to_chars(first, last, value, QUADLIST_CHARS_SHORTEST, -1);
}
template <class T, std::enable_if_t<detail::is_real_v<T>, int> = 0>
std::to_chars_result to_chars(char *first, char *last, T value, std::chars_format fmt) noexcept {
  return detail::real_to_chars(first, last, value, detail::chars_layout(fmt), -1);
}
template <class T, std::enable_if_t<detail::is_real_v<T>, int> = 0>
std::to_chars_result to_chars(char *first, char *last, T value, std::chars_format fmt,
                              int precision) noexcept {
  // A negative precision means none, as for printf: 6 digits, or all hex digits.
  int layout = detail::chars_layout(fmt);
  return detail::real_to_chars(first, last, value, layout,
                               precision >= 0 ? precision : layout == QUADLIST_CHARS_HEX ? -1 : 6);
}

// ---- Plain values on streams: os << quadlist::value(x) ------------------
//
// x as `os << x` writes a double: precision, fixed, scientific, hexfloat,
// showpos, showpoint, uppercase, width, fill and adjustfield, in the "C"
// locale's layout; for every real kind, __float128 included.

namespace detail {

template <class T>
struct plain_value {
  T value;
};

// The printf length of a kind's type.
template <class T>
constexpr const char *printf_length() noexcept {
  return std::is_same_v<T, long double> ? "L" : kind_of<T>::kind == 16 ? "Q" : "";
}

// v through quadlist_snprintf with one conversion: "%" flags ".*" length
// letter (precision < 0: none).
template <class T>
std::string printf_text(const T &v, const char *flags, int precision, char letter) {
  char format[16];
  char *f = format;
  *f++ = '%';
  while (*flags != 0) *f++ = *flags++;
  *f++ = '.';
  *f++ = '*';
  for (const char *l = printf_length<T>(); *l != 0; ++l) *f++ = *l;
  *f++ = letter;
  *f = 0;
  char buf[256];
  int n = quadlist_snprintf(buf, sizeof buf, format, precision, v);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
  std::string text(size_t(n) + 1, '\0');
  quadlist_snprintf(&text[0], text.size(), format, precision, v);
  text.resize(size_t(n));
  return text;
}

// Where std::internal pads a number: after its sign, else after a "0x".
inline size_t internal_point(const std::string &text) noexcept {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) return 1;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return 2;
  return 0;
}

template <class T>
std::ostream &operator<<(std::ostream &os, const plain_value<T> &x) {
  std::ios_base::fmtflags fl = os.flags();
  std::ios_base::fmtflags field = fl & std::ios_base::floatfield;
  bool upper = (fl & std::ios_base::uppercase) != 0;
  bool hex = field == (std::ios_base::fixed | std::ios_base::scientific);
  char letter = hex ? 'a' : field == std::ios_base::fixed ? 'f' : field == std::ios_base::scientific ? 'e' : 'g';
  if (upper && letter != 'f') letter = char(letter - 'a' + 'A');  // fixed stays %f, as for double
  char flags[3] = {};
  int n = 0;
  if (fl & std::ios_base::showpos) flags[n++] = '+';
  if (fl & std::ios_base::showpoint) flags[n++] = '#';
  std::string text = printf_text(x.value, flags, hex ? -1 : int(os.precision()), letter);
  std::streamsize width = os.width();
  os.width(0);
  if (width > std::streamsize(text.size())) {
    size_t pad = size_t(width) - text.size();
    std::ios_base::fmtflags adjust = fl & std::ios_base::adjustfield;
    size_t at = adjust == std::ios_base::left ? text.size()
                : adjust == std::ios_base::internal ? internal_point(text)
                                                    : 0;
    text.insert(at, pad, os.fill());
  }
  return os.write(text.data(), std::streamsize(text.size()));
}

}  // namespace detail

template <class T, std::enable_if_t<detail::is_real_v<T>, int> = 0>
detail::plain_value<T> value(T x) noexcept {
  return {x};
}

// One output statement: begins when constructed, takes one item per <<, and
// ends, writing its record, when it goes out of scope.  Items are character
// strings and the value types above; each value's kind follows from its type.
//
//   quadlist::record(6) << "third =" << 1.0 / 3;
//
// A statement that fails ends the program with an error report (status 2),
// unless it was given a status variable: it then receives the error code,
// and the statement's remaining items are skipped.
class record {
 public:
  explicit record(int unit, detail::statement_site where = {}) noexcept { begin(unit, where); }
  // `iostat` is set to 0 now and to the error code if the statement fails.
  record(int unit, int32_t &iostat, detail::statement_site where = {}) noexcept {
    iostat = 0;
    dt_.common.flags = HAS_IOSTAT;
    dt_.common.iostat = &iostat;
    begin(unit, where);
  }
  ~record() { st_write_done(&dt_); }
  record(const record &) = delete;
  record &operator=(const record &) = delete;

  template <class T>
  record &operator<<(const T &item) noexcept {
    if constexpr (std::is_convertible_v<const T &, std::string_view>) {
      std::string_view text = item;
      transfer_character_write(&dt_, text.data(), text.size());
    } else {
      static_assert(detail::is_value<T>,
                    "quadlist::record takes character strings and real or complex values of "
                    "kind 4, 8, 10 or 16 (float, double, long double, __float128 and their "
                    "complex types)");
      constexpr int kind = detail::kind_of<T>::kind;
      if constexpr (detail::kind_of<T>::complex)
        (kind == 16 ? transfer_complex128_write : transfer_complex_write)(&dt_, &item, kind);
      else
        (kind == 16 ? transfer_real128_write : transfer_real_write)(&dt_, &item, kind);
    }
    return *this;
  }

 private:
  void begin(int unit, const detail::statement_site &where) noexcept {
    dt_.common.flags |= LIST_FORMAT;
    dt_.common.unit = unit;
    dt_.common.filename = where.file;
    dt_.common.line = int32_t(where.line);
    st_write(&dt_);
  }

  st_parameter_dt dt_{};
};

// ---- Text to values ----------------------------------------------------------

// std::from_chars for float, double, long double and __float128, with the
// C++ library's behaviour for the first three (quadlist_from_chars): any
// number of digits, correctly rounded; {ptr, errc()}, {first,
// errc::invalid_argument} or {behind the number, errc::result_out_of_range},
// the value untouched on failure.
namespace detail {
inline std::from_chars_result from_chars_of(const char *first, const char *last, void *value,
                                            int kind, std::chars_format fmt) noexcept {
  const char *end = first;
  const int error = quadlist_from_chars(first, last, value, kind, int(fmt), &end);
  return {end, error == 0 ? std::errc() : std::errc(error)};
}
}  // namespace detail

inline std::from_chars_result from_chars(const char *first, const char *last, float &value,
                                         std::chars_format fmt = std::chars_format::general) noexcept {
  return detail::from_chars_of(first, last, &value, 4, fmt);
}
inline std::from_chars_result from_chars(const char *first, const char *last, double &value,
                                         std::chars_format fmt = std::chars_format::general) noexcept {
  return detail::from_chars_of(first, last, &value, 8, fmt);
}
#if QUADLIST_LDBL_KIND
inline std::from_chars_result from_chars(const char *first, const char *last, long double &value,
                                         std::chars_format fmt = std::chars_format::general) noexcept {
  return detail::from_chars_of(first, last, &value, QUADLIST_LDBL_KIND, fmt);
}
#endif
#if QUADLIST_HAS_FLOAT128
inline std::from_chars_result from_chars(const char *first, const char *last, __float128 &value,
                                         std::chars_format fmt = std::chars_format::general) noexcept {
  return detail::from_chars_of(first, last, &value, 16, fmt);
}
#endif

}  // namespace quadlist

#endif
