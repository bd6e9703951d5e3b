// The layouts of real values as text.  Digits come from three sources:
// shortest digits (convert/shortest_decimal.h), up to 37 correctly rounded
// digits from the table-driven conversion (convert/binary_to_decimal.h), and any
// number of them from the exact expansion (convert/exact_decimal.h), which
// writes straight into the caller's range.  The layouts then only place
// digits, a point, zeros and an exponent.

#include "io/real_chars.h"
#include "io/scientific_layout.h"

#include "convert/binary_to_decimal.h"
#include "convert/copy_bytes.h"
#include "convert/digit_pairs.h"
#include "convert/exact_decimal.h"
#include "convert/formats.h"
#include "convert/shortest_decimal.h"
#include "convert/shortest_narrow.h"
#include "convert/shortest_wide_exact.h"

#include <cstring>

namespace {

// Significant digits of every finite value of every kind: once this many
// are written, the rest are zeros (2^-16445 x (2^64 - 1), the longest, has
// fewer than 11,530).
constexpr int all_significant_digits = 11600;

// A value taken apart for the decimal layouts: its class, sign and
// magnitude, and what shortest digits need.
struct real_parts {
  unpacked_real u;
  int max_digits;
  bool lower_closer;
};

// Its hexadecimal form lead.hex x 2^exponent, hex_digits digits after the point.
struct hex_parts {
  unsigned lead;
  uint128 hex;
  int hex_digits;
  int hex_exponent;
};

// Significant digits that always read back (9, 17, 21, 36): the least n
// with 10^(n - 1) > 2^precision.
constexpr int round_trip_digits(const real_format &f) {
  return f.kind == 4 ? 9 : f.kind == 8 ? 17 : f.kind == 10 ? 21 : 36;
}

// The value's class, sign and magnitude through convert/formats.h (the
// machine's byte order included), and whether the next value below lies
// half as far as the next above: the least significand of a normal binade
// above the lowest.
template <const real_format &f>
inline bool lower_closer(const binary_value &m) {
  const uint128 least = uint128(1) << f.fraction_bits;
  return make_uint128(m.high, m.low) == least && m.exponent > f.emin() - f.fraction_bits;
}

template <const real_format &f>
__attribute__((always_inline)) inline real_parts decode(const void *source) {
  const unpacked_real u = unpack(f, load_real(f, source));
  return {u, round_trip_digits(f), lower_closer<f>(u.magnitude)};
}

// The hexadecimal form of a finite magnitude M x 2^e: the first digit holds
// the integer bit (the x87's, with the three bits after it, as glibc writes
// it), the other bits follow in whole hex digits, zero padded at the end.
template <const real_format &f>
hex_parts decode_hex(const unpacked_real &u) {
  constexpr int lead_shift = f.explicit_integer_bit ? f.fraction_bits - 3 : f.fraction_bits;
  constexpr int pad = (4 - lead_shift % 4) % 4;
  const binary_value &m = u.magnitude;
  const uint128 significand = make_uint128(m.high, m.low);
  hex_parts v{unsigned(low64(significand >> lead_shift)),
              (significand & ((uint128(1) << lead_shift) - 1)) << pad, (lead_shift + pad) / 4,
              m.exponent + lead_shift};
  if (u.category == REAL_ZERO) v.hex_exponent = 0;
  return v;
}

bool room(const char *out, const char *last, long long n) { return n <= last - out; }

// `count` significant digits of |v| into out; returns the decimal exponent.
int significant(const real_parts &v, int count, char *out) {
  const binary_value &m = v.u.magnitude;
  if (v.u.category == REAL_ZERO) {
    std::memset(out, '0', size_t(count));
    return 0;
  }
  if (count <= decimal_max_digits)
    return binary_to_decimal(m.high, m.low, m.exponent, DECIMAL_SIGNIFICANT, count, out).exponent;
  exact_decimal x;
  exact_decimal_start(x, m);
  int exponent = x.integer_count > 0 ? x.integer_count - 1 : -(exact_decimal_skip_zeros(x) + 1);
  exact_decimal_take(x, out, size_t(count));
  if (exact_decimal_rounds_up(x, out[count - 1])) {
    int i = count - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0) {
      ++out[i];
    } else {  // 99...9 became 10...0
      out[0] = '1';
      ++exponent;
    }
  }
  return exponent;
}

