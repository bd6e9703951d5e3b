// Text to a real value of kind 4, 8, 10 or 16 with the rules of C++'s
// std::from_chars: the longest prefix of [first, last) that is a number of
// the chosen format is read, correctly rounded to nearest, ties to even.
//
//   [-] digits [. digits] [e [+|-] digits]   (general: exponent optional;
//                                             scientific: required;
//                                             fixed: never read)
//   [-] hexdigits [. hexdigits] [p [+|-] digits]     (hex, no "0x"; kinds
//                                                     4 and 8 also "p+-")
//   [-] inf | infinity | nan | nan(chars)            (any case)
//
// No leading '+' or blank.  An exponent marker without digits behind it
// ends the number before it.  Out of range (ERANGE, the value left as it
// was): a finite text whose value rounds to infinity or to zero, and for
// kinds 10 and 16 also an inexact result below the smallest normal value
// (the C library's strtold rules, which the C++ library's long double
// follows; binary128 keeps them, being long double where it is native).
// Below the smallest normal value the C library's own judgement of "tiny
// and inexact" is followed bit for bit (tiny_and_inexact).
// NaN: kinds 4 and 8 give the default quiet NaN with the text's sign, and
// under hex the positive NaN of payload 1, as the C++ library does; kinds 10
// and 16 take "nan(chars)"'s chars, when they read whole as an unsigned
// number (0x hexadecimal, 0 octal, else decimal), as the payload below the
// quiet bit (ERANGE when that number does not fit in 64 bits).
#include <quadlist/quadlist.h>

#include <cerrno>
#include <cstring>

#include "convert/decimal_to_binary.h"
#include "convert/formats.h"
#include "convert/real_formats.h"
#include "convert/uint128.h"

