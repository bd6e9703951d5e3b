// Decimal text to binary floating point, correctly rounded to nearest, ties
// to even, for binary32, binary64, x87 extended and binary128.
//
// The text is  [+|-] digits [. [digits]] [(e|E) [+|-] digits]  or the same
// with the digits only after the point (".5"); it is read whole, with any
// number of digits and any exponent (values beyond the kind's range give
// zero or infinity, rounded like any other value).  No locale, no
// allocation: the rare inputs that need exact arithmetic use a bounded
// buffer on the stack (10 KiB).
//
// The result is the bit pattern of the kind (convert/formats.h), never a
// host floating-point value, so that every kind exists on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/formats.h"
#include "convert/pow10_table.h"
#include "convert/symbols.h"
#include "convert/uint128.h"

// Reads text[0, len) as a decimal number of the given kind (4, 8, 10 or 16)
// into *out.  False, with *out untouched, when the text is not such a number
// as a whole or the kind is not one of the four.
bool decimal_to_binary(const char *text, size_t len, int kind, binary_bits *out)
    QL_INTERNAL(decimal_to_binary);

// How a number read from the start of a text may end, as flags: with an
// exponent, and without one (an 'e' then ends the number).
enum number_ending { with_exponent = 1, without_exponent = 2 };

// ---- The steps of decimal_to_binary that the quick reading shares -------
//
// Inline, with internal linkage in every file that includes them: the
// public parser (io/from_chars.cpp) reads the usual form with no call.

namespace {

using u128 = uint128;

// What the steps below need of a kind: its traits, and the significant
// digits that can decide a rounding (see below).
struct format_t {
  const real_format *traits;
  int p;           // significand bits, the integer bit included
  int emin;        // the smallest normal value is 2^emin
  int max_biased;  // the biased exponent of infinity
  int digits;
};

// A midpoint between two neighbours is h x 2^f with h < 2^(p+1) and
// f >= emin - p, so it has fewer than (p+1) log10 2 + (p - emin) log10 5 + 1
// significant digits.  A decimal value that agrees with it on that many
// digits (plus one, as the leading digits may differ in position) is on the
// same side as its truncation, or above when a later digit is nonzero.
constexpr int decisive_digits(int p, int emin) {
  return static_cast<int>((int64_t(p - emin) * 69898 + int64_t(p + 1) * 30103) / 100000) + 3;
}

// Every step below is compiled for one kind, so that its widths are constants.
constexpr format_t format_of(int kind) {
  const real_format &r = *format_of_kind(kind);
  return {&r, r.precision(), r.emin(), r.max_biased(), decisive_digits(r.precision(), r.emin())};
}

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// What the text says: sign, the first 38 significant digits, whether a later
// one is nonzero, and the decimal exponent of the leading digit.
struct scan_t {
  bool negative;
  bool zero;           // no nonzero digit at all
  bool truncated;      // a nonzero digit beyond the first w_digits
  int nw;              // significant digits in w
  u128 w;
  int64_t dexp;        // the value is 0.D1D2... x 10^dexp
  const char *first;   // the first significant digit
  const char *digits_end;  // the end of the significand's characters
};

constexpr int64_t exponent_cap = 1000000000000000;  // beyond any digit count

// sizeof(Word) bytes of text as one word, the first byte in the low lane.
template <typename Word>
inline Word load_text(const char *p) {
  Word x;
  __builtin_memcpy(&x, p, sizeof x);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if constexpr (sizeof x == 2) x = __builtin_bswap16(x);
  else if constexpr (sizeof x == 4) x = __builtin_bswap32(x);
  else x = __builtin_bswap64(x);
#endif
  return x;
}
inline uint16_t load2(const char *p) { return load_text<uint16_t>(p); }
inline uint32_t load4(const char *p) { return load_text<uint32_t>(p); }
inline uint64_t load8(const char *p) { return load_text<uint64_t>(p); }

constexpr uint64_t zeros8 = 0x3030303030303030ull;


// The lanes of x that hold no digit, each as its top bit.  Adding 0x80 - lo
// to a lane below 0x80 sets its top bit from lo on, without a carry into
// the next lane; bytes from 0x80 on are never digits.
__attribute__((always_inline)) inline uint64_t non_digit_lanes(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones;
  const uint64_t a = x & ~high;
  const uint64_t digit = (a + (0x80 - '0') * ones) & ~(a + (0x80 - '9' - 1) * ones) & ~x & high;
  return digit ^ high;
}

// Whether all sixteen lanes of a and b are digits.  A digit lane keeps its
// top bit off both when '0' is taken away and when 0x46 is added, and lends
// or carries nothing to the next lane.  The lowest lane that is not a digit
// (so the next one down lent or carried nothing) turns it on in one of the
// two: below '0' in the difference, from ':' to 0xB9 in the sum, from 0xB0
// on in the difference.
inline bool all_digits(uint64_t a, uint64_t b) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  const uint64_t bad = (a - zeros8) | (a + 0x46 * ones) | (b - zeros8) | (b + 0x46 * ones);
  return (bad & 0x80 * ones) == 0;
}

