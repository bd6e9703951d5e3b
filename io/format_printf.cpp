// quadlist_snprintf and quadlist_vsnprintf: the C library's snprintf, with
// the real conversions (e E f F g G a A, for double, long double with L and
// binary128 with Q) written by io/real_chars.h.  The format is walked one
// conversion at a time; every other conversion goes to the C library's
// snprintf on its own, with its argument, its flags, and its width and
// precision resolved; %n and %% are done here, as they depend on the text
// so far.  A format that is one real conversion with no flags or width (the
// usual "%.35Qe") skips the walk: its value goes straight to the writer of
// its layout, and its text straight into the buffer when it fits.
// quadlist_format_conversion is one real conversion of a value given by its
// kind.  Output follows snprintf's contract: at most size - 1 characters
// and a NUL, and the length of the whole text returned.

#include "io/real_chars.h"
#include "io/scientific_layout.h"

#include "convert/real_formats.h"

#include <quadlist/quadlist.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The caller's buffer: characters past its room are counted, not written.
struct sink {
  char *buf;
  size_t size;   // the caller's size; size - 1 characters fit before the NUL
  size_t total;  // characters of the whole text so far

  size_t room() const { return size == 0 || total >= size - 1 ? 0 : size - 1 - total; }
  char *at() { return buf + total; }
  void put(const char *text, size_t n) {
    size_t r = room();
    std::memcpy(at(), text, n < r ? n : r);
    total += n;
  }
  void fill(char c, size_t n) {
    size_t r = room();
    std::memset(at(), c, n < r ? n : r);
    total += n;
  }
};

// One conversion specification: flags, width, precision, length, letter.
struct conversion {
  bool minus, plus, space, alternate, zero;
  int width;      // 0: none
  bool negative_star;  // the width came from a negative '*' argument
  int precision;  // -1: none
  char length[3]; // "", "h", "hh", "l", "ll", "L", "q", "j", "z", "t", "Q"
  char letter;
};

// A text with `zeros` zeros inserted at `at`: how a very long body is kept
// short (digits past all that can be nonzero are zeros).
struct body {
  const char *text;
  size_t n;
  size_t at;
  size_t zeros;
};

// The real in printf's layout: sign, "0x", padding and the body.
void emit_body(sink &out, const conversion &c, const body &b) {
  if (c.width == 0 && !c.plus && !c.space && b.zeros == 0) {  // the usual: the text alone
    out.put(b.text, b.n);
    return;
  }
  const char *text = b.text;
  size_t n = b.n;
  char sign = 0;
  if (n > 0 && text[0] == '-') {
    sign = '-';
    ++text, --n;
  } else if (c.plus || c.space) {
    sign = c.plus ? '+' : ' ';
  }
  size_t at = b.at - (sign == '-');
  bool finite = n > 0 && (text[0] >= '0' && text[0] <= '9');
  size_t prefix = (c.letter == 'a' || c.letter == 'A') && finite ? 2 : 0;
  size_t length = (sign != 0) + n + b.zeros;
  size_t pad = size_t(c.width) > length ? size_t(c.width) - length : 0;
  if (!c.minus && !(c.zero && finite)) out.fill(' ', pad);
  if (sign != 0) out.put(&sign, 1);
  out.put(text, prefix);
  if (!c.minus && c.zero && finite) out.fill('0', pad);
  out.put(text + prefix, at - prefix);
  out.fill('0', b.zeros);
  out.put(text + at, n - at);
  if (c.minus) out.fill(' ', pad);
}

// The layout of a real conversion letter (e E f F g G a A) at a precision
// (-1: none given, which is 6 but for hex, whose digits are then all).
inline chars_spec spec_for(char letter, int precision, bool alternate) {
  char lower = char(letter | 0x20);
  chars_layout layout = lower == 'e' ? CHARS_SCIENTIFIC
                        : lower == 'f' ? CHARS_FIXED
                        : lower == 'g' ? CHARS_GENERAL
                                       : CHARS_HEX;
  if (precision < 0 && layout != CHARS_HEX) precision = 6;
  return {layout, precision, letter >= 'A' && letter <= 'Z', alternate, layout == CHARS_HEX};
}

chars_spec spec_of(const conversion &c) { return spec_for(c.letter, c.precision, c.alternate); }

