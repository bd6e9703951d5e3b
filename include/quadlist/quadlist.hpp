// quadlist for C++: list fields of real and complex values as text, and
// output statements whose items carry their kind in their type.
//
//   char buf[QUADLIST_BUFFER_SIZE];
//   auto [end, ec] = quadlist::to_chars(buf, buf + sizeof buf, x);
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
std::to_chars_result to_chars(char *first, char *last, T value, flags f = flags::none) noexcept {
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