// The value of eight lanes of 0 to 9, the first the most significant:
// pairs, then groups of four, then the whole, each step one multiplication
// (by 10 x 2^8 + 1, 100 x 2^16 + 1, 10^4 x 2^32 + 1) that adds each group
// times its weight into the lane of the group before it, and one mask.  No
// step carries out of its lane: 99, 9999 and 10^8 - 1 fit 8, 16 and 32 bits.
__attribute__((always_inline)) inline uint32_t lanes_value(uint64_t t) {
  t = (t * (10 * 256 + 1)) >> 8;
  t = ((t & 0x00FF00FF00FF00FFull) * (100 * 65536 + 1)) >> 16;
  return static_cast<uint32_t>(((t & 0x0000FFFF0000FFFFull) * (10000 * (1ull << 32) + 1)) >> 32);
}

// The value of eight digit characters, the first the most significant.
__attribute__((always_inline)) inline uint32_t eight_digit_value(uint64_t x) {
  return lanes_value(x - zeros8);
}

// The value of the first n (1 to 8) lanes of x, digits: moved to the top
// lanes behind '0' lanes.
__attribute__((always_inline)) inline uint32_t digits_value(uint64_t x, int n) {
  return eight_digit_value(n == 8 ? x : x << (8 * (8 - n)) | zeros8 >> (8 * n));
}


// A value of the kind before encoding: m x 2^e, m <= 2^p.
struct rounded_t {
  u128 m;
  int e;
};


// The same value with a carry into bit p taken into the exponent.
template <int kind>
__attribute__((always_inline)) inline rounded_t canonical(rounded_t r) {
  constexpr format_t f = format_of(kind);
  if (r.m >> f.p) return {r.m >> 1, r.e + 1};
  return r;
}

template <int kind>
__attribute__((always_inline)) inline binary_bits encode(rounded_t r, bool negative) {
  constexpr format_t f = format_of(kind);
  r = canonical<kind>(r);
  if (!(r.m >> (f.p - 1))) return pack(*f.traits, negative, 0, r.m);  // zero and subnormals
  const int biased = r.e + (f.p - 1) + f.traits->bias();
  if (biased >= f.max_biased) return infinity_bits(*f.traits, negative);
  return pack(*f.traits, negative, biased, r.m);
}


inline int leading_zeros128(u128 x) {
  const uint64_t h = high64(x);
  return h ? __builtin_clzll(h) : 64 + __builtin_clzll(static_cast<uint64_t>(x));
}

// The first try, with 128 bits where 192 would be exact enough always: the
// power of ten's top 128 bits, the top 128 bits of its product with W.  That
// decides a normal value of every kind but for one in some thousands of
// binary128 values; true with *out set when it does.
template <int kind>
__attribute__((always_inline)) inline bool try_128_bits(const scan_t &d, const pow10_192 &power,
                                                        int pb, int s, binary_bits *out) {
  constexpr format_t f = format_of(kind);
  // 10^q = T x 2^pb, T = P + t with 0 <= t < 2 in units of this P of 128
  // bits, the recovered power's top 128 bits: the power's own error is below
  // pow10_error_units (3) units of 2^-64 here, the cut below 1.
  static_assert(pow10_error_units <= 4);
  const u128 P = u128(power.w[2]) << 64 | power.w[1];
  pb += 64;
  const u128 W = d.w << s;
  const uint64_t w1 = high64(W), w0 = static_cast<uint64_t>(W);
  const uint64_t p1 = high64(P), p0 = static_cast<uint64_t>(P);
  const u128 lo = multiply_64(w0, p0), m1 = multiply_64(w0, p1);
  const u128 m2 = multiply_64(w1, p0), hi = multiply_64(w1, p1);
  u128 c = u128(high64(lo)) + static_cast<uint64_t>(m1) + static_cast<uint64_t>(m2);
  const uint64_t z2 = static_cast<uint64_t>(c);
  c = (c >> 64) + high64(m1) + high64(m2) + static_cast<uint64_t>(hi);
  const uint64_t z1 = static_cast<uint64_t>(c);
  const uint64_t z0 = high64(hi) + high64(c);
  int k = 128;
  u128 X = u128(z0) << 64 | z1;
  if (!(z0 >> 63)) {
    X = X << 1 | u128(z2 >> 63);
    k = 127;
  }
  const int E = 127 + k - s + pb;
  if (E < f.emin) return false;
  // The true product W x T lies below X + 5 in units of X (2^k): W x t <
  // 2^128 x 2 is below 4 units of 2^127, the bits cut below X add less than
  // 1; 11 leaves room.  Digits beyond w add what the last term bounds.
  u128 delta = 11;
  if (d.truncated) delta += (P >> (k - s)) + 2;
  constexpr int drop = 128 - f.p;
  const u128 R = X << f.p;  // the bits below the significand, at the top
  const u128 D = delta << f.p;
  const u128 half = u128(1) << 127;
  const u128 keep = X >> drop;
  const int unit = E - (f.p - 1);
  if (R > half) {
    *out = encode<kind>({keep + 1, unit}, d.negative);
    return true;
  }
  if (R + D < half) {
    *out = encode<kind>({keep, unit}, d.negative);
    return true;
  }
  return false;
}