// Precisions past which every digit is a zero: fraction digits of the
// smallest values, significant digits of all values, hex digits.
constexpr int fixed_all = 16500, significant_all = 11600, hex_all = 40;
constexpr size_t long_scratch = 4940 + fixed_all + 16;

// A body too long for the usual buffer: made at a precision no longer than
// the digits that can be nonzero, with the zeros beyond put in as they go out.
__attribute__((noinline, cold)) void emit_long(sink &out, const conversion &c, const void *value,
                                               int kind) {
  chars_spec s = spec_of(c);
  int all = s.layout == CHARS_FIXED ? fixed_all : s.layout == CHARS_HEX ? hex_all : significant_all;
  size_t zeros = 0;
  if (s.precision > all) {
    zeros = size_t(s.precision - all);
    s.precision = all;
    if (s.layout == CHARS_GENERAL && !s.alternate) zeros = 0;  // trailing zeros go anyway
  }
  char text[long_scratch];
  char *end = real_to_chars(text, text + sizeof text, value, kind, s);
  size_t n = size_t(end - text);
  size_t at = n;
  if (zeros > 0) {
    char mark = s.layout == CHARS_HEX ? 'p' : 'e';
    for (size_t i = n; i-- > 0;)
      if ((text[i] | 0x20) == mark) {
        at = i;
        break;
      }
  }
  emit_body(out, c, {text, n, at, zeros});
}

void emit_real(sink &out, const conversion &c, const void *value, int kind) {
  chars_spec s = spec_of(c);
  char *end;
  if (c.width == 0 && !c.plus && !c.space) {
    // No padding and no sign to add: straight into the caller's buffer when it fits.
    char *first = out.at();
    end = real_to_chars(first, first + out.room(), value, kind, s);
    if (end != nullptr) {
      out.total += size_t(end - first);
      return;
    }
  }
  char text[320];
  end = real_to_chars(text, text + sizeof text, value, kind, s);
  if (end != nullptr) {
    emit_body(out, c, {text, size_t(end - text), size_t(end - text), 0});
    return;
  }
  emit_long(out, c, value, kind);
}

// Reads flags, width, precision and length at p (after the '%'); the
// letter is the character at the returned position.  '*' takes its int
// from the arguments: a negative width is the '-' flag, a negative
// precision none.
const char *parse(const char *p, conversion &c, va_list *ap) {
  c = conversion{};
  c.precision = -1;
  for (;; ++p) {
    if (*p == '-') c.minus = true;
    else if (*p == '+') c.plus = true;
    else if (*p == ' ') c.space = true;
    else if (*p == '#') c.alternate = true;
    else if (*p == '0') c.zero = true;
    else break;
  }
  if (*p == '*') {
    if (ap == nullptr) return p;  // no arguments to take it from: not a letter
    int w = va_arg(*ap, int);
    if (w < 0) {
      c.minus = true;
      c.negative_star = true;
      w = w == INT_MIN ? INT_MAX : -w;
    }
    c.width = w;
    ++p;
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) c.width = c.width > (INT_MAX - 9) / 10 ? INT_MAX : c.width * 10 + (*p - '0');
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      if (ap == nullptr) return p;
      int q = va_arg(*ap, int);
      c.precision = q < 0 ? -1 : q;
      ++p;
    } else {
      c.precision = 0;
      for (; *p >= '0' && *p <= '9'; ++p)
        c.precision = c.precision > (INT_MAX - 9) / 10 ? INT_MAX : c.precision * 10 + (*p - '0');
    }
  }
  auto is_length = [](char l) {
    switch (l) {
      case 'h': case 'l': case 'L': case 'q': case 'j': case 'z': case 't': case 'Q': return true;
      default: return false;
    }
  };
  if (is_length(*p)) {
    c.length[0] = *p++;
    if ((c.length[0] == 'h' || c.length[0] == 'l') && *p == c.length[0]) c.length[1] = *p++;
  }
  c.letter = *p;
  return p;
}