// The whole expansion, out of the short path's frame (its state holds
// thousands of integer digits).
__attribute__((noinline)) char *fixed_long(const binary_value &m, int fraction, bool point,
                                           char *out, char *last) {
  exact_decimal x;
  exact_decimal_start(x, m);
  int integer = x.integer_count;
  if (!room(out, last, (integer > 0 ? integer : 1) + (point ? 1ll + fraction : 0))) return nullptr;
  char *p = out;
  if (integer == 0) {
    *p++ = '0';
  } else {
    exact_decimal_take(x, p, size_t(integer));
    p += integer;
  }
  if (point) {
    *p++ = '.';
    exact_decimal_take(x, p, size_t(fraction));
    p += fraction;
  }
  char final_digit = p[-1] == '.' ? p[-2] : p[-1];
  if (exact_decimal_rounds_up(x, final_digit)) {
    char *q = p - 1;
    for (; q >= out; --q) {
      if (*q == '.') continue;
      if (*q != '9') {
        ++*q;
        break;
      }
      *q = '0';
    }
    if (q < out) {  // 99.9 became 100.0
      if (p == last) return nullptr;
      std::memmove(out + 1, out, size_t(p - out));
      out[0] = '1';
      ++p;
    }
  }
  return p;
}

// fixed() past the table: the few-word expansion when the value's is short,
// else the whole one.
char *fixed_exact(const binary_value &m, int fraction, bool point, char *out, char *last) {
  const long long tail = point ? 1ll + fraction : 0;
  const int integer = exact_decimal_fixed(m, fraction, out, last - out, tail);
  if (integer < 0) return nullptr;
  if (integer > 0) {
    if (point) out[integer] = '.';
    return out + integer + tail;
  }
  return fixed_long(m, fraction, point, out, last);
}

// |v| rounded to `fraction` digits after the point: its integer digits
// ("0" below 1), then a point and the fraction digits if `point`.
char *fixed(const real_parts &v, int fraction, bool point, char *out, char *last) {
  const binary_value &m = v.u.magnitude;
  if (v.u.category == REAL_ZERO) {
    if (!room(out, last, 1 + (point ? 1ll + fraction : 0))) return nullptr;
    *out++ = '0';
    if (point) {
      *out++ = '.';
      std::memset(out, '0', size_t(fraction));
      out += fraction;
    }
    return out;
  }
  if (fraction <= decimal_max_digits) {
    char digits[decimal_max_digits + 1];
    decimal_result r = binary_to_decimal(m.high, m.low, m.exponent, DECIMAL_FRACTION, fraction, digits);
    if (r.ok) {
      int integer = r.exponent;
      if (!room(out, last, (integer > 0 ? integer : 1) + (point ? 1ll + fraction : 0))) return nullptr;
      if (integer == 0) {
        *out++ = '0';
      } else {
        std::memcpy(out, digits, size_t(integer));
        out += integer;
      }
      if (point) {
        *out++ = '.';
        std::memcpy(out, digits + integer, size_t(fraction));
        out += fraction;
      }
      return out;
    }
  }
  return fixed_exact(m, fraction, point, out, last);
}

// n bytes: short runs (the usual digits) without a call.
void move_bytes(char *to, const char *from, int n) {
  if (n <= 64) copy_bytes(to, from, size_t(n));
  else std::memcpy(to, from, size_t(n));
}

// n digits of a sequence of `available` digits d followed by zeros, from
// digit `from` on.
void put_digits(char *out, const char *d, int available, int from, int n) {
  int copied = from < available ? (available - from < n ? available - from : n) : 0;
  if (copied > 0) move_bytes(out, d + from, copied);
  if (n > copied) std::memset(out + copied, '0', size_t(n - copied));
}

// e, the sign and at least min_digits digits of the exponent (below 10^5).
char *put_exponent(char *out, char *last, int exponent, char e, int min_digits) {
  unsigned a = unsigned(exponent < 0 ? -exponent : exponent);
  int n = a >= 10000 ? 5 : a >= 1000 ? 4 : a >= 100 ? 3 : a >= 10 || min_digits == 2 ? 2 : 1;
  if (!room(out, last, n + 2)) return nullptr;
  out[0] = e;
  out[1] = exponent < 0 ? '-' : '+';
  char *p = out + 2 + n;
  if (n >= 2) {
    std::memcpy(p - 2, digit_pairs.text + 2 * (a % 100), 2);
    if (n >= 4) std::memcpy(p - 4, digit_pairs.text + 2 * (a / 100 % 100), 2);
    if (n == 3) p[-3] = char('0' + a / 100);
    if (n == 5) p[-5] = char('0' + a / 10000);
  } else {
    p[-1] = char('0' + a);
  }
  return p;
}