// ---- One product of 64 bits, for binary32 and binary64. ----

// The pattern of a normal value (E >= emin) of a kind whose pattern is one
// word: keep x 2^(E - (p - 1)), keep of p bits, or 2^p when rounding carried
// out of them.  The exponent field lies right above the fraction, so that
// such a carry moves into it by the addition itself, up to infinity's field.
template <int kind>
binary_bits encode_normal_word(uint64_t keep, int E, bool negative) {
  constexpr format_t f = format_of(kind);
  constexpr int fraction = f.p - 1;
  const uint64_t sign = uint64_t(negative) << (fraction + f.traits->exponent_bits);
  const int biased = E + f.traits->bias();  // at least 1
  if (biased >= f.max_biased) return {uint64_t(f.max_biased) << fraction | sign, 0};
  return {((uint64_t(biased) << fraction) + (keep - (uint64_t(1) << fraction))) | sign, 0};
}

// A text of at most 19 significant digits (w < 10^19 < 2^64, nothing cut
// off) times the power's top word alone: W = w << s, 2^63 <= W < 2^64, and
// P64 = the recovered power's top 64 bits, 10^q = (P64 + e) x 2^(pb + 128)
// with 0 <= e < 2 (the lower 128 bits of the power and its own error below
// pow10_error_units units of 2^-128).  Z = W x P64 is exact in 128 bits, the
// true W x (P64 + e) lies in [Z, Z + 2^65), in units of X = Z normalized
// (shifted one bit up when its top bit is clear) in [X, X + 2^66).  The 75
// or more bits below the significand decide when that interval holds no
// midpoint; true with *out set then, false for the steps above to decide.
template <int kind>
__attribute__((always_inline)) inline bool try_64_bits(const scan_t &d, const pow10_192 &power,
                                                       int pb, binary_bits *out) {
  constexpr format_t f = format_of(kind);
  static_assert(f.p <= 53, "the interval's width below, shifted by p, must fit 128 bits");
  const uint64_t w = low64(d.w);
  const int s = __builtin_clzll(w);
  uint64_t z0;
  const uint64_t z1 = multiply_high_low(w << s, power.w[2], &z0);
  u128 X = make_uint128(z1, z0);
  int k = 128;
  if (!(z1 >> 63)) {
    X = X << 1;
    k = 127;
  }
  // Z's top bit is bit k - 1 of W x P64 x 2^(pb + 128 - s).
  const int E = k - 1 + pb + 128 - s;
  if (E < f.emin) return false;
  const u128 delta = u128(1) << 66;
  const u128 R = X << f.p;  // the bits below the significand, at the top
  const u128 D = delta << f.p;
  const u128 half = u128(1) << 127;
  const uint64_t keep = high64(X) >> (64 - f.p);
  if (R > half) {
    *out = encode_normal_word<kind>(keep + 1, E, d.negative);
    return true;
  }
  if (R + D < half) {  // R <= half here: no overflow
    *out = encode_normal_word<kind>(keep, E, d.negative);
    return true;
  }
  return false;
}


// ---- The usual form, read and converted in one pass. ----

// The significant digits of a plain decimal as they are read: at most 19 in
// the word being filled and at most 19 before them.
struct digit_words {
  uint64_t earlier = 0, current = 0;
  int in_earlier = 0, in_current = 0;
  // Appends the n digits of v; false when they do not fit.
  bool add(uint64_t v, int n) {
    if (__builtin_expect(in_current + n > 19, 0)) {
      if (in_earlier != 0) return false;
      earlier = current, in_earlier = in_current;
      current = 0, in_current = 0;
    }
    current = current * pow10_u64[n] + v;
    in_current += n;
    return true;
  }
};

