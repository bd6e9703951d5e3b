// Editing of one real value into the characters of its list field.
//
// The value's magnitude picks the layout: fixed point with blanks where an
// exponent would stand (F), or one digit, the point and an exponent field (E).
// The digits come from an exact, correctly rounded (to nearest, ties to even)
// binary-to-decimal conversion; only its digits and the value of its exponent
// are taken over, never its sign or radix character, so the numeric locale
// cannot change the field.
//
// binary64, x87 extended and binary128 values take the exact integer
// conversion of io/decimal128 over the wide range most values lie in (about
// 1e-80 to 1e150): its digits go straight into the layout, with no text to
// take apart, and it costs a twentieth of quadmath_snprintf and less than
// std::to_chars at 17 digits.  binary32 values, whose 9 digits std::to_chars
// gives faster, and binary64 values outside that range are converted as
// binary64 (a binary32 value widens exactly) by std::to_chars with a
// precision; the other kinds outside it by snprintf and quadmath_snprintf.
// All are exact in round to nearest, the rounding direction this run-time
// never changes.  binary128 values are classified and compared by their bit
// patterns, without soft-float calls.

#include "io/write.h"

#include "io/decimal128.h"
#include "runtime/error.h"
#include "runtime/options.h"

#include <quadmath.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Digits of one finite value as the layout places them.
struct float_digits {
  const char *lead;  // F: integer digits, none below 1; E: the first digit
  size_t lead_len;
  const char *frac;  // the digits after the decimal point
  size_t frac_len;
  int exponent;      // E: the decimal exponent
};

extern "C" {
// Places the digits of a finite value into its field; `f` is the resolved edit
// record (FMT_F or FMT_E).
void build_float_string(st_parameter_dt *dtp, const fnode *f, char sign, const float_digits *dig,
                        char *result, size_t *len) QL_INTERNAL(build_float_string);
// The field of an infinity or a NaN.
void build_infnan_string(st_parameter_dt *dtp, const fnode *f, char sign, bool is_nan,
                         char *result, size_t *len) QL_INTERNAL(build_infnan_string);
}