// The conversion rebuilt for the C library, width and precision as numbers.
void rebuild(const conversion &c, char *format) {
  char *f = format;
  *f++ = '%';
  if (c.minus) *f++ = '-';
  if (c.plus) *f++ = '+';
  if (c.space) *f++ = ' ';
  if (c.alternate) *f++ = '#';
  if (c.zero) *f++ = '0';
  if (c.width > 0) f += std::sprintf(f, "%d", c.width);
  if (c.precision >= 0) f += std::sprintf(f, ".%d", c.precision);
  for (int i = 0; i < 2 && c.length[i] != 0; ++i) *f++ = c.length[i];
  *f++ = c.letter;
  *f = 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T>
void emit_library(sink &out, const char *format, T arg) {
  size_t r = out.room();
  int n = r > 0 ? std::snprintf(out.at(), r + 1, format, arg) : std::snprintf(nullptr, 0, format, arg);
  if (n > 0) out.total += size_t(n);
}
#pragma GCC diagnostic pop

bool is(const conversion &c, const char *length) { return std::strcmp(c.length, length) == 0; }

// %n: the count so far into the argument of its length.
void store_count(const conversion &c, va_list *ap, size_t total) {
  if (is(c, "hh")) *va_arg(*ap, signed char *) = static_cast<signed char>(total);
  else if (is(c, "h")) *va_arg(*ap, short *) = static_cast<short>(total);
  else if (is(c, "l")) *va_arg(*ap, long *) = long(total);
  else if (is(c, "ll") || is(c, "q") || is(c, "L")) *va_arg(*ap, long long *) = (long long)total;
  else if (is(c, "j")) *va_arg(*ap, intmax_t *) = intmax_t(total);
  else if (is(c, "z")) *va_arg(*ap, size_t *) = total;
  else if (is(c, "t")) *va_arg(*ap, ptrdiff_t *) = ptrdiff_t(total);
  else *va_arg(*ap, int *) = int(total);
}

// One integer, character, string or pointer conversion through the C library.
bool emit_other(sink &out, const conversion &c, va_list *ap) {
  char format[64];
  rebuild(c, format);
  switch (c.letter) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
      if (is(c, "l")) emit_library(out, format, va_arg(*ap, long));
      else if (is(c, "ll") || is(c, "q") || is(c, "L")) emit_library(out, format, va_arg(*ap, long long));
      else if (is(c, "j")) emit_library(out, format, va_arg(*ap, intmax_t));
      else if (is(c, "z")) emit_library(out, format, va_arg(*ap, size_t));
      else if (is(c, "t")) emit_library(out, format, va_arg(*ap, ptrdiff_t));
      else emit_library(out, format, va_arg(*ap, int));
      return true;
    case 'c':
      if (is(c, "l")) emit_library(out, format, va_arg(*ap, wint_t));
      else emit_library(out, format, va_arg(*ap, int));
      return true;
    case 's':
      if (is(c, "l")) emit_library(out, format, va_arg(*ap, const wchar_t *));
      else emit_library(out, format, va_arg(*ap, const char *));
      return true;
    case 'p': emit_library(out, format, va_arg(*ap, void *)); return true;
    default: return false;
  }
}

#if QUADLIST_HAS_FLOAT128
// The next argument as a __float128.  clang before 16 reads a __float128
// argument of a variadic function on x86-64 from the integer registers'
// save area, where its callers (and the System V ABI) never put it: there it
// is read as the ABI places it, in the next vector register's slot of the
// save area, else 16-byte aligned in the stack's argument area.
__float128 binary128_argument(va_list *ap) {
#if defined(__clang__) && __clang_major__ < 16 && defined(__x86_64__) && !defined(_WIN32)
  struct va_tag {
    unsigned gp_offset, fp_offset;
    void *overflow_arg_area;
    void *reg_save_area;
  };
  va_tag *v = reinterpret_cast<va_tag *>(&(*ap)[0]);
  constexpr unsigned fp_end = 6 * 8 + 8 * 16;  // 6 integer, 8 vector registers saved
  __float128 r;
  if (v->fp_offset + 16 <= fp_end) {
    std::memcpy(&r, static_cast<char *>(v->reg_save_area) + v->fp_offset, sizeof r);
    v->fp_offset += 16;
  } else {
    uintptr_t p = (reinterpret_cast<uintptr_t>(v->overflow_arg_area) + 15) & ~uintptr_t(15);
    std::memcpy(&r, reinterpret_cast<void *>(p), sizeof r);
    v->overflow_arg_area = reinterpret_cast<void *>(p + 16);
  }
  return r;
#else
  return va_arg(*ap, __float128);
#endif
}
#endif