// The run of digits from p on into d: sixteen or eight at a time while as
// many bytes are left before `last`, and the few after them with one load
// that ends at `last` where the text from `text` on has eight bytes, else
// one by one.  Its end, or null when the digits do not fit.
__attribute__((always_inline)) inline const char *read_digit_run(const char *p, const char *last,
                                                                 const char *text,
                                                                 digit_words &d) {
  while (last - p >= 16) {
    const uint64_t x0 = load8(p), x1 = load8(p + 8);
    if (!all_digits(x0, x1)) break;
    if (!d.add(uint64_t(eight_digit_value(x0)) * 100000000u + eight_digit_value(x1), 16))
      return nullptr;
    p += 16;
  }
  while (last - p >= 8) {
    const uint64_t x = load8(p);
    const uint64_t others = non_digit_lanes(x);
    if (others == 0) {
      if (!d.add(eight_digit_value(x), 8)) return nullptr;
      p += 8;
      continue;
    }
    const int n = __builtin_ctzll(others) >> 3;
    if (n != 0 && !d.add(digits_value(x, n), n)) return nullptr;
    return p + n;
  }
  if (p == last || !is_digit(*p)) return p;
  if (last - text >= 8) {
    // The bytes from p on in the low lanes, zeros (no digits) above them.
    const int left = static_cast<int>(last - p);
    const uint64_t x = load8(last - 8) >> (8 * (8 - left));
    const int n = __builtin_ctzll(non_digit_lanes(x)) >> 3;
    return d.add(digits_value(x, n), n) ? p + n : nullptr;
  }
  for (; p != last && is_digit(*p); ++p)
    if (!d.add(static_cast<unsigned>(*p - '0'), 1)) return nullptr;
  return p;
}

// Appends the digit at q, when there is one before `last`, to v, and steps
// over it: whether there was one.
__attribute__((always_inline)) inline bool take_digit(const char *&q, const char *last,
                                                      uint64_t &v) {
  if (q == last) return false;
  const unsigned digit = static_cast<unsigned char>(*q) - unsigned('0');
  if (digit > 9) return false;
  v = v * 10 + digit;
  ++q;
  return true;
}

// The exponent at p ('e' or 'E', a sign, digits) into *e: its end, or p
// with *e = 0 when there is none there; null when `ending` needs one and
// there is none.
__attribute__((always_inline)) inline const char *read_plain_exponent(const char *p,
                                                                      const char *last,
                                                                      int ending, int64_t *e) {
  *e = 0;
  if ((ending & with_exponent) && p != last && (*p | 0x20) == 'e') {
    const char *q = p + 1;
    bool minus = false;
    if (q != last && (*q == '+' || *q == '-')) minus = *q++ == '-';
    uint64_t v = 0;
    if (take_digit(q, last, v)) {
      // Four digits one by one, as exponents mostly have; the cap, which
      // they cannot reach, checked only for more.
      if (take_digit(q, last, v) && take_digit(q, last, v) && take_digit(q, last, v))
        for (; q != last && is_digit(*q); ++q)
          if (v < exponent_cap) v = v * 10 + static_cast<unsigned>(*q - '0');
      *e = minus ? -int64_t(v) : int64_t(v);
      return q;
    }
  }
  return ending & without_exponent ? p : nullptr;
}