// Digits d (the first `available` of `total`, the rest zeros) of
// d1.d2... x 10^exponent in scientific layout; `strip` drops trailing zeros
// after the point (and the point with them).
char *scientific_from(const char *d, int available, int total, int exponent, const chars_spec &s,
                      bool strip, char *out, char *last) {
  if (strip) {
    if (total > available) total = available;
    while (total > 1 && d[total - 1] == '0') --total;
  }
  bool point = total > 1 || s.alternate;
  if (!room(out, last, total + point)) return nullptr;
  *out++ = d[0];
  if (point) *out++ = '.';
  put_digits(out, d, available, 1, total - 1);
  out += total - 1;
  return put_exponent(out, last, exponent, s.upper ? 'E' : 'e', 2);
}

// The same digits in fixed layout: the point after digit exponent + 1.
char *fixed_from(const char *d, int available, int total, int exponent, const chars_spec &s,
                 bool strip, char *out, char *last) {
  int integer = exponent >= 0 ? exponent + 1 : 0;
  if (total < integer) total = integer;
  if (strip) {
    int keep = available > integer ? available : integer;
    if (total > keep) total = keep;
    while (total > integer && (total > available || d[total - 1] == '0')) --total;
  }
  int zeros = exponent < 0 ? -exponent - 1 : 0;  // after the point, before the digits
  int fraction = total - integer + zeros;
  bool point = fraction > 0 || s.alternate;
  if (!room(out, last, (integer > 0 ? integer : 1) + (point ? 1ll + fraction : 0))) return nullptr;
  if (integer == 0) {
    *out++ = '0';
  } else {
    put_digits(out, d, available, 0, integer);
    out += integer;
  }
  if (point) *out++ = '.';
  if (zeros > 0) std::memset(out, '0', size_t(zeros));
  out += zeros;
  put_digits(out, d, available, integer, total - integer);
  return out + (total - integer);
}

// Digits d1 ... dn of d1.d2...dn x 10^x in fixed layout with the point
// among them (0 <= x < n - 1): d1 ... d(x+1), the point, the rest.
inline char *digits_around_point(const char *d, int n, int x, char *out) {
  copy_bytes(out, d, size_t(x + 1));
  out[x + 1] = '.';
  copy_bytes(out + x + 2, d + x + 1, size_t(n - x - 1));
  return out + n + 1;
}

// "0.", then the -x - 1 zeros before the first digit of a value below 1
// (-4 <= x < 0); returns where the digits go.
inline char *point_and_zeros(int x, char *out) {
  out[0] = '0';
  out[1] = '.';
  if (x <= -2) out[2] = '0';
  if (x <= -3) out[3] = '0';
  if (x <= -4) out[4] = '0';
  return out + 1 - x;
}

// Shortest digits d1.d2...dn x 10^x in fixed layout when they need no zeros
// of their own but at most three after the point (-4 <= x < n - 1) and the
// range surely holds them: two short copies, or "0." and the zeros; else the
// general placement.
char *fixed_shortest(const char *d, int n, int x, const chars_spec &s, char *out, char *last) {
  if (x < -4 || x >= n - 1 || last - out < n + 5) return fixed_from(d, n, n, x, s, false, out, last);
  if (x >= 0) return digits_around_point(d, n, x, out);
  copy_bytes(point_and_zeros(x, out), d, size_t(n));
  return out + n + 1 - x;
}

// Shortest digits d1.d2...dn x 10^x in scientific layout when the range
// surely holds them (n <= 37, |x| < 10^4: at most n + 7 bytes): the digits
// in one short copy, the exponent from the pair table; else the general
// placement.
char *scientific_shortest(const char *d, int n, int x, const chars_spec &s, char *out, char *last) {
  if (last - out < n + 7) return scientific_from(d, n, n, x, s, false, out, last);
  const bool point = n > 1 || s.alternate;
  out[0] = d[0];
  out[1] = '.';
  copy_bytes(out + 1 + point, d + 1, size_t(n - 1));
  return put_exponent_short(out + n + point, x, s.upper ? 'E' : 'e');
}

