// Editing of real and complex items into the current record.
//
// The value's magnitude picks the layout: fixed point with blanks where an
// exponent would stand (F), or one digit, the point and an exponent field (E).
// Each kind's bit pattern is unpacked into its class, sign and exact
// magnitude (convert/formats.h); the layout is chosen
// by comparing that magnitude in integer arithmetic, and the digits come from
// the exact, correctly rounded (to nearest, ties to even) conversion of
// convert/binary_to_decimal.h, which gives them with their decimal exponent, ready
// to be placed.  The field's sign, decimal character and exponent are written
// here, so neither the numeric locale nor the floating-point environment can
// change it.
//
// An item is built where it stands in the record: write_real and
// write_complex reserve its bytes with write_block, and the digits are
// converted straight into their place in the field, as the layout predicts
// the text's length.  get_float_string does the same in a result buffer of
// the caller's.

#include "io/write.h"

#include "convert/binary_to_decimal.h"
#include "convert/copy_bytes.h"
#include "convert/digit_pairs.h"
#include "io/fbuf.h"
#include "convert/pow10_table.h"
#include "convert/uint128.h"
#include "runtime/error.h"
#include "runtime/options.h"
#include "convert/real_formats.h"

#include <cstring>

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
// The field of an infinity or a NaN.  The edit record comes by value, as
// for place_the_general_way below.
void build_infnan_string(st_parameter_dt *dtp, fnode f, char sign, bool is_nan, char *result,
                         size_t *len) QL_INTERNAL(build_infnan_string);
}