// One real conversion: the argument's type from the length.
void emit_real_argument(sink &out, const conversion &c, va_list *ap) {
  if (is(c, "L")) {
    long double v = va_arg(*ap, long double);
    emit_real(out, c, &v, QUADLIST_LDBL_KIND);
#if QUADLIST_HAS_FLOAT128
  } else if (is(c, "Q")) {
    __float128 v = binary128_argument(ap);
    // quadmath_snprintf takes a negative '*' width for none at all (and no
    // '-' flag); so does this, to print the same bytes.
    conversion q = c;
    if (q.negative_star) q.width = 0, q.minus = false;
    emit_real(out, q, &v, 16);
#endif
  } else {
    double v = va_arg(*ap, double);
    emit_real(out, c, &v, 8);
  }
}

}  // namespace

namespace {

// One real conversion c of the value into the caller's buffer, with the
// NUL, as the general walk writes a format of that conversion alone.
int one_conversion(char *buf, size_t size, const conversion &c, const void *value, int kind) {
  sink out{buf, size, 0};
  emit_real(out, c, value, kind);
  if (size > 0) buf[out.total < size ? out.total : size - 1] = 0;
  return out.total > size_t(INT_MAX) ? -1 : int(out.total);
}

}  // namespace

extern "C" int quadlist_format_conversion(char *buf, size_t size, const char *spec,
                                          const void *value, int kind) {
  if (size > 0) buf[0] = 0;
  if (kind != 4 && kind != 8 && kind != 10 && kind != 16) return -1;
  conversion c;
  const char *letter = parse(spec + 1, c, nullptr);
  if (spec[0] != '%' || c.length[0] != 0 || letter[0] == 0 || letter[1] != 0 ||
      std::strchr("eEfFgGaA", letter[0]) == nullptr)
    return -1;
  return one_conversion(buf, size, c, value, kind);
}