// The finite nonzero magnitude m, an integer, with all of its digits: out
// of the shortest layouts' line, which meet integers seldom.
__attribute__((noinline)) char *integer_digits(const binary_value &m, char *out, char *last) {
  return fixed({{REAL_FINITE, false, m}, 0, false}, 0, false, out, last);
}

// n digits of d from out + 1 on, out[0] free for a byte that is written
// over: 35 of them as the 36 (a leading zero at out[0]) that the digit
// writer puts straight into place rather than through a buffer.
template <bool wide>
inline void digits_after_lead(uint128 d, int n, char *out) {
  if (wide && n == 35) decimal_digits_write(d, 36, out);
  else decimal_digits_write(d, n, out + 1);
}

// The plain shortest layout of digits d1.d2...dn x 10^x (fixed or
// scientific, whichever is shorter, fixed on a tie) when the range has room
// for the longest at this many digits (n + 5 bytes before the exponent's
// six): the digits written once into the range (through a small buffer
// where the point splits them after the second digit or later), the
// exponent from the pair table; an integer in fixed layout as the exact
// digits of the value.
//
// Fixed is the shorter or as short (scientific takes n + 5 bytes for
// |x| < 100, n + 6 above) for -4 <= x <= n + 4 when n > 1 (n + 1 - x bytes
// below 0, x + 1 for an integer, n + 1 between), and for -3 <= x <= 4 when
// n = 1 (2 - x, x + 1 against 5).  For |x| >= 100 scientific is the shorter
// at every n <= 37, as this test says too.
template <bool wide>
__attribute__((always_inline)) inline char *shortest_plain(const binary_value &m,
                                                         const shortest_result &d, char *out,
                                                         char *last) {
  const int n = d.count, x = d.exponent;
  const int one = n == 1;
  if (unsigned(x + 4 - one) <= unsigned(n + 8 - 2 * one)) {
    if (x >= n - 1) return integer_digits(m, out, last);
    if (wide && x == 0) {  // d1 moves down over the point's place
      digits_after_lead<wide>(d.digits, n, out);
      out[0] = out[1];
      out[1] = '.';
      return out + n + 1;
    }
    if (x >= 0) {
      char text[64];  // room for copy_bytes' whole size class
      decimal_digits_write(d.digits, n, text);
      return digits_around_point(text, n, x, out);
    }
    decimal_digits_write(d.digits, n, point_and_zeros(x, out));
    return out + n + 1 - x;
  }
  digits_after_lead<wide>(d.digits, n, out);
  out[0] = out[1];
  out[1] = '.';
  return put_exponent_short(out + n + (n > 1), x, 'e');
}

__attribute__((noinline)) char *shortest(const real_parts &v, const chars_spec &s, char *out,
                                         char *last) {
  char d[64];  // at most 37 digits; room for copy_bytes' whole size class
  int n = 1, x = 0;
  if (v.u.category == REAL_ZERO) {
    d[0] = '0';
  } else {
    shortest_result r = shortest_decimal(v.u.magnitude, v.lower_closer, v.max_digits);
    decimal_digits_write(r.digits, r.count, d);
    n = r.count;
    x = r.exponent;
  }
  chars_layout layout = s.layout;
  if (layout == CHARS_SHORTEST) {
    int ax = x < 0 ? -x : x;
    int fixed_length = x >= n - 1 ? x + 1 : x >= 0 ? n + 1 : n + 1 - x;
    int scientific_length = n + (n > 1) + 2 + (ax >= 1000 ? 4 : ax >= 100 ? 3 : 2);
    layout = fixed_length <= scientific_length ? CHARS_FIXED : CHARS_SCIENTIFIC;
  } else if (layout == CHARS_GENERAL) {
    layout = x >= -4 && x < 6 ? CHARS_GENERAL : CHARS_SCIENTIFIC;
  }
  switch (layout) {
    case CHARS_SCIENTIFIC: return scientific_shortest(d, n, x, s, out, last);
    case CHARS_FIXED:
      // A value that needs no fraction digits is an integer, and in fixed
      // layout all of its digits count.
      if (x >= n - 1 && v.u.category != REAL_ZERO) return fixed(v, 0, s.alternate, out, last);
      return fixed_shortest(d, n, x, s, out, last);
    default: return fixed_shortest(d, n, x, s, out, last);
  }
}