namespace {

// The most significant digits list editing uses (kind 16).
constexpr int max_list_digits = 36;

int bit_length(binary_value m) {
  return m.high != 0 ? 128 - __builtin_clzll(m.high) : m.low != 0 ? 64 - __builtin_clzll(m.low) : 0;
}

// floor(log2 m) of a nonzero m.
int floor_log2(binary_value m) { return m.exponent + bit_length(m) - 1; }

// m < b, both nonzero, floor(log2 m) = lm: by their binary exponents, then
// by their significands aligned to the top bit.
__attribute__((always_inline)) inline bool less_than(binary_value m, int lm, binary_value b) {
  int lb = floor_log2(b);
  if (lm != lb) return lm < lb;
  uint128 sm = make_uint128(m.high, m.low) << (128 - bit_length(m));
  uint128 sb = make_uint128(b.high, b.low) << (128 - bit_length(b));
  return sm < sb;
}

// floor(m) for m < 2^127.
uint128 integer_part(binary_value m) {
  uint128 s = make_uint128(m.high, m.low);
  if (m.exponent >= 0) return s << m.exponent;
  return m.exponent > -128 ? s >> -m.exponent : uint128(0);
}

// The lower bound of F layout: c x (1 - 0.5 / 10^d) rounded to the value's
// own format, where c is the binary64 value nearest to 0.1.  For binary32
// that is the binary32 value nearest to 0.1 (3DCCCCCD); for the wider formats
// it is c itself (3FB99999 9999999A), which lies above their own nearest
// values to 0.1, so those print in E layout.
constexpr binary_value lower_bound_binary32 = {0, 0xCCCCCD, -27};
constexpr binary_value lower_bound_wider = {0, 0x1999999999999A, -56};

// How a finite value is laid out: E layout with `digits` significant digits,
// or F layout with `digits` digits after the point.
struct layout_choice {
  bool e_layout;
  int digits;
  int int_digits;  // F: the integer digits the text has, 0 below 1
};

// The layout of a finite magnitude m against the lower bound of its kind.
// F layout holds 0.1 <= m < 10^d; with x = floor(log10 2^floor(log2 m)),
// 10^x <= m < 10^(x + 2), so one comparison with 10^(x + 1) settles the
// number of integer digits k.  Every value within 1 of a power of ten up to
// 10^36 is an integer in these formats, so comparing floor(m) is exact.
__attribute__((always_inline)) inline layout_choice choose_layout(const unpacked_real &v,
                                                                  binary_value lower,
                                                                  const fnode *f, int comp_d) {
  if (v.category == REAL_ZERO) {
    bool e_layout = (compile_options.allow_std & (16 | 128)) == 0;
    return {e_layout, e_layout ? f->d - comp_d + 1 : f->d - 1, 0};
  }
  const binary_value &m = v.magnitude;
  int log2m = floor_log2(m);
  int e_digits = f->d - comp_d + 1;
  // Below 1 (the lower bound is too): no integer digits.
  if (log2m < 0) {
    if (less_than(m, log2m, lower)) return {true, e_digits, 0};
    return {false, f->d, 0};
  }
  if (log2m >= 127) return {true, e_digits, 0};
  uint128 whole = integer_part(m);
  if (whole >= pow10_128.v[f->d]) return {true, e_digits, 0};
  int x = int((int64_t(log2m) * 1292913986ll) >> 32);  // floor(log2m x log10 2)
  int k = x + 1 + (x + 1 <= f->d && whole >= pow10_128.v[x + 1]);
  return {false, f->d - k, k};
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

char decimal_char(st_parameter_dt *dtp) { return dt_priv(dtp).decimal_comma ? ',' : '.'; }

// The placement below writes every byte of a field once, with fixed-size
// moves instead of calls: a field is at most a few dozen bytes, and the
// counts are small (nearly always 0 to 2 leading blanks).

// n blanks at p.
inline void put_blanks(char *p, size_t n) {
  constexpr uint64_t blanks8 = 0x2020202020202020ull;
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(p + i, &blanks8, 8);
    std::memcpy(p + n - 8, &blanks8, 8);
  } else if (n >= 4) {
    std::memcpy(p, &blanks8, 4);
    std::memcpy(p + n - 4, &blanks8, 4);
  } else if (n != 0) {  // 1 to 3: the first, middle and last byte
    p[0] = ' ';
    p[n / 2] = ' ';
    p[n - 1] = ' ';
  }
}

// The 8 bytes at p blanks: the front of a field whose blanks are known to
// number at most 8, stored before the rest of the field is written over it.
inline void put_8_blanks(char *p) {
  constexpr uint64_t blanks8 = 0x2020202020202020ull;
  std::memcpy(p, &blanks8, 8);
}

// The n bytes from to + 1 one place down, every load before the stores.
inline void move_down_one(char *to, size_t n) {
  const char *from = to + 1;
  if (n > 16) {
    // The integer digits of F layout number at most 36 (kind 16's): two or
    // three 16-byte moves, the last ending at n; a call beyond that.
    if (n > 48) return static_cast<void>(std::memmove(to, from, n));
    char a[16], b[16], c[16];
    std::memcpy(a, from, 16);
    std::memcpy(c, from + n - 16, 16);
    if (n > 32) {
      std::memcpy(b, from + 16, 16);
      std::memcpy(to + 16, b, 16);
    }
    std::memcpy(to, a, 16);
    std::memcpy(to + n - 16, c, 16);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n != 0) {
    char a = from[0], b = from[n / 2], c = from[n - 1];
    to[0] = a;
    to[n / 2] = b;
    to[n - 1] = c;
  }
}

// x < 10^width as exactly `width` digits, with leading zeros.  The list
// kinds' exponents take 2 to 4 digits: one or two table moves.
inline void put_exponent_digits(char *p, unsigned x, size_t width) {
  if (width - 2 <= 2) {  // 2 to 4
    unsigned high = x / 100, low = x % 100;
    std::memcpy(p + width - 2, digit_pairs.text + 2 * low, 2);
    if (width == 4)
      std::memcpy(p, digit_pairs.text + 2 * high, 2);
    else if (width == 3)
      *p = char('0' + high);
    return;
  }
  char *q = p + width;
  for (; q - p >= 2; q -= 2, x /= 100) std::memcpy(q - 2, digit_pairs.text + 2 * (x % 100), 2);
  if (q != p) *p = char('0' + x % 10);
}

// Digits of x, at least `minimum`.
size_t exponent_width(unsigned x, int minimum) {
  size_t n = 1;
  for (unsigned t = x; t >= 10; t /= 10) ++n;
  return n > size_t(minimum) ? n : size_t(minimum);
}

// Where a field's text goes, for both ways of building it (the digits
// converted in place, or placed from a buffer): the blanks before it, and
// whether a "0" stands before the point.  F layout right-aligns its text in
// w - e - 2 characters, then blanks where an exponent would stand; the "0"
// before the point of a value below 1 takes a blank's place only.  E layout
// right-aligns it in w.  Compact editing has no blanks, and always the "0".
// text_len counts the sign, the digits, the point and any exponent part.
struct field_plan {
  size_t blanks;
  size_t zero_lead;
};

__attribute__((always_inline)) inline field_plan plan_field(const fnode *f, bool f_layout,
                                                            bool compact, size_t text_len,
                                                            size_t integer_digits) {
  size_t width = f_layout ? size_t(f->w - f->e - 2) : size_t(f->w);
  size_t zero_lead = f_layout && integer_digits == 0 && (compact || text_len < width);
  text_len += zero_lead;
  return {!compact && text_len < width ? width - text_len : 0, zero_lead};
}

// The field of a finite value from its digits: F layout when f_layout, else
// E layout, with the w, d and e of `f`.
__attribute__((always_inline)) inline void place_float_digits(st_parameter_dt *dtp, const fnode *f,
                                                              bool f_layout, char sign,
                                                              const float_digits *dig, char *result,
                                                              size_t *len) {
  bool compact = dt_priv(dtp).g0_no_blanks;
  size_t sign_len = sign != 0;
  char *p = result;
  // The sign and the "0" below are stored unconditionally and kept by
  // moving on only when they belong to the field: a digit or the point
  // always follows them.
  if (f_layout) {
    size_t text_len = sign_len + dig->lead_len + 1 + dig->frac_len;
    field_plan plan = plan_field(f, true, compact, text_len, dig->lead_len);
    put_blanks(p, plan.blanks);
    p += plan.blanks;
    *p = sign;
    p += sign_len;
    *p = '0';
    p += plan.zero_lead;
    copy_bytes(p, dig->lead, dig->lead_len);
    p += dig->lead_len;
    *p++ = decimal_char(dtp);
    copy_bytes(p, dig->frac, dig->frac_len);
    p += dig->frac_len;
    if (!compact) {
      put_blanks(p, size_t(f->e) + 2);
      p += f->e + 2;
    }
  } else {
    // E layout always shows its exponent, except a zero's in compact editing.
    unsigned x = unsigned(dig->exponent < 0 ? -dig->exponent : dig->exponent);
    bool exponent_field = !(compact && dig->exponent == 0);
    size_t x_width = f->e < 10 && x < pow10_u64[f->e] ? size_t(f->e) : exponent_width(x, f->e);
    size_t text_len =
        sign_len + dig->lead_len + 1 + dig->frac_len + (exponent_field ? 2 + x_width : 0);
    size_t blanks = plan_field(f, false, compact, text_len, dig->lead_len).blanks;
    put_blanks(p, blanks);
    p += blanks;
    *p = sign;
    p += sign_len;
    copy_bytes(p, dig->lead, dig->lead_len);
    p += dig->lead_len;
    *p++ = decimal_char(dtp);
    copy_bytes(p, dig->frac, dig->frac_len);
    p += dig->frac_len;
    if (exponent_field) {
      p[0] = 'E';
      p[1] = dig->exponent < 0 ? '-' : '+';
      put_exponent_digits(p + 2, x, x_width);
      p += 2 + x_width;
    }
  }
  *len = size_t(p - result);
}

}  // namespace

