// Decimal to binary.  The text gives its first 38 significant digits w (and
// whether any later one is nonzero) and a decimal exponent q; w x 10^q is
// computed with the lower bound of 10^q that convert/pow10_table.h recovers,
// whose error it bounds (pow10_error_units), first on 128 bits, then, if
// that interval holds a rounding boundary, on 192 (binary32 and binary64
// texts of up to 19 digits try one 64-bit product before both).  When the
// interval still cannot decide, the value lies next to the midpoint between
// two neighbours, and exact integer arithmetic on all the digits that can
// matter decides on which side of it it lies.
#include "convert/decimal_to_binary.h"

#include "convert/big_natural.h"
#include "convert/pow10_table.h"
#include "convert/uint128.h"

namespace {

using u128 = uint128;

// w x m + a, modulo 2^128.
u128 mul_add(u128 w, uint64_t m, uint64_t a) {
  const u128 low = multiply_64(low64(w), m);
  return make_uint128(high64(low) + high64(w) * m, low64(low)) + a;
}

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
constexpr format_t binary128 = format_of(16);

// Decimal exponents outside which every kind gives infinity or zero without
// further work, from the widest range, binary128's (log10 2 < 30103 / 10^5
// by less than 10^-6, far too little to move these floors): a value of
// 10^4933 or more is above the largest binary128 (below 2^(emax + 1) =
// 2^16384 < 10^4932.1), one below 10^-4968 under half its smallest subnormal
// (2^(emin - fraction_bits - 1) = 2^-16495 > 10^-4965.5).  The value of a
// text lies in [10^(dexp - 1), 10^dexp).
constexpr int64_t dexp_max =
    int64_t(binary128_format.max_biased() - binary128_format.bias()) * 30103 / 100000 + 1;
constexpr int64_t dexp_min =
    -(-int64_t(binary128_format.emin() - binary128_format.fraction_bits - 1) * 30103 / 100000 + 2);
static_assert(dexp_max == 4933 && dexp_min == -4967);
constexpr int w_digits = 38;  // digits of w: 10^38 < 2^127

static_assert(pow10_min <= dexp_min - w_digits && dexp_max <= pow10_max);

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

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

// Eight bytes of text as one word, the first byte in the low lane.
uint64_t load8(const char *p) {
  uint64_t x;
  __builtin_memcpy(&x, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  return x;
}

constexpr uint64_t zeros8 = 0x3030303030303030ull;

// Up to eight bytes from p on (p < end), the bytes from end on zero: one
// load, from p or ending at end, wherever the text has eight bytes.
uint64_t load_up_to_8(const char *p, const char *end, const char *text) {
  const ptrdiff_t left = end - p;
  if (left >= 8) return load8(p);
  if (end - text >= 8) return load8(end - 8) >> (8 * (8 - left));
  uint64_t x = 0;
  for (ptrdiff_t k = 0; k < left; ++k) x |= uint64_t(static_cast<unsigned char>(p[k])) << (8 * k);
  return x;
}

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
bool all_digits(uint64_t a, uint64_t b) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  const uint64_t bad = (a - zeros8) | (a + 0x46 * ones) | (b - zeros8) | (b + 0x46 * ones);
  return (bad & 0x80 * ones) == 0;
}

// The value of eight digit characters, the first the most significant: pairs,
// then groups of four, then the whole, each step one multiplication per lane.
__attribute__((always_inline)) inline uint32_t eight_digit_value(uint64_t x) {
  x -= zeros8;
  x = x * 10 + (x >> 8);
  x = ((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >> 32;
  return static_cast<uint32_t>(x);
}

// The value of the first n (1 to 8) lanes of x, digits: moved to the top
// lanes behind '0' lanes.
__attribute__((always_inline)) inline uint32_t digits_value(uint64_t x, int n) {
  return eight_digit_value(n == 8 ? x : x << (8 * (8 - n)) | zeros8 >> (8 * n));
}

// The significant digits read so far: the first w_digits of them as w, their
// count, and whether a later one is nonzero.
struct digit_reader {
  u128 w = 0;
  int64_t count = 0;
  bool truncated = false;
};

// Reads the run of digits from p on (text is the whole text, for loads that
// end at its end), eight or sixteen at a time; returns where it stops.
// Digits past the first w_digits are only looked at for a nonzero one, so
// any number of them takes no memory.
const char *read_run(const char *p, const char *end, const char *text, digit_reader &r) {
  while (p < end) {
    if (end - p >= 16 && r.count <= w_digits - 16) {  // sixteen at once
      const uint64_t x0 = load8(p), x1 = load8(p + 8);
      if (all_digits(x0, x1)) {
        const uint64_t v = uint64_t(eight_digit_value(x0)) * 100000000u + eight_digit_value(x1);
        // While w is below 10^3 the result fits in 64 bits.
        r.w = r.count <= 3 ? u128(low64(r.w) * 10000000000000000u + v)
                           : mul_add(r.w, 10000000000000000u, v);
        p += 16;
        r.count += 16;
        continue;
      }
    }
    // The next eight bytes at once: how many of them are digits, and their
    // value with '0' lanes in front to make eight.
    const uint64_t x = load_up_to_8(p, end, text);
    const uint64_t others = non_digit_lanes(x);
    const int n = others ? __builtin_ctzll(others) >> 3 : 8;
    if (n == 0) break;
    if (r.count + n <= w_digits) {
      r.w = mul_add(r.w, pow10_u64[n], digits_value(x, n));
    } else if (r.count >= w_digits) {
      const uint64_t lanes = n == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
      r.truncated |= ((x ^ zeros8) & lanes) != 0;
    } else {  // w fills up within these: the digits up to there one by one
      for (; r.count < w_digits; ++p, ++r.count) r.w = mul_add(r.w, 10, static_cast<unsigned>(*p - '0'));
      continue;
    }
    p += n;
    r.count += n;
    if (n < 8) break;
  }
  return p;
}

// The exponent after 'e' or 'E' at p: its digits run to the end of the text,
// or it is no number.  Exponents have few digits: one at a time, the cap
// checked after the first eight (none of which can reach it).
bool read_exponent(const char *p, const char *end, int64_t *exponent) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end) return false;
  int64_t e = 0;
  for (const char *stop = end - p > 8 ? p + 8 : end; p < stop; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
    if (digit > 9) return false;
    e = e * 10 + digit;
  }
  for (; p < end && is_digit(*p); ++p)
    if (e < exponent_cap) e = e * 10 + (*p - '0');
  *exponent = negative ? -e : e;
  return p == end;
}

bool scan(const char *s, size_t len, scan_t *d) {
  const char *p = s;
  const char *const end = s + len;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';

  digit_reader r;
  int64_t point_shift = 0;  // zeros between the point and the first significant digit
  int64_t dexp = 0;
  const char *first = nullptr;
  const char *const start = p;
  while (p < end && *p == '0') ++p;
  bool any = p != start;  // a digit at all, zeros included
  int part = 0;
  if (end - p >= 2 && static_cast<unsigned char>(p[0] - '1') < 9 && p[1] == '.') {
    // "D." as scientific notation writes it: straight on to the fraction.
    r.w = static_cast<unsigned>(p[0] - '0');
    r.count = dexp = 1;
    first = p++;
    any = true;
    part = 1;
  }
  // The digits before the point, then those after it.
  for (; part < 2; ++part) {
    if (part == 1) {
      if (p == end || *p != '.') break;
      ++p;
      if (r.count == 0) {
        const char *zeros = p;
        while (p < end && *p == '0') ++p;
        point_shift = p - zeros;
        any |= p != zeros;
      }
    }
    if (r.count == 0) first = p;
    const char *const run = p;
    p = read_run(p, end, s, r);
    any |= p != run;
    if (part == 0) dexp = r.count;
  }
  if (!any) return false;
  d->digits_end = p;

  if (p < end) {
    int64_t e;
    if ((*p != 'e' && *p != 'E') || !read_exponent(p + 1, end, &e)) return false;
    dexp += e;
  }

  d->negative = negative;
  d->zero = r.count == 0;
  d->truncated = r.truncated;
  d->nw = r.count < w_digits ? static_cast<int>(r.count) : w_digits;
  d->w = r.w;
  d->dexp = dexp - point_shift;
  d->first = first;
  return true;
}

// A 192-bit number, least significant word first, as the table's powers.
struct u192 {
  uint64_t w[3];
};


// Bit `pos` of x, and whether any bit below it is set.
bool bit_at(const u192 &x, int pos) { return (x.w[pos / 64] >> (pos % 64)) & 1; }
bool any_below(const u192 &x, int pos) {
  const int word = pos / 64;
  if (x.w[word] & ((uint64_t(1) << (pos % 64)) - 1)) return true;
  for (int k = word - 1; k >= 0; --k)
    if (x.w[k]) return true;
  return false;
}

// Bits [lo, lo + 128) of x, zeros below bit 0.
template <int lo>
u128 bits_at(const u192 &x) {
  const u128 bottom = u128(x.w[1]) << 64 | x.w[0];
  if constexpr (lo <= 0) {
    return bottom << -lo;
  } else if constexpr (lo < 64) {
    return bottom >> lo | u128(x.w[2]) << (128 - lo);
  } else {
    return (u128(x.w[2]) << 64 | x.w[1]) >> (lo - 64);
  }
}

// A value of the kind before encoding: m x 2^e, m <= 2^p.
struct rounded_t {
  u128 m;
  int e;
};

// x x 2^(E - 191), x with its top bit set, rounded to the kind: to a
// significand of p bits, or fewer below 2^emin.
template <int kind>
rounded_t round_to(const u192 &x, int E) {
  constexpr format_t f = format_of(kind);
  const int extra = E < f.emin ? f.emin - E : 0;
  const int unit = E + extra - (f.p - 1);
  const int drop = 192 - f.p + extra;  // at least 79
  if (drop > 192) return {0, unit};    // under half the smallest subnormal
  u128 keep = 0;
  if (drop < 192) {
    const u128 top = u128(x.w[2]) << 64 | x.w[1];
    keep = top >> (drop - 64);
  }
  const bool half = bit_at(x, drop - 1);
  if (half && (any_below(x, drop - 1) || (low64(keep) & 1))) keep = keep + 1;
  return {keep, unit};
}

// The same value with a carry into bit p taken into the exponent.
template <int kind>
rounded_t canonical(rounded_t r) {
  constexpr format_t f = format_of(kind);
  if (r.m >> f.p) return {r.m >> 1, r.e + 1};
  return r;
}

template <int kind>
binary_bits encode(rounded_t r, bool negative) {
  constexpr format_t f = format_of(kind);
  r = canonical<kind>(r);
  if (!(r.m >> (f.p - 1))) return pack(*f.traits, negative, 0, r.m);  // zero and subnormals
  const int biased = r.e + (f.p - 1) + f.traits->bias();
  if (biased >= f.max_biased) return infinity_bits(*f.traits, negative);
  return pack(*f.traits, negative, biased, r.m);
}

// ---- The exact side: integers of up to `capacity` 64-bit words. ----

// The largest integer compared is about 10^digits or h x 5^(digits - dexp_min)
// for binary128, some 38600 bits.
constexpr int capacity = 640;
static_assert(int64_t(binary128.digits) * 3322 / 1000 < capacity * 64 - 128);
static_assert((int64_t(binary128.digits) - dexp_min) * 2322 / 1000 + 114 < capacity * 64 - 128);

using big_t = big_natural<capacity>;

// The sign of D - (2m + 1) x 2^(e - 1), D the exact value of the text.
template <int kind>
int compare_with_midpoint(const scan_t &d, rounded_t r) {
  constexpr format_t f = format_of(kind);
  big_t left;
  // The decisive digits, 19 at a time; any later nonzero digit counts as above.
  int64_t taken = 0;
  uint64_t chunk = 0;
  int in_chunk = 0;
  bool sticky = false;
  for (const char *p = d.first; p < d.digits_end; ++p) {
    if (*p == '.') continue;
    if (taken == f.digits) {
      sticky |= *p != '0';
      continue;
    }
    chunk = chunk * 10 + static_cast<uint64_t>(*p - '0');
    ++taken;
    if (++in_chunk == 19) {
      left.multiply_add(pow10_u64[19], chunk);
      chunk = 0;
      in_chunk = 0;
    }
  }
  if (in_chunk) left.multiply_add(pow10_u64[in_chunk], chunk);

  big_t right((r.m << 1) + 1);

  // left x 10^q against right x 2^(e-1), the powers of five made integers.
  const int64_t q = d.dexp - taken;
  if (q >= 0)
    left.multiply_pow5(q);
  else
    right.multiply_pow5(-q);
  const int c = compare_scaled(left, q - (r.e - 1), right);
  return c == 0 && sticky ? 1 : c;
}

// ---- The fast side. ----

int leading_zeros128(u128 x) {
  const uint64_t h = high64(x);
  return h ? __builtin_clzll(h) : 64 + __builtin_clzll(static_cast<uint64_t>(x));
}

// The first try, with 128 bits where 192 would be exact enough always: the
// power of ten's top 128 bits, the top 128 bits of its product with W.  That
// decides a normal value of every kind but for one in some thousands of
// binary128 values; true with *out set when it does.
template <int kind>
__attribute__((always_inline)) inline bool try_128_bits(const scan_t &d, const pow10_192 &power, int pb, int s, binary_bits *out) {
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
__attribute__((always_inline)) inline bool try_64_bits(const scan_t &d, const pow10_192 &power, int pb, binary_bits *out) {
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

// W x P on 192 bits: X, its top 192 bits normalized, X x 2^(E - 191) the
// value, and delta, the bound on how far the true value lies above X in
// units of X's last bit.
struct product_192 {
  u192 X;
  int E;
  u128 delta;
};

product_192 multiply_192(const scan_t &d, const pow10_192 &P, int pb, int s) {
  // W = w << s, 128 bits with the top one set; the product W x P has 320.
  const u128 W = d.w << s;
  // Least significant word z[0] first.
  uint64_t z[5];
  multiply_by_192<true>(high64(W), static_cast<uint64_t>(W), P.w, z);
  product_192 r;
  int k = 128;
  if (z[4] >> 63) {
    r.X = {{z[2], z[3], z[4]}};
  } else {
    r.X = {{z[2] << 1 | z[1] >> 63, z[3] << 1 | z[2] >> 63, z[4] << 1 | z[3] >> 63}};
    k = 127;
  }
  r.E = 191 + k - s + pb;
  // 10^q = (P + t) x 2^pb with 0 <= t < pow10_error_units (3): W x t <
  // 3 x 2^128 is below 6 units of X (2^k, k >= 127), the bits cut below X
  // add less than 1, so the true W x 10^q lies below X + 7.  Digits cut off
  // beyond w add less than one unit of w, W x (P + t) >> (k - s) + 2 units.
  static_assert(pow10_error_units == 3);
  r.delta = 7;
  if (d.truncated) {
    const int sh = k - s;  // at least 122: w has 38 digits here
    r.delta += ((u128(P.w[2]) << 64 | P.w[1]) >> (sh - 64)) + 2;
  }
  return r;
}

// The value from the 192-bit product when the interval [X, X + delta) holds
// no rounding boundary; true with *out set then.
template <int kind>
bool decide_192(const scan_t &d, const product_192 &v, rounded_t *r_low, binary_bits *out) {
  constexpr format_t f = format_of(kind);
  const u192 &X = v.X;
  if (v.E >= f.emin) {
    // A normal value: the bits below the p kept ones decide, seen as the top
    // 128 bits of that remainder, with delta in the same scale (rounded up).
    // Clear of the midpoint by more than delta, they give the answer.
    constexpr int drop = 192 - f.p;
    const u128 R = bits_at<drop - 128>(X);
    u128 D;
    if constexpr (drop <= 128)
      D = v.delta << (128 - drop);
    else
      D = (v.delta >> (drop - 128)) + 1;
    const u128 half = u128(1) << 127;
    const u128 keep = (u128(X.w[2]) << 64 | X.w[1]) >> (drop - 64);
    const int unit = v.E - (f.p - 1);
    if (R > half) return *out = encode<kind>({keep + 1, unit}, d.negative), true;
    if (R + D < half) return *out = encode<kind>({keep, unit}, d.negative), true;
  }
  // Both ends of the interval rounded: the same value, or a boundary between.
  const u128 low = u128(X.w[1]) << 64 | X.w[0];
  const u128 sum = low + v.delta;
  const uint64_t top = X.w[2] + (sum < low ? 1 : 0);
  *r_low = canonical<kind>(round_to<kind>(X, v.E));
  if (top >= X.w[2]) {  // no carry out of 192 bits
    const u192 Xh = {{static_cast<uint64_t>(sum), high64(sum), top}};
    const rounded_t r_high = canonical<kind>(round_to<kind>(Xh, v.E));
    if (r_high.m == r_low->m && r_high.e == r_low->e) return *out = encode<kind>(*r_low, d.negative), true;
  }
  return false;
}

template <int kind>
binary_bits convert(const scan_t &d) {
  constexpr format_t f = format_of(kind);
  if (d.zero || d.dexp < dexp_min) return encode<kind>({0, 0}, d.negative);
  if (d.dexp > dexp_max) return encode<kind>({u128(1) << f.p, 1 << 20}, d.negative);

  const int q = static_cast<int>(d.dexp) - d.nw;
  const pow10_192 power = pow10_significand(q);
  const int pb = floor_log2_pow10(q) - 191;
  binary_bits result;
  if constexpr (f.p <= 53)
    if (d.nw <= 19 && !d.truncated && try_64_bits<kind>(d, power, pb, &result)) return result;
  const int s = leading_zeros128(d.w);
  if (try_128_bits<kind>(d, power, pb, s, &result)) return result;
  rounded_t r;
  if (decide_192<kind>(d, multiply_192(d, power, pb, s), &r, &result)) return result;

  // The value lies between r and its successor; the midpoint decides.
  const int side = compare_with_midpoint<kind>(d, r);
  if (side > 0 || (side == 0 && (low64(r.m) & 1))) r.m = r.m + 1;
  return encode<kind>(r, d.negative);
}

// ---- The usual form, read and converted in one pass. ----

// The significant digits of a plain decimal as they are read: at most 19 in
// the word being filled and, for kinds of two words, at most 19 before them.
template <int words>
struct digit_words {
  uint64_t earlier = 0, current = 0;
  int in_earlier = 0, in_current = 0;
  // Appends the n digits of v; false when they do not fit.
  bool add(uint64_t v, int n) {
    if (in_current + n > 19) {
      if (words == 1 || in_earlier != 0) return false;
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
template <int words>
__attribute__((always_inline)) inline const char *read_digit_run(const char *p, const char *last,
                                                                 const char *text,
                                                                 digit_words<words> &d) {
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

template <int kind>
const char *read_plain(const char *p, const char *last, bool negative, int ending,
                       binary_bits *out) {
  constexpr format_t f = format_of(kind);
  constexpr int words = f.p <= 53 ? 1 : 2;
  digit_words<words> d;
  const char *const start = p;
  int64_t after_point = 0;  // digits behind the point, zeros before the first significant one included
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
  if constexpr (words == 1) {
    s.w = d.current;
    if (!try_64_bits<kind>(s, power, pb, &r)) return nullptr;
  } else {
    s.w = d.in_earlier == 0 ? u128(d.current)
                            : multiply_64(d.earlier, pow10_u64[d.in_current]) + d.current;
    if (!try_128_bits<kind>(s, power, pb, leading_zeros128(s.w), &r)) return nullptr;
  }
  *out = r;
  return p;
}

}  // namespace

const char *read_plain_decimal(const char *first, const char *last, int kind, bool negative,
                               int ending, binary_bits *out) {
  switch (kind) {
    case 8: return read_plain<8>(first, last, negative, ending, out);
    case 16: return read_plain<16>(first, last, negative, ending, out);
    case 4: return read_plain<4>(first, last, negative, ending, out);
    case 10: return read_plain<10>(first, last, negative, ending, out);
    default: return nullptr;
  }
}

bool decimal_to_binary(const char *text, size_t len, int kind, binary_bits *out) {
  binary_bits (*to_kind)(const scan_t &);
  switch (kind) {
    case 4: to_kind = convert<4>; break;
    case 8: to_kind = convert<8>; break;
    case 10: to_kind = convert<10>; break;
    case 16: to_kind = convert<16>; break;
    default: return false;
  }
  scan_t d;
  if (!scan(text, len, &d)) return false;
  *out = to_kind(d);
  return true;
}