// The quick reading of the decimal number at the start of [p, last), its
// sign already taken (`negative`), in the usual form (the exponent as
// `ending` allows or needs it)
//     digits [. [digits]] [(e|E) [+|-] digits]   or   . digits
// as the longest such prefix: an exponent marker without digits behind it
// ends the number before it.  The end of the number, with *out set, when its
// significant digits fill at most two words of 19 (35 to 38 digits, as the
// runs fall), one product decides its rounding (one word by the power's top
// word for binary32 and binary64, else both by its top two words) and the
// value is zero or lies between twice the smallest normal value and 2^emax
// (so that it is in range for every kind).  Null, with *out untouched, for every
// other text and value: decimal_to_binary then reads it the general way.
// Never reads a byte at or past `last`.
template <int kind>
const char *read_plain_decimal(const char *p, const char *last, bool negative, int ending,
                               binary_bits *out) {
  constexpr format_t f = format_of(kind);
  digit_words d;
  const char *const start = p;
  // Digits behind the point, zeros before the first significant one included.
  int64_t after_point = 0;
  bool point;
  if (last - p >= 2 && static_cast<unsigned char>(p[0] - '1') < 9 && p[1] == '.') {
    // "D." as scientific notation writes it: straight on to the fraction.
    d.add(static_cast<unsigned>(p[0] - '0'), 1);
    p += 2;
    point = true;
  } else {
    while (p != last && *p == '0') ++p;
    if ((p = read_digit_run(p, last, start, d)) == nullptr) return nullptr;
    point = p != last && *p == '.';
    if (point && d.in_current == 0) {
      const char *const zeros = ++p;
      while (p != last && *p == '0') ++p;
      after_point = p - zeros;
    } else if (point) {
      ++p;
    }
  }
  if (point) {
    const char *const run = p;
    if ((p = read_digit_run(p, last, start, d)) == nullptr) return nullptr;
    after_point += p - run;
  }
  if (p - start == int(point)) return nullptr;  // no digit at all
  int64_t e;
  if ((p = read_plain_exponent(p, last, ending, &e)) == nullptr) return nullptr;

  if (d.in_current == 0) {
    *out = pack(*f.traits, negative, 0, 0);
    return p;
  }
  // The value lies in [10^(dexp - 1), 10^dexp).  Between 2^(emin + 1) and
  // 2^emax it rounds to a normal value above the lowest binade and below
  // infinity: there it is in range for every kind, where the ends of the
  // range need the general reading (infinity, and for the wide kinds the
  // lowest binade, are out of range or may be).  With log10 2 > 0.30102
  // these bounds on dexp keep within those powers of two.
  constexpr int dexp_low = int(int64_t(f.emin + 1) * 30102 / 100000) + 1;
  constexpr int dexp_high = int(int64_t(f.traits->bias()) * 30102 / 100000);
  static_assert(kind != 8 || (dexp_low == -306 && dexp_high == 307));
  static_assert(dexp_low - 38 >= pow10_min && dexp_high <= pow10_max);
  const int count = d.in_earlier + d.in_current;
  const int64_t dexp = e - after_point + count;
  if (dexp < dexp_low || dexp > dexp_high) return nullptr;
  const int q = static_cast<int>(dexp) - count;
  const pow10_192 power = pow10_significand(q);
  const int pb = floor_log2_pow10(q) - 191;
  scan_t s;
  s.negative = negative;
  s.truncated = false;
  binary_bits r;
  if constexpr (f.p <= 53) {
    if (d.in_earlier == 0) {  // one word: times the power's top word
      s.w = d.current;
      if (!try_64_bits<kind>(s, power, pb, &r)) return nullptr;
      *out = r;
      return p;
    }
  }
  s.w = d.in_earlier == 0 ? u128(d.current)
                          : multiply_64(d.earlier, pow10_u64[d.in_current]) + d.current;
  if (!try_128_bits<kind>(s, power, pb, leading_zeros128(s.w), &r)) return nullptr;
  *out = r;
  return p;
}

// ---- Scientific notation with 33 to 38 digits, into binary128. ----

// The allowance of the step below: the true product lies below X + this,
// in units of X's last bit.
constexpr int long_allowance = 7;

// The decimal exponents e of the first digit that the step takes: a value in
// [10^e, 10^(e + 1)) lies between 2^(emin + 1) and 2^emax of binary128
// (log10 2 > 0.30102), so that it rounds to a normal value below infinity.
// With 33 to 38 digits, 10^q for q from long_e_low - 37 to long_e_high - 32.
constexpr int long_e_low = -4931, long_e_high = 4930;
static_assert(long_e_low == int(int64_t(binary128_format.emin() + 1) * 30102 / 100000) &&
              long_e_high == int(int64_t(binary128_format.bias()) * 30102 / 100000) - 1);
static_assert(long_e_low - 37 >= pow10_min && long_e_high - 32 <= pow10_max);