namespace {

// Powers of ten 10^0 .. 10^N, each exact in T.
template <typename T, int N>
constexpr std::array<T, N + 1> powers_of_ten() {
  std::array<T, N + 1> p{};
  T v = 1;
  for (int i = 0; i <= N; ++i) {
    p[i] = v;
    v *= 10;
  }
  return p;
}

constexpr auto pow10_d = powers_of_ten<double, 17>();
constexpr auto pow10_ld = powers_of_ten<long double, 21>();
constexpr auto pow10_q = powers_of_ten<__float128, 36>();

// Lower bound of F layout: c x (1 - 0.5 / 10^d) rounded to the value's own
// format, where c is the binary64 value nearest to 0.1.  For binary32 that is
// the binary32 value nearest to 0.1; for the wider formats it is c itself,
// which lies above their own nearest values to 0.1, so those print in E layout.
constexpr float lower_4 = 0x1.99999ap-4f;
constexpr double lower_8 = 0x1.999999999999ap-4;
constexpr long double lower_10 = 0x1.999999999999ap-4L;
constexpr __float128 lower_16 = lower_8;

// A binary128 magnitude by its bit pattern: the patterns of non-negative
// values order like the values, so comparing them takes two integer compares.
struct q_magnitude {
  uint64_t high, low;
  friend bool operator<(q_magnitude a, q_magnitude b) {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
  }
};

constexpr q_magnitude pattern_of(__float128 v) {
  auto w = std::bit_cast<std::array<uint64_t, 2>>(v);  // little-endian: low word first
  return {w[1], w[0]};
}

constexpr std::array<q_magnitude, pow10_q.size()> pow10_q_patterns = [] {
  std::array<q_magnitude, pow10_q.size()> p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = pattern_of(pow10_q[i]);
  return p;
}();
constexpr q_magnitude lower_16_pattern = pattern_of(lower_16);

// Number of digits of the integer part of m, 0 below 1, for 0.1 <= m < 10^d
// with 2^log2m <= m < 2^(log2m + 1).  With x = floor(log2m x log10 2)
// (78913 / 2^18 gives it exactly for exponents up to 1650), 10^x <= m <
// 10^(x + 2), so one comparison with 10^(x + 1) settles the count, where a
// search would take a hard-to-predict branch per step.  Every power of ten
// involved is exact in T, and every value within 1 of one is an integer, so
// the comparison is exact.
template <typename T, size_t N>
int integer_digits(T m, int log2m, const std::array<T, N> &pow10, int d) {
  if (log2m < 0) return 0;
  int x = (log2m * 78913) >> 18;
  return x + 1 + (x + 1 <= d && !(m < pow10[x + 1]));
}

uint64_t bits_of(double m) {
  uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  return bits;
}

// floor(log2 m) of a normal binary64 value.
int log2_of(double m) { return int(bits_of(m) >> 52 & 0x7FF) - 1023; }

// Splits F-layout conversion output "[+]I<radix>Q" with q fraction digits.
void split_fixed(const char *s, const char *end, int q, float_digits *dig) {
  if (*s == '+') ++s;
  const char *p = s;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  dig->lead = s;
  dig->lead_len = size_t(p - s);
  if (dig->lead_len == 1 && *s == '0') dig->lead_len = 0;  // below 1: no integer digits
  dig->frac = end - q;
  dig->frac_len = size_t(q);
  dig->exponent = 0;
}

// Splits E-layout conversion output "[+]D<radix>D...De<sign>X" with n digits
// after the radix character.
void split_exponential(const char *s, const char *end, int n, float_digits *dig) {
  if (*s == '+') ++s;
  const char *p = end;
  while (p > s && p[-1] >= '0' && p[-1] <= '9') --p;
  int x = 0;
  for (const char *q = p; q < end; ++q) x = x * 10 + (*q - '0');
  const char *exp_sign = p - 1;  // '+' or '-', behind the 'e'
  dig->exponent = *exp_sign == '-' ? -x : x;
  dig->lead = s;
  dig->lead_len = 1;
  dig->frac = exp_sign - 1 - n;
  dig->frac_len = size_t(n);
}

template <typename T>
const char *to_chars_or_fail(char *buf, size_t size, T m, std::chars_format fmt, int precision) {
  std::to_chars_result r = std::to_chars(buf, buf + size, m, fmt, precision);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

// Converts m with q digits after the point (F) or s significant digits (E).
const char *convert(char *buf, size_t size, double m, bool e_layout, int digits) {
  return to_chars_or_fail(buf, size, m,
                          e_layout ? std::chars_format::scientific : std::chars_format::fixed,
                          digits);
}

// For long double, libstdc++'s std::to_chars with a precision goes through
// the C library's formatted output itself and measured slower than calling it
// directly.  Its radix character may follow the locale; the digits do not.
const char *convert(char *buf, size_t size, long double m, bool e_layout, int digits) {
  int n = std::snprintf(buf, size, e_layout ? "%+-#.*Le" : "%+-#.*Lf", digits, m);
  return n >= 0 && size_t(n) < size ? buf + n : nullptr;
}

const char *convert(char *buf, size_t size, __float128 m, bool e_layout, int digits) {
  int n = quadmath_snprintf(buf, size, e_layout ? "%+-#.*Qe" : "%+-#.*Qf", digits, m);
  return n >= 0 && size_t(n) < size ? buf + n : nullptr;
}

// How a finite value is laid out: E layout with `digits` significant digits,
// or F layout with `digits` digits after the point.
struct layout_choice {
  bool e_layout;
  int digits;
};

// The layout of a finite magnitude m that compares in T (the powers of ten
// and the lower bound exact in T), with log2m = floor(log2 m) for a normal m;
// false for an edit record the tables do not cover.
template <typename T, size_t N>
bool choose_layout(T m, int log2m, bool zero, T lower, const std::array<T, N> &pow10,
                   const fnode *f, int comp_d, layout_choice *c) {
  if (f->d < 1 || size_t(f->d) >= N) return false;
  if (zero)
    c->e_layout = (compile_options.allow_std & (16 | 128)) == 0;
  else
    c->e_layout = m < lower || !(m < pow10[f->d]);
  if (c->e_layout)
    c->digits = f->d - comp_d + 1;
  else
    c->digits = zero ? f->d - 1 : f->d - integer_digits(m, log2m, pow10, f->d);
  return true;
}

// The digits of m by the C library's (or libquadmath's) conversion, split
// out of its text.
template <typename V>
bool converted_digits(V m, const layout_choice &c, char *buf, size_t size, float_digits *dig) {
  int precision = c.e_layout ? c.digits - 1 : c.digits;
  const char *end = convert(buf, size, m, c.e_layout, precision);
  if (!end) return false;
  if (c.e_layout)
    split_exponential(buf, end, precision, dig);
  else
    split_fixed(buf, end, precision, dig);
  return true;
}

// The digits of m by the exact integer conversion, placed in buf; false
// outside its range.
bool exact_digits(binary_value m, const layout_choice &c, char *buf, size_t size,
                  float_digits *dig) {
  if (size < size_t(decimal128_max_digits)) return false;
  if (c.e_layout) {
    int x;
    if (!decimal128_exponential(m, c.digits, buf, &x)) return false;
    *dig = {buf, 1, buf + 1, size_t(c.digits - 1), x};
  } else {
    int k = decimal128_fixed(m, c.digits, buf);
    if (k < 0) return false;
    *dig = {buf, size_t(k), buf + k, size_t(c.digits), 0};
  }
  return true;
}

__float128 float128_of(q_magnitude m) {
  uint64_t w[2] = {m.low, m.high};
  __float128 v;
  std::memcpy(&v, w, sizeof v);
  return v;
}

// The sign character of a field: '-' for a set sign bit (a zero only with
// sign_zero; without it a negative zero is written like a positive one),
// else '+' where the statement or the settings ask for it.
char sign_char(st_parameter_dt *dtp, bool negative, bool zero) {
  if (negative && (!zero || compile_options.sign_zero)) return '-';
  switch (dt_priv(dtp).sign_status) {
    case SIGN_PLUS: return '+';
    case SIGN_SUPPRESS: return 0;
    default: return options.optional_plus ? '+' : 0;
  }
}

char decimal_char(st_parameter_dt *dtp) {
  gfc_unit *u = dt_priv(dtp).current_unit;
  return u && u->decimal_status == DECIMAL_COMMA ? ',' : '.';
}

// The x87 extended value of a 10-byte pattern.  Encodings the processor
// refuses as operands (an exponent without the integer bit: unnormals,
// pseudo-infinities, pseudo-NaNs) are NaN; a pseudo-denormal (exponent 0 with
// the integer bit) means the same value as the denormal exponent does and is
// rewritten to the canonical normal encoding.
static_assert(std::numeric_limits<long double>::digits == 64,
              "kind 10 is edited as the x87 extended long double");
long double load_extended(const char *source, bool *invalid) {
  uint64_t significand;
  uint16_t se;
  std::memcpy(&significand, source, 8);
  std::memcpy(&se, source + 8, 2);
  bool integer_bit = significand >> 63;
  unsigned exponent = se & 0x7FFF;
  *invalid = exponent != 0 && !integer_bit;
  if (exponent == 0 && integer_bit) se |= 1;
  long double v = 0;
  std::memcpy(&v, &significand, 8);
  std::memcpy(reinterpret_cast<char *>(&v) + 8, &se, 2);
  return v;
}

}  // namespace

void build_float_string(st_parameter_dt *dtp, const fnode *f, char sign, const float_digits *dig,
                        char *result, size_t *len) {
  bool compact = dt_priv(dtp).g0_no_blanks;
  bool f_layout = f->format == FMT_F;
  size_t sign_len = sign ? 1 : 0;
  // The "0" before the point of a value below 1 takes a blank's place only.
  size_t width = size_t(f_layout ? f->w - f->e - 2 : f->w);
  bool zero_lead = f_layout && dig->lead_len == 0 &&
                   (compact || sign_len + 1 + dig->frac_len < width);
  unsigned x = unsigned(dig->exponent < 0 ? -dig->exponent : dig->exponent);
  size_t x_digits = 1;
  for (unsigned t = x; t >= 10; t /= 10) ++x_digits;
  // E layout always shows its exponent, except a zero's in compact editing.
  bool exponent_field = !f_layout && !(compact && dig->exponent == 0);
  size_t x_width = x_digits > size_t(f->e) ? x_digits : size_t(f->e);
  size_t text_len = sign_len + (zero_lead ? 1 : 0) + dig->lead_len + 1 + dig->frac_len +
                    (exponent_field ? 2 + x_width : 0);
  size_t blanks = !compact && text_len < width ? width - text_len : 0;

  char *p = result;
  std::memset(p, ' ', blanks);
  p += blanks;
  if (sign) *p++ = sign;
  if (zero_lead) *p++ = '0';
  std::memcpy(p, dig->lead, dig->lead_len);
  p += dig->lead_len;
  *p++ = decimal_char(dtp);
  std::memcpy(p, dig->frac, dig->frac_len);
  p += dig->frac_len;
  if (exponent_field) {
    *p++ = 'E';
    *p++ = dig->exponent < 0 ? '-' : '+';
    std::memset(p, '0', x_width - x_digits);
    p += x_width;
    for (char *q = p; x_digits--; x /= 10) *--q = char('0' + x % 10);
  }
  if (f_layout && !compact) {
    std::memset(p, ' ', size_t(f->e) + 2);  // where an exponent would stand
    p += f->e + 2;
  }
  *len = size_t(p - result);
}

void build_infnan_string(st_parameter_dt *dtp, const fnode *f, char sign, bool is_nan,
                         char *result, size_t *len) {
  char text[16];
  size_t n = 0;
  if (is_nan) {
    std::memcpy(text, "NaN", 3);
    n = 3;
  } else {
    if (sign) text[n++] = sign;
    bool compact = dt_priv(dtp).g0_no_blanks;
    const char *word = compact ? "Inf" : "Infinity";
    size_t wl = compact ? 3 : 8;
    std::memcpy(text + n, word, wl);
    n += wl;
  }
  size_t blanks = !dt_priv(dtp).g0_no_blanks && int(n) < f->w ? size_t(f->w) - n : 0;
  std::memset(result, ' ', blanks);
  std::memcpy(result + blanks, text, n);
  *len = blanks + n;
}

void get_float_string(st_parameter_dt *dtp, const fnode *f, const char *source, int kind,
                      int comp_d, char *buffer, size_t size, char *result, size_t *len) {
  bool negative, zero, finite, is_nan;
  layout_choice layout{};
  bool edited = false;  // layout chosen and digits obtained
  float_digits dig{};
  switch (kind) {
    case 4: {
      float v;
      std::memcpy(&v, source, sizeof v);
      negative = std::signbit(v);
      finite = std::isfinite(v);
      is_nan = std::isnan(v);
      zero = v == 0;
      double m = std::fabs(v);  // exact
      edited = finite &&
               choose_layout(m, log2_of(m), zero, double(lower_4), pow10_d, f, comp_d, &layout) &&
               converted_digits(m, layout, buffer, size, &dig);
      break;
    }
    case 8: {
      double v;
      std::memcpy(&v, source, sizeof v);
      negative = std::signbit(v);
      finite = std::isfinite(v);
      is_nan = std::isnan(v);
      zero = v == 0;
      double m = std::fabs(v);
      edited = finite &&
               choose_layout(m, log2_of(m), zero, lower_8, pow10_d, f, comp_d, &layout) &&
               (exact_digits(binary64_magnitude(bits_of(m)), layout, buffer, size, &dig) ||
                converted_digits(m, layout, buffer, size, &dig));
      break;
    }
    case 10: {
      bool invalid;
      long double v = load_extended(source, &invalid);
      negative = std::signbit(v);
      is_nan = invalid || std::isnan(v);
      finite = !is_nan && std::isfinite(v);
      zero = v == 0;
      long double m = std::fabs(v);
      uint64_t significand;
      uint16_t se;
      std::memcpy(&significand, source, 8);
      std::memcpy(&se, source + 8, 2);
      int log2m = (se & 0x7FFF) - 16383;
      edited = finite && choose_layout(m, log2m, zero, lower_10, pow10_ld, f, comp_d, &layout) &&
               (exact_digits(extended_magnitude(significand, se & 0x7FFF), layout, buffer, size,
                             &dig) ||
                converted_digits(m, layout, buffer, size, &dig));
      break;
    }
    case 16: {
      uint64_t w[2];  // little-endian: low word first
      std::memcpy(w, source, sizeof w);
      negative = w[1] >> 63;
      q_magnitude m{w[1] & ~(1ull << 63), w[0]};
      bool top_exponent = (m.high >> 48) == 0x7FFF;
      finite = !top_exponent;
      is_nan = top_exponent && ((m.high & 0xFFFFFFFFFFFFull) | m.low) != 0;
      zero = m.high == 0 && m.low == 0;
      edited = finite &&
               choose_layout(m, int(m.high >> 48) - 16383, zero, lower_16_pattern,
                             pow10_q_patterns, f, comp_d, &layout) &&
               (exact_digits(binary128_magnitude(m.high, m.low), layout, buffer, size, &dig) ||
                converted_digits(float128_of(m), layout, buffer, size, &dig));
      break;
    }
    default:
      internal_error(&dtp->common, "bad real kind");
  }
  if (!finite) {
    build_infnan_string(dtp, f, is_nan ? 0 : sign_char(dtp, negative, false), is_nan, result, len);
    return;
  }
  // The list edit records and their buffer sizes hold every value of a kind.
  if (!edited) internal_error(&dtp->common, "get_float_string(): bad edit record");
  bool e_layout = layout.e_layout;
  char sign = sign_char(dtp, negative, zero);
  fnode resolved = *f;
  resolved.format = e_layout ? FMT_E : FMT_F;
  if (e_layout) {
    build_float_string(dtp, &resolved, sign, &dig, result, len);
    return;
  }
  // The fixed-point step runs without scale factor.
  int saved_scale = dt_priv(dtp).scale_factor;
  dt_priv(dtp).scale_factor = 0;
  build_float_string(dtp, &resolved, sign, &dig, result, len);
  dt_priv(dtp).scale_factor = saved_scale;
}