namespace {

// The parts of std::chars_format.
constexpr int fmt_scientific = QUADLIST_CHARS_SCIENTIFIC, fmt_fixed = QUADLIST_CHARS_FIXED,
              fmt_hex = QUADLIST_CHARS_HEX;

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Whether [p, last) begins with `word` (lower case) in any case.
bool starts_with_word(const char *p, const char *last, const char *word) {
  for (; *word != '\0'; ++p, ++word)
    if (p == last || (*p | 0x20) != *word) return false;
  return true;
}

// ---- bit patterns -----------------------------------------------------------

// The fields of a pattern: the biased exponent, and the significand below it
// (kind 10's with its integer bit).
int biased_exponent(const real_format &f, const binary_bits &b) {
  const uint128 v = make_uint128(b.high, b.low);
  return int(low64(v >> f.significand_field())) & f.max_biased();
}

uint128 significand_of(const real_format &f, const binary_bits &b) {
  return make_uint128(b.high, b.low) & ((uint128(1) << f.significand_field()) - 1);
}

bool is_zero(const real_format &f, const binary_bits &b) {
  return biased_exponent(f, b) == 0 && significand_of(f, b) == uint128(0);
}

// The value's bytes as the run-time stores a real of the kind: the encoding,
// and zeros in the rest of kind 10's storage.
__attribute__((always_inline)) inline void store(const real_format &f, const binary_bits &b,
                                                  void *value) {
  // The kinds whose storage is their encoding, with their widths as
  // constants: plain stores.
  static_assert(real_storage(4) == 4 && real_storage(8) == 8 && real_storage(16) == 16);
  if (f.kind == 8) return store_real(binary64_format, b, value);
  if (f.kind == 16) return store_real(binary128_format, b, value);
  if (f.kind == 4) return store_real(binary32_format, b, value);
  const size_t storage = real_storage(f.kind);
  if (storage > size_t(f.encoding_bytes))
    std::memset(static_cast<unsigned char *>(value) + f.encoding_bytes, 0,
                storage - size_t(f.encoding_bytes));
  store_real(f, b, value);
}

// ---- special values ---------------------------------------------------------

// strtoull's reading of a NaN's chars in base 0: true with the number when
// they are one as a whole; *overflow when the digits it reads (the longest
// number they begin with, as strtoull stops at the first other character)
// do not fit in 64 bits, which the C library reports even when the chars
// then go on and the payload is not taken.
bool nan_payload(const char *s, const char *e, uint64_t *out, bool *overflow) {
  unsigned base = 10;
  if (e - s >= 3 && s[0] == '0' && (s[1] | 0x20) == 'x' && hex_value(s[2]) >= 0)
    base = 16, s += 2;
  else if (s != e && s[0] == '0')
    base = 8;
  uint64_t v = 0;
  *overflow = false;
  for (; s != e; ++s) {
    const int d = hex_value(*s);
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    if (v > (UINT64_MAX - static_cast<unsigned>(d)) / base) *overflow = true;
    v = v * base + static_cast<unsigned>(d);
  }
  *out = v;
  return true;
}

// "inf", "infinity", "nan" or "nan(chars)" at p: the end of what was read
// and the value, or null when p holds none of them.
const char *read_special(const char *p, const char *last, const real_format &f, bool negative,
                         bool hex, binary_bits *out, int *error) {
  if (starts_with_word(p, last, "inf")) {
    *out = infinity_bits(f, negative);
    return starts_with_word(p + 3, last, "inity") ? p + 8 : p + 3;
  }
  if (!starts_with_word(p, last, "nan")) return nullptr;
  const char *end = p + 3;
  const char *chars = end + 1, *close = chars;
  if (end != last && *end == '(') {
    while (close != last && (hex_value(*close) >= 0 || *close == '_' ||
                             ((*close | 0x20) >= 'a' && (*close | 0x20) <= 'z')))
      ++close;
    if (close != last && *close == ')') end = close + 1;
  }
  uint64_t payload = 0;
  if (f.kind == 4 || f.kind == 8) {
    *out = hex ? quiet_nan_bits(f, false, 1) : quiet_nan_bits(f, negative, 0);
    return end;
  }
  bool overflow = false;
  const bool whole = end != p + 3 && nan_payload(chars, close, &payload, &overflow);
  if (overflow) {
    *error = ERANGE;
    return end;
  }
  if (!whole) payload = 0;
  *out = quiet_nan_bits(f, negative, payload);
  return end;
}

// ---- decimal ----------------------------------------------------------------

// The end of the longest decimal number at p (after the sign), or null when
// there is none.
const char *decimal_extent(const char *p, const char *last, int format) {
  const char *q = p;
  bool digits = false;
  for (; q != last && is_digit(*q); ++q) digits = true;
  if (q != last && *q == '.')
    for (++q; q != last && is_digit(*q); ++q) digits = true;
  if (!digits) return nullptr;
  if (format & fmt_scientific) {
    const char *e = q;
    if (e != last && (*e | 0x20) == 'e') {
      ++e;
      if (e != last && (*e == '+' || *e == '-')) ++e;
      if (e != last && is_digit(*e)) {
        while (e != last && is_digit(*e)) ++e;
        return e;
      }
    }
    if (!(format & fmt_fixed)) return nullptr;  // scientific needs its exponent
  }
  return q;
}

// Significant digits of a decimal text one by one, the point skipped.
struct digit_reader {
  const char *p, *end;
  int next() {
    while (p != end && *p == '.') ++p;
    return p == end || !is_digit(*p) ? -1 : *p++ - '0';
  }
};

// Whether the decimal text [s, e) (digits and point, no sign) is exactly
// r x 2^-k, r > 0 below 2^113, k > 0.  The exact value is r' x 5^n / 10^n
// (r = r' 2^t, r' odd, n = k - t), so the text must spell r' x 5^n in its
// significant digits with the last of them n places behind the point.  The
// product has at most 35 + 0.7 n digits: 1,400 limbs of nine digits cover
// the widest kind's 16,494 places and the 115 more of the C library's
// reading below (range_error).
bool decimal_is_exactly(const char *s, const char *mantissa_end, int64_t dexp_of_text, uint128 r,
                        int k) {
  while (low64(r) % 2 == 0) r >>= 1, --k;
  if (k <= 0) return false;  // an integer: no subnormal is one
  constexpr uint32_t base = 1000000000;
  static constexpr int max_limbs = 1400;
  uint32_t limb[max_limbs];  // least significant first
  int n = 1;
  limb[0] = 0;
  for (int bit = 127; bit >= 0; --bit) {  // r in base 10^9
    uint64_t carry = low64(r >> bit) & 1;
    for (int i = 0; i < n; ++i) {
      const uint64_t v = uint64_t(limb[i]) * 2 + carry;
      limb[i] = static_cast<uint32_t>(v % base), carry = v / base;
    }
    if (carry != 0) limb[n++] = static_cast<uint32_t>(carry);
  }
  for (int left = k; left > 0;) {  // times 5^k, up to 5^13 a step
    const int step = left < 13 ? left : 13;
    uint64_t m = 1;
    for (int j = 0; j < step; ++j) m *= 5;
    left -= step;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t v = limb[i] * m + carry;
      limb[i] = static_cast<uint32_t>(v % base), carry = v / base;
    }
    while (carry != 0) {
      if (n == max_limbs) return false;
      limb[n++] = static_cast<uint32_t>(carry % base), carry /= base;
    }
  }
  // Its digits, most significant first, against the text's.
  int top_digits = 1;
  for (uint32_t t = limb[n - 1]; t >= 10; t /= 10) ++top_digits;
  const int64_t product_digits = int64_t(n - 1) * 9 + top_digits;
  // The text's value is 0.D1D2... x 10^dexp_of_text; the product's
  // 0.M x 10^(digits - k).
  if (dexp_of_text != product_digits - k) return false;
  digit_reader text{s, mantissa_end};
  int d = text.next();
  while (d == 0) d = text.next();
  for (int i = n - 1; i >= 0; --i) {
    char nine[9];
    uint32_t t = limb[i];
    for (int j = 8; j >= 0; --j) nine[j] = static_cast<char>(t % 10), t /= 10;
    for (int j = i == n - 1 ? 9 - top_digits : 0; j < 9; ++j, d = text.next())
      if (d != nine[j]) return false;
  }
  while (d == 0) d = text.next();  // trailing zeros
  return d < 0;
}