void build_float_string(st_parameter_dt *dtp, const fnode *f, char sign, const float_digits *dig,
                        char *result, size_t *len) {
  place_float_digits(dtp, f, f->format == FMT_F, sign, dig, result, len);
}

void build_infnan_string(st_parameter_dt *dtp, fnode f, char sign, bool is_nan, char *result,
                         size_t *len) {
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
  size_t blanks = !dt_priv(dtp).g0_no_blanks && int(n) < f.w ? size_t(f.w) - n : 0;
  put_blanks(result, blanks);
  copy_bytes(result + blanks, text, n);
  *len = blanks + n;
}

namespace {

// The field of digits converted into the result where the text turned out
// longer than expected: the lead_len + frac_len digits at `digits` are taken
// out into `buffer` and placed by build_float_string.  Out of line: list
// editing never comes here.
// The edit record comes by value: a caller whose record is a constant then
// builds it only on this path.
__attribute__((noinline, cold)) void place_the_general_way(st_parameter_dt *dtp, fnode f,
                                                            char sign, bool e_layout,
                                                            const char *digits, size_t lead_len,
                                                            size_t frac_len, int exponent,
                                                            char *buffer, char *result,
                                                            size_t *len) {
  std::memmove(buffer, digits, lead_len + frac_len);
  float_digits dig = {buffer, lead_len, buffer + lead_len, frac_len, exponent};
  fnode resolved = f;
  resolved.format = e_layout ? FMT_E : FMT_F;
  build_float_string(dtp, &resolved, sign, &dig, result, len);
}

// Whether a field of w characters edited with d digits, not compact, has at
// most 8 blanks in front in either layout and is at least 8 wide: E layout
// shows d - comp_d + 1 digits and the point, F layout d digits and the point
// in w - e - 2, so neither leaves more than w - d - 1 to the blanks.
constexpr bool front_blanks_fit_8(const fnode &f) { return f.w >= 8 && f.w - f.d - 1 <= 8; }

constexpr fnode list_edit_record(int kind) {
  fnode f{FMT_G, 0, 0, 0};
  list_edit_params(kind, &f);
  return f;
}

// get_float_string for an edit record already known to be sound, with a
// conversion buffer that holds its digits.  `compact` is the statement's
// compact editing (g0_no_blanks), which a caller that knows it passes as a
// constant.  `front_8` (never with `compact`) says front_blanks_fit_8 holds
// for `f`: then 8 blanks are stored at the front of the field before the
// digits are converted, and the sign, digits and point take their places
// over them, in place of a store of the exact number of blanks.
__attribute__((always_inline)) inline void edit_float(st_parameter_dt *dtp, const fnode *f,
                                                      const char *source, int kind, int comp_d,
                                                      bool compact, bool front_8, char *buffer,
                                                      char *result, size_t *len) {
  unpacked_real v;
  binary_value lower = lower_bound_wider;
  switch (kind) {
    case 4:
      v = unpack(binary32_format, load_real(binary32_format, source));
      lower = lower_bound_binary32;
      break;
    case 8: v = unpack(binary64_format, load_real(binary64_format, source)); break;
    case 10: v = unpack(extended_format, load_real(extended_format, source)); break;
    case 16: v = unpack(binary128_format, load_real(binary128_format, source)); break;
    default: internal_error(&dtp->common, "bad real kind");
  }
  if (v.category == REAL_INFINITE || v.category == REAL_NAN) {
    bool is_nan = v.category == REAL_NAN;
    build_infnan_string(dtp, *f, is_nan ? 0 : sign_char(dtp, v.negative, false), is_nan, result,
                        len);
    return;
  }
  layout_choice layout = choose_layout(v, lower, f, comp_d);
  char sign = sign_char(dtp, v.negative, v.category == REAL_ZERO);
  size_t sign_len = sign != 0;
  size_t count = size_t(layout.digits);
  const binary_value &m = v.magnitude;
  // The digits are converted straight into their place in the field, as the
  // layout predicts the text's length: then only the first digit, or the
  // integer digits, move down one place to make room for the point.  Where
  // the digits say otherwise (an exponent wider than e digits, an F-layout
  // value that rounds up to one more integer digit; neither happens with the
  // list edit records), they are taken out and placed the general way.
  if (layout.e_layout) {
    // E layout's count, as choose_layout gives it, is a constant of the edit
    // record: so is the whole layout but for the sign.
    count = size_t(f->d - comp_d + 1);
    bool exponent_field = !(compact && v.category == REAL_ZERO);
    size_t text_len = sign_len + count + 1 + (exponent_field ? 2 + size_t(f->e) : 0);
    size_t blanks = plan_field(f, false, compact, text_len, 1).blanks;
    char *point = result + blanks + sign_len + 1;
    if (front_8) put_8_blanks(result);
    int x = binary_to_decimal(m.high, m.low, m.exponent, DECIMAL_SIGNIFICANT, int(count), point)
                .exponent;
    unsigned ax = unsigned(x < 0 ? -x : x);
    if (exponent_field == !(compact && x == 0) && (f->e >= 10 || ax < pow10_u64[f->e])) {
      if (!front_8) put_blanks(result, blanks);
      result[blanks] = sign;  // the first digit takes its place when there is none
      point[-1] = point[0];
      point[0] = decimal_char(dtp);
      char *p = point + count;
      if (exponent_field) {
        p[0] = 'E';
        p[1] = x < 0 ? '-' : '+';
        put_exponent_digits(p + 2, ax, size_t(f->e));
        p += 2 + f->e;
      }
      *len = size_t(p - result);
      return;
    }
    return place_the_general_way(dtp, *f, sign, true, point, 1, count - 1, x, buffer, result, len);
  } else {
    size_t k = size_t(layout.int_digits);
    field_plan plan = plan_field(f, true, compact, sign_len + k + 1 + count, k);
    size_t blanks = plan.blanks;
    char *first = result + blanks + sign_len + plan.zero_lead;  // the first integer digit or the point
    if (front_8) put_8_blanks(result);
    int got = binary_to_decimal(m.high, m.low, m.exponent, DECIMAL_FRACTION, int(count), first + 1)
                  .exponent;
    if (size_t(got) == k) {
      if (!front_8) put_blanks(result, blanks);
      // The sign and the "0" are stored whether or not the text has them:
      // where it has none, the next character stored takes their place.
      result[blanks] = sign;
      result[blanks + sign_len] = '0';
      move_down_one(first, k);
      first[k] = decimal_char(dtp);
      char *p = first + 1 + k + count;
      if (!compact) {
        put_blanks(p, size_t(f->e) + 2);
        p += f->e + 2;
      }
      *len = size_t(p - result);
      return;
    }
    place_the_general_way(dtp, *f, sign, false, first + 1, size_t(got), count, 0, buffer, result,
                          len);
  }
}

}  // namespace