namespace {

// The usual call: a format that is one real conversion with at most a
// precision of up to eight digits and an L or Q ("%.35Qe", "%Le", "%.17g"),
// recognised by a few byte tests.  Its argument is then taken here and the
// text written straight into the caller's buffer: scientific layouts by the
// writer of their kind, the rest by real_to_chars; only a text that does
// not fit goes the general way, with the value already taken.
struct usual_format {
  int precision;  // -1: none
  char length;    // 0, 'L' or 'Q'
  char letter;
};

// The letter and the end of a usual format at p: a, e, f, g in either case
// (by their bits counted from 'A'), then the NUL.  The NUL and every other
// character fail first, so p[1] lies within the format.
__attribute__((always_inline)) inline bool usual_end(const char *p) {
  constexpr uint64_t letters = 0x71ull | 0x71ull << ('a' - 'A');
  const unsigned from_a = unsigned(p[0] - 'A');
  return from_a < 64 && (letters >> from_a & 1) != 0 && p[1] == 0;
}

// The usual conversion's text for a value the general way, when the buffer
// is too short for it.
__attribute__((noinline, cold)) int usual_rest(char *buf, size_t size, const usual_format &u,
                                               const void *value, int kind) {
  conversion c{};
  c.precision = u.precision;
  c.length[0] = u.length;
  c.letter = u.letter;
  return one_conversion(buf, size, c, value, kind);
}

// The value of the kind at `value` by the usual conversion into the
// caller's buffer of size > 0: binary128 and x87 in scientific layout
// inline, binary64 in it by its writer, the rest (and the values those
// leave, zeros, subnormals, infinities and NaNs) by real_to_chars.
__attribute__((always_inline)) inline int usual_text(char *buf, size_t size, const usual_format &u,
                                                     const void *value, int kind) {
  char *const last = buf + size - 1;
  const bool scientific = (u.letter | 0x20) == 'e';
  const int precision = u.precision < 0 ? 6 : u.precision;
  char *end = nullptr;
  if (scientific && kind == 16)
    end = wide_scientific_usual<binary128_format>(buf, last, value, precision, u.letter);
  else if (scientific && kind == 10)
    end = wide_scientific_usual<extended_format>(buf, last, value, precision, u.letter);
  else if (u.letter == 'e' && kind == 8 && precision < 18)
    end = binary64_scientific_to_chars(buf, last, value, precision);
  if (end == nullptr) end = real_to_chars(buf, last, value, kind, spec_for(u.letter, u.precision, false));
  if (end == nullptr) return usual_rest(buf, size, u, value, kind);
  *end = 0;
  return int(end - buf);
}

// The text of a usual format, its argument taken from *ap; for any other
// format, or a buffer of size 0, other() with nothing taken.  The precision's
// first two digits are read without a loop, any more (up to eight in all)
// where a length or letter was looked for.  The argument's type follows the
// length as in the general walk (a Q without binary128 takes a double).
template <class Other>
__attribute__((always_inline)) inline int usual_conversion(char *buf, size_t size,
                                                           const char *format, va_list *ap,
                                                           Other other) {
  if (size == 0 || format[0] != '%') return other();
  usual_format u{-1, 0, 0};
  const char *p = format + 1;
  bool two_digits = false;
  if (*p == '.') {
    u.precision = 0;
    unsigned d = unsigned(*++p - '0');
    if (d <= 9) {
      u.precision = int(d);
      d = unsigned(*++p - '0');
      if (d <= 9) {
        u.precision = u.precision * 10 + int(d);
        ++p;
        two_digits = true;
      }
    }
  }
  for (;; ++p) {
    const char c = *p;
#if QUADLIST_HAS_FLOAT128
    if (c == 'Q') {
      if (p[1] == 'e' && p[2] == 0) {  // the most usual, its layout known here
        __float128 v = binary128_argument(ap);
        return usual_text(buf, size, {u.precision, 'Q', 'e'}, &v, 16);
      }
      if (usual_end(p + 1)) {
        u.length = c;
        u.letter = p[1];
        __float128 v = binary128_argument(ap);
        return usual_text(buf, size, u, &v, 16);
      }
    }
#endif
    if (c == 'L' && usual_end(p + 1)) {
      u.length = c;
      u.letter = p[1];
      long double v = va_arg(*ap, long double);
      return usual_text(buf, size, u, &v, QUADLIST_LDBL_KIND);
    }
    const bool q = c == 'Q' && !QUADLIST_HAS_FLOAT128;
    if (usual_end(p + q)) {
      u.length = q ? c : 0;
      u.letter = p[q];
      double v = va_arg(*ap, double);
      return usual_text(buf, size, u, &v, 8);
    }
    const unsigned d = unsigned(c - '0');
    if (!two_digits || d > 9 || p - format >= 10) return other();  // past eight digits: the walk
    u.precision = u.precision * 10 + int(d);
  }
}

// The general walk: text, each conversion in turn, the NUL.
__attribute__((noinline)) int format_walk(char *buf, size_t size, const char *format,
                                          va_list arguments) {
  sink out{buf, size, 0};
  va_list ap;
  va_copy(ap, arguments);
  const char *p = format;
  bool failed = false;
  while (*p != 0 && !failed) {
    const char *percent = std::strchr(p, '%');
    if (percent == nullptr) percent = p + std::strlen(p);
    out.put(p, size_t(percent - p));
    if (*percent == 0) break;
    if (percent[1] == '%') {
      out.put("%", 1);
      p = percent + 2;
      continue;
    }
    conversion c;
    const char *letter = parse(percent + 1, c, &ap);
    switch (*letter) {
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        emit_real_argument(out, c, &ap);
        break;
      case 'n': store_count(c, &ap, out.total); break;
      default: failed = !emit_other(out, c, &ap); break;
    }
    p = letter + (*letter != 0);
  }
  va_end(ap);
  if (size > 0) buf[out.total < size ? out.total : size - 1] = 0;
  if (failed || out.total > size_t(INT_MAX)) return -1;
  return int(out.total);
}

}  // namespace

extern "C" {

int quadlist_vsnprintf(char *buf, size_t size, const char *format, va_list arguments) {
  va_list ap;
  va_copy(ap, arguments);
  int n = usual_conversion(buf, size, format, &ap,
                           [&] { return format_walk(buf, size, format, arguments); });
  va_end(ap);
  return n;
}

// The same as quadlist_vsnprintf, with the usual conversion inline.
int quadlist_snprintf(char *buf, size_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = usual_conversion(buf, size, format, &ap, [&] { return format_walk(buf, size, format, ap); });
  va_end(ap);
  return n;
}

}  // extern "C"