// The decimal exponent of the text's leading significant digit, the value
// read as 0.D1D2... x 10^dexp; capped far beyond any kind's range.
int64_t leading_exponent(const char *s, const char *mantissa_end, const char *last) {
  constexpr int64_t cap = int64_t(1) << 60;
  int64_t position = 0;  // digits before the point from the first significant one
  bool seen = false, after_point = false;
  const char *q = s;
  for (; q != mantissa_end; ++q) {
    if (*q == '.') {
      after_point = true;
      continue;
    }
    if (!seen && *q == '0') {
      if (after_point) --position;
      continue;
    }
    seen = true;
    if (!after_point && position < cap) ++position;
  }
  int64_t e = 0;
  if (q != last && (*q | 0x20) == 'e') {
    ++q;
    const bool negative = q != last && *q == '-';
    if (q != last && (*q == '+' || *q == '-')) ++q;
    // Below cap / 10 the next digit cannot overflow; past it the exponent is
    // far beyond every kind's range anyway.
    for (; q != last && is_digit(*q); ++q)
      if (e < cap / 10) e = e * 10 + (*q - '0');
    if (negative) e = -e;
  }
  return position + e;
}

// ---- hexadecimal ------------------------------------------------------------

// The C library's judgement of a value s x 2^exponent (s of `bits` bits, a
// nonzero bit behind them when `sticky`, the leading bit 2^top) of a wide
// kind: out of range when it is tiny and inexact.  It takes the value's
// first p bits M, the bit r0 behind them and whether a later bit is set;
// tiny is any value below 2^emin but one that lies one bit below it and whose
// M rounds up to 2^emin; inexact, when a bit of M below the subnormal spacing
// or a bit behind r0 is set: r0 itself it does not count (its shift to the
// subnormal spacing loses it), nor does its rounding.
bool tiny_and_inexact(const real_format &f, uint128 s, int bits, bool sticky, int64_t top) {
  const int p = f.precision(), emin = f.emin();
  if (top >= emin) return false;
  const int64_t shift = emin - top;
  if (shift >= p) return true;  // M lies wholly below the subnormal spacing
  uint128 m = s;
  bool r0 = false, more = sticky;
  if (bits > p) {
    const int drop = bits - p;
    m = s >> drop;
    const uint128 rest = s - (m << drop);
    r0 = !((rest >> (drop - 1)) == uint128(0));
    more |= !((rest & ((uint128(1) << (drop - 1)) - 1)) == uint128(0));
  } else {
    m = s << (p - bits);
  }
  const uint128 all_ones = (uint128(1) << p) - 1;
  if (shift == 1 && m == all_ones && r0) return false;  // rounds up to 2^emin: not tiny
  return !((m & ((uint128(1) << static_cast<int>(shift)) - 1)) == uint128(0)) || more;
}