void get_float_string(st_parameter_dt *dtp, const fnode *f, const char *source, int kind,
                      int comp_d, char *buffer, size_t size, char *result, size_t *len) {
  // The list edit records and their buffer sizes hold every value of a kind.
  if (f->d < 1 || f->d > max_list_digits || size < size_t(f->d) + 1)
    internal_error(&dtp->common, "get_float_string(): bad edit record");
  edit_float(dtp, f, source, kind, comp_d, dt_priv(dtp).g0_no_blanks, false, buffer, result, len);
}

namespace {

// A real item of one kind: with its edit record known here, the widths and
// counts of the layout are constants.  A real item fills exactly w
// characters: the field is built where it stands in the record.  It is
// never edited compact; only the parts of a complex item are.
template <int kind>
__attribute__((always_inline)) inline void place_real_of_kind(st_parameter_dt *dtp,
                                                              const char *source, char *field) {
  fnode f;
  list_edit_params(kind, &f);
  static_assert(front_blanks_fit_8(list_edit_record(kind)), "a list field's blanks in one store");
  char buffer[edit_buffer_size];
  size_t len;
  edit_float(dtp, &f, source, kind, 1, false, true, buffer, field, &len);
  if (len != size_t(f.w)) internal_error(&dtp->common, "write_real(): field width");
}

template <int kind>
__attribute__((always_inline)) inline void write_real_of_kind(st_parameter_dt *dtp,
                                                              const char *source) {
  char *field = write_block(dtp, list_real_width(kind));
  if (field != nullptr) place_real_of_kind<kind>(dtp, source, field);
}

}  // namespace