// The 128-bit step of read_long_scientific: N, 2^106 < N < 2^127, times the
// power 10^q's top 128 bits P (pow10_top128's: the near table's for q near
// 0, else the recovered power's), with the product of N's and P's
// low words left out.  For q from long_e_low - 37 to long_e_high - 32, with
// the value between 2^(emin + 1) and 2^emax (read_long_scientific's bounds
// on the exponent).  True with *out set when the product decides the
// rounding.
//
// With W = N << s (top bit set) and the power T = P + t, 0 <= t < 2 in units
// of P's last bit: Z, the top 128 bits of W x P but for the low words'
// product and the carries it would make, lies below W x P / 2^128 by less
// than 2 (the two cut words) and W x t / 2^128 < 2 more, so that the true W
// x T / 2^128 lies in [Z, Z + 4); X = Z, or Z shifted one bit up when its
// top bit is clear, with the true value in [X, X + 8).  The prover measures
// t for every power of the range and bounds it more tightly (t < 1 near 0,
// t < 1 + 3 / 2^64 elsewhere: the low word cut, the power's error), which
// gives X + 7.
__attribute__((always_inline)) inline bool round_long_128(uint64_t n1, uint64_t n0, int q,
                                                          bool negative, binary_bits *out) {
  constexpr format_t f = format_of(16);
  const pow10_top power = pow10_top128(q);
  const uint64_t p1 = power.w[1], p0 = power.w[0];
  // The sign 2^15 above the biased exponent less one that Z's bit 127 would
  // give with s = 0 (see below): one word for both from here on, the sum
  // of both once s and the shift are taken away.
  uint64_t sign_and_top = (uint64_t(negative) << 15) +
                          uint64_t(power.exponent + 128 + f.traits->bias() - 1);
#if defined(__GNUC__)
  __asm__("" : "+r"(sign_and_top));  // one register from here on, where GCC would keep two
#endif
  const uint64_t s = uint64_t(__builtin_clzll(n1));
  const uint64_t w1 = shift_left_pair(n1, n0, int(s)), w0 = n0 << s;
  // Z = w1 p1 + the upper words of w1 p0 and w0 p1 + the carry of their
  // lower words, in words x1:x0.
  uint64_t l1, l2, l3;
  uint64_t x1 = multiply_high_low(w1, p1, &l1);
  const uint64_t h2 = multiply_high_low(w1, p0, &l2), h3 = multiply_high_low(w0, p1, &l3);
#if defined(__GNUC__) && defined(__x86_64__)
  // One chain of adds with carry (see add_to_pair).
  __asm__("addq %[l3], %[l2]\n\tadcq %[h2], %[l1]\n\tadcq $0, %[x1]\n\t"
          "addq %[h3], %[l1]\n\tadcq $0, %[x1]"
          : [x1] "+r"(x1), [l1] "+r"(l1), [l2] "+r"(l2)
          : [l3] "r"(l3), [h2] "r"(h2), [h3] "r"(h3)
          : "cc");
  uint64_t x0 = l1;
#else
  unsigned char carry = 0;
  (void)add_carry(l2, l3, &carry);
  uint64_t x0 = add_carry(l1, h2, &carry);
  x1 = add_carry(x1, 0, &carry);
  x0 = add_carry(x0, h3, &carry);
  x1 += carry;
#endif
  // 10^q = T x 2^(floor(q log2 10) - 127) and N = W x 2^-s: Z's bit 127
  // stands for 2^(255 + floor(q log2 10) - 127 - s), X's for one less when
  // X is Z shifted.
  const uint64_t shifted = ~x1 >> 63;
  x1 = shift_left_pair(x1, x0, int(shifted));
  x0 <<= shifted;
  // The 15 bits below the 113 of the significand, against half of the last
  // bit: clear of it by more than the allowance, they decide, and rest plus
  // that half reaches the significand's last bit exactly when it lies above.
  constexpr int drop = 128 - f.p;
  constexpr unsigned half = 1u << (drop - 1);
  const unsigned rest = unsigned(x0) & ((1u << drop) - 1);
  if (rest - (half - long_allowance) <= unsigned(long_allowance)) return false;
  // The significand of 113 bits plus that one (2^113 when it carries out),
  // plus the biased exponent less one above the fraction, E + bias - 1 with
  // E = 128 + floor(q log2 10) - s - shifted, and the sign above that: such
  // a carry moves into the exponent by the addition itself.
  const uint64_t sign_and_biased = sign_and_top - s - shifted;
  // The half added after the cut, where a carry out of the top word (X all
  // ones) cannot be lost.
  uint64_t low = shift_right_pair(x1, x0, drop);
  uint64_t high = (x1 >> drop) + (sign_and_biased << (f.p - 1 - 64));
  add_to_pair(&high, &low, (rest + half) >> drop);
  *out = {low, high};
  return true;
}

// ---- The 32 digits after "D.", and the ending of 36-digit scientific text.

// The weights that join the digits of a run into 8-digit values: a lane of
// two bytes times pair_weight holds ten times its first byte plus its second
// in its high byte (99 < 2^8, the first byte's own multiple goes past bit
// 15); pairs, then groups of four, are joined with the weights of the first
// (100, 10^4; 9999 and 10^8 - 1 fit lanes of 16 and 32 bits as signed
// values), and two 8-digit values by 10^8.
constexpr unsigned pair_weight = 10 * 256 + 1;
constexpr int quad_weight = 100, octet_weight = 10000;
constexpr uint64_t half_weight = 100000000;

// The 32 bytes at p as two values of 16 digits (the first 16 bytes, then the
// next), false when one of them is no digit.
#if defined(__SSE2__) && defined(__x86_64__)
typedef unsigned char u8x16 __attribute__((vector_size(16)));
typedef char c8x16 __attribute__((vector_size(16)));
typedef unsigned short u16x8 __attribute__((vector_size(16)));
typedef short i16x8 __attribute__((vector_size(16)));
typedef int i32x4 __attribute__((vector_size(16)));
typedef unsigned long long u64x2 __attribute__((vector_size(16)));