// The hexadecimal number at p (after the sign), rounded to the kind: the end
// of what was read, or null when there is none.  *tiny_inexact: what
// tiny_and_inexact says of it.
const char *read_hex(const char *p, const char *last, const real_format &f, bool negative,
                     binary_bits *out, bool *nonzero, bool *tiny_inexact) {
  constexpr int64_t cap = int64_t(1) << 60;
  uint128 s = 0;         // the first 120 significant bits ...
  bool sticky = false;   // ... and whether a later one is set
  int kept = 0;          // significant hex digits in s
  int64_t exponent = 0;  // the value is about s x 2^exponent
  bool digits = false, point = false;
  const char *q = p;
  for (; q != last; ++q) {
    if (*q == '.' && !point) {
      point = true;
      continue;
    }
    const int d = hex_value(*q);
    if (d < 0) break;
    digits = true;
    if (kept < 30) {
      if (kept > 0 || d != 0) s = s << 4 | uint128(static_cast<uint64_t>(d)), ++kept;
      if (point && exponent > -cap) exponent -= 4;
    } else {
      sticky |= d != 0;
      if (!point && exponent < cap) exponent += 4;
    }
  }
  if (!digits) return nullptr;
  if (q != last && (*q | 0x20) == 'p') {
    const char *e = q + 1;
    bool minus = e != last && *e == '-';
    if (e != last && (*e == '+' || *e == '-')) ++e;
    // The C++ library reads float's and double's "p+-5" as "p-5" (the
    // digits after the '+' as a signed integer); so is it read here.
    if ((f.kind == 4 || f.kind == 8) && !minus && e != q + 1 && e != last && *e == '-')
      minus = true, ++e;
    if (e != last && is_digit(*e)) {
      int64_t v = 0;
      for (; e != last && is_digit(*e); ++e)
        if (v < cap / 10) v = v * 10 + (*e - '0');
      exponent += minus ? -v : v;
      q = e;
    }
  }
  *tiny_inexact = false;
  *nonzero = kept > 0;
  if (kept == 0) {
    *out = pack(f, negative, 0, 0);
    return q;
  }
  const int p_bits = f.precision(), emin = f.emin();
  int bits = 0;
  for (uint128 t = s; !(t == uint128(0)); t >>= 1) ++bits;
  // The weight of the result's last bit: p bits below the leading one, or
  // the subnormal spacing.
  const int64_t top = exponent + bits - 1;
  *tiny_inexact = tiny_and_inexact(f, s, bits, sticky, top);
  const int64_t lsb = top > emin ? top - p_bits + 1 : emin - p_bits + 1;
  const int64_t shift = lsb - exponent;
  uint128 r;
  if (shift <= 0) {
    r = s << static_cast<int>(-shift);
  } else if (shift > bits) {
    r = 0;  // below half of the last bit: rounds to zero
  } else {
    r = s >> static_cast<int>(shift);
    const uint128 rest = s - (r << static_cast<int>(shift));
    const uint128 half = uint128(1) << static_cast<int>(shift - 1);
    if (rest > half || (rest == half && (sticky || (low64(r) & 1) != 0))) r += 1;
  }
  int64_t e = lsb + p_bits - 1;  // the exponent of a normal result
  const uint128 one = uint128(1) << (p_bits - 1);
  if (r == one << 1) r >>= 1, ++e;
  if (r < one)
    *out = pack(f, negative, 0, r);  // subnormal or zero
  else if (e - emin + 1 >= f.max_biased())
    *out = infinity_bits(f, negative);
  else
    *out = pack(f, negative, static_cast<int>(e - emin + 1), r);
  return q;
}

// Whether the significand of the decimal text at p has a nonzero digit.
bool has_nonzero_digit(const char *p, const char *stop) {
  for (; p != stop && (is_digit(*p) || *p == '.'); ++p)
    if (*p != '0' && *p != '.') return true;
  return false;
}