// Shortest digits of binary32 and binary64: in the plain layout, with room
// for the longest, straight into the range; else as for every kind.
__attribute__((noinline)) char *shortest_narrow_kinds(const real_parts &v, const chars_spec &s,
                                                      char *out, char *last) {
  const binary_value &m = v.u.magnitude;
  if (s.layout == CHARS_SHORTEST && !s.upper && !s.alternate && last - out >= 24 &&
      v.u.category == REAL_FINITE) {
    const narrow_decimal d = shortest_narrow(m.low, m.exponent, v.lower_closer);
    return shortest_plain<false>(m, {d.digits, d.count, d.exponent}, out, last);
  }
  return shortest(v, s, out, last);
}

char *general_with(const real_parts &v, const chars_spec &s, int p, int available, char *d,
                   char *out, char *last) {
  int x = significant(v, available, d);
  bool strip = !s.alternate;
  if (x >= -4 && x < p) return fixed_from(d, available, p, x, s, strip, out, last);
  return scientific_from(d, available, p, x, s, strip, out, last);
}

// More digits than the table gives: a buffer for all that can be nonzero,
// out of the usual path's frame.
__attribute__((noinline)) char *general_long(const real_parts &v, const chars_spec &s, int p,
                                             char *out, char *last) {
  // Past all_significant_digits the digits are zeros: no rounding there.
  int available = p < all_significant_digits ? p : all_significant_digits;
  char d[all_significant_digits];
  return general_with(v, s, p, available, d, out, last);
}

char *general(const real_parts &v, const chars_spec &s, char *out, char *last) {
  int p = s.precision == 0 ? 1 : s.precision;
  if (p > decimal_max_digits) return general_long(v, s, p, out, last);
  char d[decimal_max_digits];
  return general_with(v, s, p, p, d, out, last);
}

const char *hex_digit_text(bool upper) { return upper ? "0123456789ABCDEF" : "0123456789abcdef"; }

char *hex(const hex_parts &v, const chars_spec &s, char *out, char *last) {
  const char *text = hex_digit_text(s.upper);
  unsigned lead = v.lead;
  int exponent = v.hex_exponent;
  uint128 f = v.hex;
  int n = v.hex_digits, zeros = 0;
  if (s.precision < 0) {
    while (n > 0 && (low64(f) & 15) == 0) {
      f >>= 4;
      --n;
    }
  } else if (s.precision < n) {
    int bits = 4 * (n - s.precision);
    uint128 keep = f >> bits;
    uint128 rest = f - (keep << bits);
    uint128 half = uint128(1) << (bits - 1);
    bool odd = s.precision == 0 ? (lead & 1) != 0 : (low64(keep) & 1) != 0;
    if (rest > half || (rest == half && odd)) {
      keep += 1;
      if (s.precision == 0 || (keep >> (4 * s.precision)) != 0) {
        keep = s.precision == 0 ? uint128(0) : keep - (uint128(1) << (4 * s.precision));
        ++lead;
      }
    }
    f = keep;
    n = s.precision;
    if (lead == 16) {  // an x87 first digit f carried: 10.00 is written 1.000 x 2^4
      lead = 1;
      exponent += 4;
    }
  } else {
    zeros = s.precision - n;
  }
  bool point = n + zeros > 0 || s.alternate;
  if (!room(out, last, (s.hex_prefix ? 2 : 0) + 1 + point + n + (long long)zeros))
    return nullptr;
  if (s.hex_prefix) {
    *out++ = '0';
    *out++ = s.upper ? 'X' : 'x';
  }
  *out++ = text[lead];
  if (point) *out++ = '.';
  for (int i = n - 1; i >= 0; --i) out[n - 1 - i] = text[low64(f >> (4 * i)) & 15];
  out += n;
  std::memset(out, '0', size_t(zeros));
  out += zeros;
  return put_exponent(out, last, exponent, s.upper ? 'P' : 'p', 1);
}

// count <= 18 significant digits of a nonzero one-word magnitude
// significand x 2^exponent in scientific layout, at out with room for
// count + 7 bytes (the digits, the point, an exponent of up to six bytes):
// the digits straight into place around the point, no room checks.
__attribute__((always_inline)) inline char *scientific_word(uint64_t significand, int exponent,
                                                            int count, bool point, char e,
                                                            char *out) {
  const int x = binary_to_decimal_spaced(significand, exponent, count, out);
  out[1] = '.';  // without a point, the exponent's first byte
  return put_exponent_short(out + count + point, x, e);
}