// Sixteen digit lanes (0 to 9) as eight 4-digit values in lanes of 32 bits.
__attribute__((always_inline)) inline i32x4 quads_of(u8x16 d) {
  // The weight hidden from GCC, which would multiply by shifts and adds.
  u16x8 weight = u16x8() + pair_weight;
  __asm__("" : "+x"(weight));
  const u16x8 pairs = (reinterpret_cast<u16x8>(d) * weight) >> 8;
  constexpr i16x8 weights = {quad_weight, 1, quad_weight, 1, quad_weight, 1, quad_weight, 1};
  return __builtin_ia32_pmaddwd128(reinterpret_cast<i16x8>(pairs), weights);
}

// SSE2: both runs subtracted, checked and joined lane by lane, each step
// one instruction for all 32 digits.
__attribute__((always_inline)) inline bool read_32_digits(const char *p, uint64_t *first,
                                                          uint64_t *second) {
  u8x16 a, b;
  __builtin_memcpy(&a, p, 16);
  __builtin_memcpy(&b, p + 16, 16);
  a -= '0';
  b -= '0';
  // The larger lane of each pair, plus 0x76 with saturation: at least 0x80
  // exactly when it is above 9.
#if defined(__clang__)
  const u8x16 larger = __builtin_elementwise_max(a, b);
#else
  const u8x16 larger = reinterpret_cast<u8x16>(
      __builtin_ia32_pmaxub128(reinterpret_cast<c8x16>(a), reinterpret_cast<c8x16>(b)));
#endif
  const c8x16 over = __builtin_ia32_paddusb128(reinterpret_cast<c8x16>(larger),
                                               reinterpret_cast<c8x16>(u8x16() + (0x80 - 10)));
  if (__builtin_ia32_pmovmskb128(over) != 0) return false;
  // The eight quads of both runs in order, joined by pairs into 8-digit values.
  const i16x8 quads = __builtin_ia32_packssdw128(quads_of(a), quads_of(b));
  constexpr i16x8 weights = {octet_weight, 1, octet_weight, 1, octet_weight, 1, octet_weight, 1};
  const i32x4 octets = __builtin_ia32_pmaddwd128(quads, weights);
  constexpr i32x4 high = {int(half_weight), 0, int(half_weight), 0};
  const u64x2 halves = reinterpret_cast<u64x2>(__builtin_ia32_pmuludq128(octets, high)) +
                       (reinterpret_cast<u64x2>(octets) >> 32);
  *first = halves[0];
  *second = halves[1];
  return true;
}
#else
// Portable: four words, checked at once, each joined by lanes_value.
__attribute__((always_inline)) inline bool read_32_digits(const char *p, uint64_t *first,
                                                          uint64_t *second) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones;
  const uint64_t a = load8(p), b = load8(p + 8), c = load8(p + 16), d = load8(p + 24);
  const uint64_t ta = a - zeros8, tb = b - zeros8, tc = c - zeros8, td = d - zeros8;
  // As all_digits: the lowest lane of a word that is no digit sets its top
  // bit in the difference or in the sum.
  constexpr uint64_t above9 = 0x46 * ones;
  if (((ta | tb | tc | td | (a + above9) | (b + above9) | (c + above9) | (d + above9)) & high) != 0)
    return false;
  uint64_t x = uint64_t(lanes_value(ta)) * half_weight + lanes_value(tb);
  uint64_t y = uint64_t(lanes_value(tc)) * half_weight + lanes_value(td);
#if defined(__GNUC__)
  // Both words made here: GCC would otherwise form them after the exponent
  // and keep the four loaded words in registers (and on the stack) till then.
  __asm__("" : "+r"(x), "+r"(y));
#endif
  *first = x;
  *second = y;
  return true;
}
#endif

// The ending that 36 significant digits in scientific notation have: three
// digits, 'e' or 'E', an optional sign and one or two digits, which end at
// `last` (5 to 7 bytes at t).  True with the three digits' value in *tail
// and the exponent in *e when the bytes are that.  The first four in one
// word, less "000e" (the 'e' in lower case): lanes of 0 to 9, and 0; a
// lane above that sets its top bit itself or when 0x76 (lane 3: 0x7F) is
// added, the lowest such lane taking no carry from below.
constexpr uint32_t short_ending_pattern = 0x65303030u, short_ending_limits = 0x7F767676u;
__attribute__((always_inline)) inline bool read_short_ending(const char *t, const char *last,
                                                             uint64_t *tail, int *e) {
  const uint32_t z = (load4(t) | 0x20000000u) ^ short_ending_pattern;
  if (((z | (z + short_ending_limits)) & 0x80808080u) != 0) return false;
  // Ten times the first digit plus the second in lane 0 (as in
  // lanes_value), then the third, alone in lanes 2 and 3.
  *tail = ((z * pair_weight) >> 8 & 0xFF) * 10 + (z >> 16);
  // Behind the 'e': one digit (5 bytes in all); two, or a sign and one (6);
  // a sign and two (7).
  unsigned v = static_cast<unsigned char>(last[-1]) - unsigned('0');
  if (v > 9) return false;
  bool minus = false;
  if (last - t != 5) {
    const unsigned tens = static_cast<unsigned char>(last[-2]) - unsigned('0');
    if (tens <= 9) {
      v += tens * 10;
    } else if (last - t == 7) {
      return false;
    }
    if (tens > 9 || last - t == 7) {  // a sign at t[4]
      minus = t[4] == '-';
      if (!minus && t[4] != '+') return false;
    }
  }
  *e = minus ? -int(v) : int(v);
  return true;
}

