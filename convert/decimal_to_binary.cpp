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

// w x m + a, modulo 2^128.
u128 mul_add(u128 w, uint64_t m, uint64_t a) {
  const u128 low = multiply_64(low64(w), m);
  return make_uint128(high64(low) + high64(w) * m, low64(low)) + a;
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

}  // namespace

bool decimal_to_binary(const char *text, size_t len, int kind, binary_bits *out) {
  if (kind == 16 && len >= 35) {
    // Scientific notation with 33 to 38 digits, the way binary128 values are
    // written, when it is the whole text and the quick step decides.
    const bool negative = text[0] == '-';
    const char *const p = text + (negative || text[0] == '+');
    binary_bits bits;
    if (read_long_scientific(p, text + len, negative, with_exponent | without_exponent, &bits) ==
        text + len) {
      *out = bits;
      return true;
    }
  }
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