// |v| in scientific layout at spec.precision: the digits first, then placed
// around the point.
__attribute__((always_inline)) inline char *scientific_placed(const real_parts &v,
                                                              const chars_spec &spec, char *out,
                                                              char *last) {
  const bool point = spec.precision > 0 || spec.alternate;
  if (!room(out, last, spec.precision + 1ll + point)) return nullptr;
  int count = spec.precision + 1;
  int x = significant(v, count, out + point);
  if (point) {
    out[0] = out[1];
    out[1] = '.';
  }
  char *end = out + count + point;
  if (last - end >= 6) return put_exponent_short(end, x, spec.upper ? 'E' : 'e');
  return put_exponent(end, last, x, spec.upper ? 'E' : 'e', 2);
}

// The same for a value of a one-word kind (binary32, binary64, x87) at a
// precision below 18: through scientific_word when the range has room to
// spare.  Out of line, which keeps the frame of the other layouts small.
__attribute__((noinline)) char *scientific_one_word(const real_parts &v, const chars_spec &spec,
                                                    char *out, char *last) {
  const binary_value &m = v.u.magnitude;
  if (v.u.category == REAL_FINITE && last - out >= spec.precision + 8)
    return scientific_word(m.low, m.exponent, spec.precision + 1,
                           spec.precision > 0 || spec.alternate, spec.upper ? 'E' : 'e', out);
  return scientific_placed(v, spec, out, last);
}

}  // namespace

namespace {

// Inlined into real_to_chars, once per kind, whatever its size.
template <const real_format &f>
__attribute__((always_inline)) inline char *format_to_chars(char *first, char *last,
                                                            const void *value,
                                                            const chars_spec &spec) {
  const real_parts v = decode<f>(value);
  char *out = first;
  if (v.u.negative) {
    if (out == last) return nullptr;
    *out++ = '-';
  }
  if (v.u.category == REAL_INFINITE || v.u.category == REAL_NAN) {
    if (!room(out, last, 3)) return nullptr;
    const char *word = v.u.category == REAL_NAN ? (spec.upper ? "NAN" : "nan")
                                                 : (spec.upper ? "INF" : "inf");
    std::memcpy(out, word, 3);
    return out + 3;
  }
  if (spec.layout == CHARS_HEX) return hex(decode_hex<f>(v.u), spec, out, last);
  if (spec.precision < 0)
    return f.precision() <= narrow_significand_bits ? shortest_narrow_kinds(v, spec, out, last)
                                                    : shortest(v, spec, out, last);
  switch (spec.layout) {
    case CHARS_FIXED: return fixed(v, spec.precision, spec.precision > 0 || spec.alternate, out, last);
    case CHARS_GENERAL: return general(v, spec, out, last);
    default:  // scientific; a precision with no layout means scientific too
      if (f.kind == 16 || spec.precision >= 18) return scientific_placed(v, spec, out, last);
      return scientific_one_word(v, spec, out, last);
  }
}

}  // namespace

char *real_to_chars(char *first, char *last, const void *value, int kind, const chars_spec &spec) {
  switch (kind) {
    case 4: return format_to_chars<binary32_format>(first, last, value, spec);
    case 8: return format_to_chars<binary64_format>(first, last, value, spec);
    case 10: return format_to_chars<extended_format>(first, last, value, spec);
    default: return format_to_chars<binary128_format>(first, last, value, spec);
  }
}