// The C library's judgement (tiny_and_inexact) of a decimal text at p,
// [p, mantissa_end) its digits, whose value rounds to `bits`, subnormal or
// the smallest normal value, of a wide kind.  A subnormal result r x 2^-k is
// in range when the text is exactly that, or that and the bit r0 alone
// (2^-(k + d) with d = p + 1 - the bit length of r).  The smallest normal
// value 2^emin is out of range when the text lies below 2^emin - 2^(emin-p-1),
// where M would not round up: told for kind 10 by the text in binary128,
// which holds that bound exactly (a text within binary128's half spacing of
// the bound counts as above it); kind 16 has no wider kind to tell it.
bool decimal_tiny_inexact(const real_format &f, const binary_bits &bits, const char *p,
                          const char *mantissa_end, const char *stop) {
  const int k = f.precision() - 1 - f.emin();  // the last bit of a subnormal is 2^-k
  if (biased_exponent(f, bits) == 0) {
    const uint128 r = significand_of(f, bits);
    const int64_t dexp = leading_exponent(p, mantissa_end, stop);
    if (decimal_is_exactly(p, mantissa_end, dexp, r, k)) return false;
    int length = 0;
    for (uint128 t = r; !(t == uint128(0)); t >>= 1) ++length;
    const int d = f.precision() + 1 - length;
    return !decimal_is_exactly(p, mantissa_end, dexp, r << d | uint128(1), k + d);
  }
  if (f.kind != 10) return false;
  binary_bits wide;
  if (!decimal_to_binary(p, static_cast<size_t>(stop - p), 16, &wide)) return false;
  const uint128 bound = (uint128(1) << 112) - (uint128(1) << 47);  // 2^emin - 2^(emin-65)
  return biased_exponent(binary128_format, wide) == 0 &&
         significand_of(binary128_format, wide) < bound;
}

// ERANGE for a finite result out of range (see the top of the file), else
// 0.  `p` is the text behind the sign, `stop` its end; for a hexadecimal
// text, hex_nonzero and hex_tiny_inexact tell what reading it found.
int range_error(const real_format &f, const binary_bits &bits, const char *p, const char *stop,
                bool hex, bool hex_nonzero, bool hex_tiny_inexact) {
  const int biased = biased_exponent(f, bits);
  if (biased == f.max_biased()) return ERANGE;
  const bool wide = f.kind == 10 || f.kind == 16;
  // The smallest normal value of a wide kind may come from below it.
  const uint128 smallest = uint128(1) << f.fraction_bits;
  const bool lowest = wide && biased == 1 &&
                      (significand_of(f, bits) | smallest) == smallest;
  if ((biased != 0 && !lowest) || !(hex ? hex_nonzero : has_nonzero_digit(p, stop))) return 0;
  if (is_zero(f, bits)) return ERANGE;
  if (!wide) return 0;
  if (hex) return hex_tiny_inexact ? ERANGE : 0;
  const char *mantissa_end = p;
  while (mantissa_end != stop && (is_digit(*mantissa_end) || *mantissa_end == '.')) ++mantissa_end;
  return decimal_tiny_inexact(f, bits, p, mantissa_end, stop) ? ERANGE : 0;
}

// Every text but those read_plain_decimal reads: the same results.
__attribute__((noinline)) int read_general(const char *first, const char *last, void *value,
                                           int kind, int format, const char **end) {
  if (end != nullptr) *end = first;
  const bool store_out_of_range = (format & QUADLIST_CHARS_STORE_OUT_OF_RANGE) != 0;
  format &= ~QUADLIST_CHARS_STORE_OUT_OF_RANGE;
  if ((kind != 4 && kind != 8 && kind != 10 && kind != 16) || format < 1 || format > 4 ||
      first == nullptr || last < first)
    return EINVAL;
  const real_format &f = *format_of_kind(kind);
  const bool hex = format == fmt_hex;
  const char *p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;

  binary_bits bits;
  int error = 0;
  const char *stop = nullptr;
  bool finite = true, nonzero_text = false, tiny_inexact = false;
  if (format == (fmt_scientific | fmt_fixed) && p != last && (is_digit(*p) || *p == '.') &&
      decimal_to_binary(first, static_cast<size_t>(last - first), kind, &bits)) {
    // The commonest case, the whole text one number, read in one pass.
    stop = last;
  } else if ((stop = read_special(p, last, f, negative, hex, &bits, &error)) != nullptr) {
    finite = false;
  } else if (hex) {
    stop = read_hex(p, last, f, negative, &bits, &nonzero_text, &tiny_inexact);
  } else {
    stop = decimal_extent(p, last, format);
    if (stop != nullptr && !decimal_to_binary(first, static_cast<size_t>(stop - first), kind, &bits))
      stop = nullptr;
  }
  if (stop == nullptr) return EINVAL;
  if (end != nullptr) *end = stop;
  if (finite) error = range_error(f, bits, p, stop, hex, nonzero_text, tiny_inexact);
  if (error != 0 && !(store_out_of_range && finite)) return error;
  store(f, bits, value);
  return error;
}