void place_real_4(st_parameter_dt *dtp, const char *source, char *field) {
  place_real_of_kind<4>(dtp, source, field);
}
void place_real_8(st_parameter_dt *dtp, const char *source, char *field) {
  place_real_of_kind<8>(dtp, source, field);
}
void place_real_10(st_parameter_dt *dtp, const char *source, char *field) {
  place_real_of_kind<10>(dtp, source, field);
}
void place_real_16(st_parameter_dt *dtp, const char *source, char *field) {
  place_real_of_kind<16>(dtp, source, field);
}

void write_real(st_parameter_dt *dtp, const char *source, int kind) {
  switch (kind) {
    case 4: return write_real_of_kind<4>(dtp, source);
    case 8: return write_real_of_kind<8>(dtp, source);
    case 10: return write_real_of_kind<10>(dtp, source);
    case 16: return write_real_of_kind<16>(dtp, source);
    default: internal_error(&dtp->common, "bad real kind");
  }
}

namespace {

// A complex item of one kind, its edit record a constant as for a real item:
// always 2w + 3 characters at `item`, blanks, then "(re,im)", the parts
// `size` / 2 bytes apart.  The pair is built at the start of the item and
// then moved behind the blanks; each part is at most w characters.
template <int kind>
size_t build_complex_of_kind(st_parameter_dt *dtp, const char *source, size_t size, char *item) {
  fnode f;
  list_edit_params(kind, &f);
  dt_private &priv = dt_priv(dtp);
  const char separator = priv.decimal_comma ? ';' : ',';
  size_t width = 2 * size_t(f.w) + 3;
  priv.g0_no_blanks = true;  // compact editing: the parts carry no blanks
  char buffer[edit_buffer_size];
  char *p = item;
  *p++ = '(';
#pragma GCC unroll 1
  for (int part = 0; part < 2; ++part) {
    size_t part_len;
    edit_float(dtp, &f, source + part * (size / 2), kind, 0, true, false, buffer, p, &part_len);
    p += part_len;
    *p++ = part == 0 ? separator : ')';
  }
  priv.g0_no_blanks = false;
  size_t used = size_t(p - item);
  if (used > width) internal_error(&dtp->common, "write_complex(): item width");
  if (used < width) {
    std::memmove(item + (width - used), item, used);
    put_blanks(item, width - used);
  }
  return width;
}

}  // namespace

size_t build_complex_item(st_parameter_dt *dtp, const char *source, int kind, size_t size,
                          char *item) {
  switch (kind) {
    case 4: return build_complex_of_kind<4>(dtp, source, size, item);
    case 8: return build_complex_of_kind<8>(dtp, source, size, item);
    case 10: return build_complex_of_kind<10>(dtp, source, size, item);
    case 16: return build_complex_of_kind<16>(dtp, source, size, item);
    default: internal_error(&dtp->common, "bad real kind");
  }
}

void write_complex(st_parameter_dt *dtp, const char *source, int kind, size_t size) {
  fnode f;
  if (!list_edit_params(kind, &f)) internal_error(&dtp->common, "bad real kind");
  char *item = write_block(dtp, 2 * size_t(f.w) + 3);
  if (item != nullptr) build_complex_item(dtp, source, kind, size, item);
}