namespace {

// The plain shortest layout of an x87 or binary128 value: finite values,
// with room for the longest text (37 digits after "0.000", or a point and
// an exponent of six bytes: 42 and 44 bytes), straight to shortest_plain;
// else as real_to_chars writes it.
template <const real_format &f>
__attribute__((always_inline)) inline char *wide_shortest_text(char *first, char *last,
                                                               const void *value) {
  const unpacked_real u = unpack(f, load_real(f, value));
  char *out = first + u.negative;
  if (u.category != REAL_FINITE || last - out < 44)
    return real_to_chars(first, last, value, f.kind, {CHARS_SHORTEST, -1, false, false, false});
  *first = '-';  // a positive value's first character takes its place
  const binary_value &m = u.magnitude;
  const shortest_result d = lower_closer<f>(m) ? shortest_decimal(m, true, round_trip_digits(f))
                                               : shortest_wide_decimal(m);
  return shortest_plain<true>(m, d, out, last);
}

// The same as the entry point returns it, out of its line.
template <const real_format &f>
__attribute__((noinline)) quadlist_to_chars_result wide_shortest(char *first, char *last,
                                                                const void *value) {
  return chars_result(wide_shortest_text<f>(first, last, value), last);
}

// binary128 values in [1, 8) whose neighbours lie at equal distances: the
// binades of the unit exponents -112 to -110, all at the scale 10^34.
// There the integer that convert/shortest_wide_exact.h chooses has 35
// digits, the first one before the point: the scaled values lie in
// [10^34, 8 x 10^34), and so do the multiples of 10 at or below them; the
// one above is below 8 x 10^34 + 10.  The 36-digit writer puts them in
// place behind a leading zero, which the first digit then moves over for
// the point to follow it; a multiple of 10, written the same way into a
// buffer, leaves its trailing zeros there.  A single digit is an integer,
// written without the point, as the fixed layout writes one.
constexpr int near_one_biased_min = 16383, near_one_biased_max = 16385;  // 2^0 .. 2^2
constexpr int near_one_scale = 34;
// Room for the sign and the 36 digits.
constexpr long near_one_room = 37;

// A binary128 value of those binades, in the shortest layout: the values
// whose neighbours lie at equal distances, with room, as above; the
// others, as any binary128 value.  Out of the entry's line, so that values
// of other binades pass through that with no frame.
__attribute__((noinline)) quadlist_to_chars_result binary128_near_one(char *first, char *last,
                                                                     const void *value) {
  const unpacked_real u = unpack(binary128_format, load_real(binary128_format, value));
  const binary_value &m = u.magnitude;
  if (lower_closer<binary128_format>(m) || last - first < near_one_room)
    return wide_shortest<binary128_format>(first, last, value);
  *first = '-';  // a positive value's first digit takes its place
  char *out = first + u.negative;
  const int q = m.exponent;
  // D = 5^34 x 2^(q + 158): that of the lowest binade shifted by 0 to 2
  // bits more (all of them below 2^128), with no test for a shift by a word.
  constexpr int q_min = near_one_biased_min - binary128_format.bias() - binary128_format.fraction_bits;
  constexpr uint128 least = wide_exact_unit(q_min, near_one_scale);
  const int t = q - q_min;
  const uint128 d = make_uint128(shift_left_pair(high64(least), low64(least), t), low64(least) << t);
  const wide_exact_choice c = wide_exact_choose(m, d);
  int count = 35;
  if (c.tens) {
    // Through a buffer, which keeps the zeros: the text ends at the last
    // digit that is not one (the first never is).
    char text[64];  // room for copy_bytes' whole size class
    decimal_digits_write(c.value, 36, text);
    while (text[count] == '0') --count;
    out[0] = text[1];
    if (count <= 1) return {out + 1, 0};
    out[1] = '.';
    copy_bytes(out + 2, text + 2, size_t(count - 1));
    return {out + count + 1, 0};
  }
  decimal_digits_write(c.value, 36, out);
  out[0] = out[1];
  out[1] = '.';
  return {out + count + 1, 0};
}

}  // namespace

quadlist_to_chars_result extended_shortest_to_chars(char *first, char *last, const void *value) {
  return wide_shortest<extended_format>(first, last, value);
}

quadlist_to_chars_result binary128_shortest_to_chars(char *first, char *last, const void *value) {
  const unsigned biased = unsigned(load_real(binary128_format, value).high >> 48) & 0x7FFF;
  if (biased - near_one_biased_min <= unsigned(near_one_biased_max - near_one_biased_min))
    return binary128_near_one(first, last, value);
  return wide_shortest<binary128_format>(first, last, value);
}

char *binary64_scientific_to_chars(char *first, char *last, const void *value, int precision) {
  const unpacked_real u = unpack(binary64_format, load_real(binary64_format, value));
  const int count = precision + 1;
  char *out = first + u.negative;
  if (u.category != REAL_FINITE || last - out < count + 7)
    return real_to_chars(first, last, value, 8, {CHARS_SCIENTIFIC, precision, false, false, false});
  *first = '-';  // a positive value's first digit takes its place
  return scientific_word(u.magnitude.low, u.magnitude.exponent, count, count > 1, 'e', out);
}