// The text at p, after its sign, when it is scientific notation with 33 to
// 38 significant digits as binary128's 36 are written: "D." with D from 1 to
// 9, then 32 to 37 digits, then the exponent as `ending` allows or needs it.
// The end of the number with *out set when it is that and the 128-bit step
// decides; null, with *out untouched, for every other text and value (the
// quick and the general reading then take it).  The 32 digits after the
// point are read and checked at once; 35 digits and a short exponent ending
// at `last` in one more word and a few bytes, other endings one by one.
// Never reads a byte at or past `last`; the text has at least 34 bytes.
__attribute__((always_inline)) inline const char *read_long_scientific_34(const char *p,
                                                                           const char *last,
                                                                           bool negative,
                                                                           int ending,
                                                                           binary_bits *out) {
  // "D." as one word less "1.": D - 1 from 0 to 8 when it is that, else
  // above 8 (a wrong point, or a borrow from a first byte below '1').
  const uint32_t lead = load2(p) - 0x2E31u;
  if (lead > 8) return nullptr;
  uint64_t upper, lower;
  if (!read_32_digits(p + 2, &upper, &lower)) return nullptr;
  upper += (uint64_t(lead) + 1) * 10000000000000000u;
  const char *const after = p + 34;
  uint64_t n1, n0;
  unsigned char carry = 0;
  if ((ending & with_exponent) && unsigned(last - after - 5) <= 2u) {
    uint64_t tail;
    int short_e;
    if (read_short_ending(after, last, &tail, &short_e)) {
      // N = upper x 10^19 + lower x 10^3 + tail, as below with k = 3; the
      // exponent has at most two digits, well inside long_e_low..long_e_high.
      const uint64_t rest = lower * 1000 + tail;
      n1 = multiply_high_low(upper, pow10_u64[19], &n0);
      n0 += rest;
      n1 += n0 < rest;
      if (!round_long_128(n1, n0, short_e - 32 - 3, negative, out)) return nullptr;
      return last;
    }
  }
  // The digits after those, k of them, one by one: mostly few, where a
  // load of eight would need its place in the text and its lanes counted.
  const char *t = after;
  uint64_t tail = 0;
  (void)(take_digit(t, last, tail) && take_digit(t, last, tail) && take_digit(t, last, tail) &&
         take_digit(t, last, tail) && take_digit(t, last, tail) && take_digit(t, last, tail));
  const int k = static_cast<int>(t - after);
  if (k > 5) return nullptr;
  int64_t e;
  if ((t = read_plain_exponent(t, last, ending, &e)) == nullptr) return nullptr;
  if (e < long_e_low || e > long_e_high) return nullptr;
  // N, the 33 + k digits as one integer: the upper 17 digits times the
  // power of ten of the rest, which fit a word up to 19 (k <= 3).
  if (k <= 3) {
    n1 = multiply_high_low(upper, pow10_u64[16 + k], &n0);
    n0 = add_carry(n0, lower * pow10_u64[k] + tail, &carry);
    n1 += carry;
  } else {
    uint64_t m0;  // m1:m0 = upper x 10^16 + lower, below 10^33, times 10^k
    const uint64_t m1 = multiply_high_low(upper, pow10_u64[16], &m0);
    m0 = add_carry(m0, lower, &carry);
    n1 = multiply_high_low(m0, pow10_u64[k], &n0) + (m1 + carry) * pow10_u64[k];
    carry = 0;
    n0 = add_carry(n0, tail, &carry);
    n1 += carry;
  }
  if (!round_long_128(n1, n0, static_cast<int>(e) - 32 - k, negative, out)) return nullptr;
  return t;
}

// The same for a text of any length.
__attribute__((always_inline)) inline const char *read_long_scientific(const char *p,
                                                                        const char *last,
                                                                        bool negative, int ending,
                                                                        binary_bits *out) {
  return last - p < 34 ? nullptr : read_long_scientific_34(p, last, negative, ending, out);
}

}  // namespace