// The readings the entry passes on to take its arguments as they come, the
// kind included, so that it passes them without a move: GCC would drop the
// unused kind from a function of this file and move the others down.
#if defined(__clang__)
#define reading_entry __attribute__((noinline))
#else
#define reading_entry __attribute__((noinline, noipa))
#endif

// One kind's reading: the usual decimal form, quick to read and in range,
// in one pass, every other text the general way.  A result of the quick
// reading is never out of range, so that the flag to store such results
// changes nothing there.  One function a kind, so that each has its own
// registers and its format as a constant.
template <int kind>
reading_entry int read_kind(const char *first, const char *last, void *value, int, int format,
                            const char **end) {
  const int plain = format & ~QUADLIST_CHARS_STORE_OUT_OF_RANGE;
  if (plain >= fmt_scientific && plain <= (fmt_scientific | fmt_fixed) && first != nullptr &&
      first < last) {
    const bool negative = *first == '-';
    static_assert(fmt_scientific == with_exponent && fmt_fixed == without_exponent);
    binary_bits bits;
    const char *const p = first + negative;
    if (const char *stop = read_plain_decimal<kind>(p, last, negative, plain, &bits)) {
      store(*format_of_kind(kind), bits, value);
      if (end != nullptr) *end = stop;
      return 0;
    }
  }
  return read_general(first, last, value, kind, format, end);
}

// binary128's reading: scientific notation with 33 to 38 digits, as its
// 36 are written, first, in a function of its own that keeps to the
// registers a call may use, every other text by read_kind.
reading_entry int read_binary128(const char *first, const char *last, void *value, int,
                                 int format, const char **end) {
  const int plain = format & ~QUADLIST_CHARS_STORE_OUT_OF_RANGE;
  // 35 bytes leave 34 behind a sign (a text of 34 without one, 33 digits
  // and no exponent, is read by read_kind).  Scientific and general, which
  // read an exponent, apart from fixed, so that the step knows it.
  if (first != nullptr && last - first >= 35) {
    const bool negative = *first == '-';
    binary_bits bits;
    const char *stop = nullptr;
    constexpr int flag = QUADLIST_CHARS_STORE_OUT_OF_RANGE;
    if ((format | fmt_fixed | flag) == (fmt_scientific | fmt_fixed | flag))
      stop = read_long_scientific_34(first + negative, last, negative,
                                     with_exponent | (plain & without_exponent), &bits);
    else if (plain == fmt_fixed)
      stop = read_long_scientific_34(first + negative, last, negative, without_exponent, &bits);
    if (stop != nullptr) {
      store(binary128_format, bits, value);
      if (end != nullptr) *end = stop;
      return 0;
    }
  }
  return read_kind<16>(first, last, value, 16, format, end);
}

}  // namespace

int quadlist_from_chars(const char *first, const char *last, void *value, int kind, int format,
                        const char **end) {
  // The commonest kinds first, each one comparison.
  if (kind == 8) return read_kind<8>(first, last, value, kind, format, end);
  if (kind == 16) return read_binary128(first, last, value, kind, format, end);
  switch (kind) {
    case 4: return read_kind<4>(first, last, value, kind, format, end);
    case 10: return read_kind<10>(first, last, value, kind, format, end);
    default: return read_general(first, last, value, kind, format, end);
  }
}
