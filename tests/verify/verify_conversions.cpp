// Proof, by exact integer arithmetic and without sampling, that the
// table-driven conversions of the run-time round correctly for every
// significand of every binary exponent of the four formats, or hand the case
// to their exact test.
//
// Every power of ten comes from pow10_significand() of convert/pow10_table.h,
// which recovers P ~ T = 10^p / 2^b from a sparse table with a correcting
// product and states its bound as 0 <= T - P < pow10_error_units; the program
// measures T - P exactly for every p and checks it against that bound.
//
// Binary to decimal (convert/binary_to_decimal.cpp) multiplies the
// significand M of m = M x 2^e by P x 2^b and decides the rounding from the
// integer part and the first 64 fraction bits of the product W.  The exact
// value is V = m x 10^p = W - eps x 2^-64 with eps = M x delta x
// 2^(e + b + 64), delta = P - T the power's error in units of P's last bit.
// The decision is taken by the fast path only when the computed fraction
// lies more than `near_band` units from the boundary; then V lies on
// the same side as W as long as -near_band <= eps < near_band + 1 (the
// truncation of the fraction adds less than one unit).  For each exponent e
// and each decimal exponent estimate x that some significand of e gets, this
// program finds the significands with that estimate (the estimate rises with
// M), proves that the estimate is floor(log10 m) or one less for all of them
// (so that V has s or s + 1 digits and stays below 10^38 < 2^127), and bounds
// eps by the largest of them, for every digit count s from 1 to 37.  The
// exact test's shortcut (a value on a grid of 2^-grid_bits or coarser near a
// boundary lies on it) needs |V - B| < 2^-grid_bits, which the same bound
// gives.  Digits after the point (F layout) multiply by 10^0 .. 10^37, which
// the table holds exactly: their product is exact, and the program proves
// that list editing's F layout never meets the conversion's size guard.
// The bound on eps holds for every significand at once, so no search for the
// significands whose V comes closest to a boundary (the continued-fraction
// method) is needed for correctness: where V lies closer than the band, the
// exact test decides, and the fast path is never wrong.  For binary32 and
// binary64 at list editing's counts the program runs that search all the
// same, to report where the exact test can be reached at all.
//
// Decimal to binary (convert/decimal_to_binary.*) takes the same power,
// a lower bound, on 128 bits (its top 128 bits) and then on 192, and
// asserts that the true product lies below X + 11 and X + 7 in units of the
// kept product X (W < 2^128 times the power's error over 2^127, plus the
// cut).  The program measures each power's error on both widths exactly and
// proves the two bounds for every q of the table.
//
// binary128's reading of scientific notation with 33 to 38 digits
// (convert/decimal_to_binary.h, round_long_128) takes the top 128 bits of
// the same power and leaves the product of the low words out; the program
// proves for every q that path takes that the true product lies below X +
// its allowance, and that its exponents keep the value normal and finite.
// Its reading of 35 digits and a short exponent at once joins digit lanes
// and judges the bytes after them by constants, which the program proves
// exact for every lane value and byte, and reads each power's exponent from
// beside it, which it checks against floor(q log2 10) for every q.
//
// Shortest digits of binary32 and binary64 (convert/shortest_narrow.cpp)
// take a 128-bit power g from the table's top words, above 10^p / 2^r by at
// most a stated margin, and scale each bound with one product; the program
// proves for every binary exponent and both interval widths that the
// decimal exponent k is the exact floor of log10 of the width, that the
// shifted numerators times the margin fit a word, and measures g against
// the exact value for every p the conversion takes.
//
// The powers and their stated bound are the library's own
// (convert/pow10_table.h); the constants the conversions' code decides with
// are named below with the function they come from.  Exits with status 1 on
// any failure.
//
//   verify_conversions [THREADS]     (default 2)
//   verify_conversions --self-test [THREADS]   the proof with faults put in,
//                                              each of which it must catch

#include "convert/pow10_table.h"
#include "convert/shortest_narrow.h"
#include "tests/support/exact_decimal.h"

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using exact::natural;
using exact::u128;
using i128 = __int128;

// ---- Faults the self-test puts in, to see the proof fail. ----

struct injected_fault {
  int shortest_q = 1 << 30;  // the wide shortest scale one higher at this unit
  int first_min_raise = 0;   // the wide shortest path's least first bit this much higher
  int exact_q_widen = 0;     // the wide shortest exact scaling's range this much wider each way
  int near_one_raise = 0;    // binary128's fixed-scale binades this many more above
  int power_p = 1 << 30;     // this power 4 units above its value
  int estimate_e = 1 << 30;  // the estimate one higher at this exponent
  int allowance_cut = 0;     // the 192-bit allowance this much smaller
  int allowance_128_cut = 0; // the 128-bit allowance this much smaller
  int top_two_words_high = 0;  // the 128-bit step's power this many units high
  int top_word_high = 0;     // the one-product step's power this many units high
  int allowance_64_cut = 0;  // the one-product allowance this many bits smaller
  int narrow_power_p = 1 << 30;  // the narrow shortest power for this p a margin low
  int narrow_margin_cut = 0;     // the narrow shortest margin this much smaller
  int narrow_k_q = 1 << 30;  // the narrow shortest k one higher at this q (3/4 width)
  int exact_power_p = 1 << 30;  // the exact scaling's 5^p one unit high at this p
  int exact_shift_raise = 0;    // the exact scaling's shift this much larger
  int split_shift_cut = 0;      // the 36-digit split's first shift this much smaller
  int exact_estimate_l = 1 << 30;  // the exact path's estimate one higher at this l
  int long_allowance_cut = 0;  // the long scientific allowance this much smaller
  int long_e_high_raise = 0;   // the long scientific top exponent this much higher
  int long_power_high = 0;     // the long scientific power this many units high
  int long_near_high_q = 1 << 30;  // the near table's 10^q one unit high at this q
  int digits36_estimate_l = 1 << 30;  // the 36-digit layout's estimate one higher at this l
  int digits36_p_raise = 0;   // the 36-digit layout's scale 10^(35 + this - x)
  int digits36_lift_cut = 0;  // the 36-digit layout's lift of one-word significands this much less
  int digits36_shift_raise = 0;  // the 36-digit layout's shift t this much larger
  int pair_weight_raise = 0;       // the digit runs' pair weight this much larger
  uint32_t short_limits_xor = 0;   // the short ending's limits with these bits flipped
  int near_exponent_q = 1 << 30;   // the near table's exponent one high at this q
};
injected_fault fault;
bool quiet = false;  // the self-test prints only its own lines

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  if (quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// ---- The constants the conversions decide with. ----

// convert/binary_to_decimal.cpp, near(): a computed fraction within this
// many units of 2^-64 of a boundary goes to the exact test.
constexpr int near_band = 4;
// convert/binary_to_decimal.cpp, side_of_boundary(): a value on a grid of 2^-56 or
// coarser that lies near a boundary is taken to lie on it.
constexpr int grid_bits = 56;
// convert/binary_to_decimal.cpp, decimal_exponent_estimate(): log10 2 x 2^32
// rounded down, applied to log2 m in 16.16 fixed point.
constexpr int64_t log10_2_q32 = 1292913986;
// convert/decimal_to_binary.h, try_128_bits(), and .cpp, multiply_192(): the true
// product lies below X + allowance in units of X (before truncated digits
// add more); with digits beyond the first 38 (10^37 > 2^122) W x 10^q is
// shifted by at least min_truncated_shift bits.
constexpr int min_truncated_shift = 122;
constexpr int allowance_128 = 11, allowance_192 = 7;
// convert/decimal_to_binary.h, try_64_bits(): at most 19 digits (the general
// reading's guard, and the quick reading's words of at most 19), so that
// w < 10^19 < 2^64, times the power's top word; the true product lies below
// X + 2^allowance_64_bits in units of X, and that allowance, shifted up by
// the significand's bits (at most 53), stays within 128 bits.
constexpr int one_product_digits = 19, allowance_64_bits = 66, one_product_max_p = 53;
// convert/shortest_wide_exact.h, floor_log10_pow2(), and near_units: the wide
// shortest path scales by 10^k, k = -floor(q log10 2) for the unit 2^q, with
// log10 2 x 2^32 rounded down; each scaled value lies below its exact value
// by less than pow10_error_units + 1 units of 2^-64 (the product and the cut).
constexpr int64_t shortest_log10_2_q32 = 1292913986;
// The same path reads the scaled values from the product's top three words
// shifted left by 128 - first, first in [shortest_first_min, 128].
constexpr int shortest_first_min = 124;
// The same path scales exactly for units 2^q, q in [exact_q_min,
// exact_q_max]: D = 5^k x 2^(q + k + exact_point), 5^k the product of the
// entries k / 2 and k - k / 2 of pow5_64, the scaled value M x D, D / 2
// from either bound, read with its point at bit exact_point.
constexpr int exact_q_min = -177, exact_q_max = 3, exact_point = 124;
// io/real_chars.cpp, binary128_near_one(): binary128 values of biased
// exponents near_one_biased_min .. near_one_biased_max take the exact
// scaling at the fixed scale 10^near_one_scale and are written as 35 digits
// (before a multiple of 10 drops its trailing zeros) with the point after
// the first.
constexpr int near_one_biased_min = 16383, near_one_biased_max = 16385, near_one_scale = 34;

// convert/binary_to_decimal.cpp, exact_shift(): V = T / 2^t with t = 254 -
// floor(log2 m) - floor(p log2 10), taken for 128 <= t < 256.
constexpr int exact_shift_base = 254;
// convert/binary_to_decimal.cpp, split_ten18_below_ten36(): q = floor(floor(v
// / 2^split_shift) x R / 2^(64 + split_extra_bits)), R = split_reciprocal.
constexpr int split_shift = 56, split_extra_bits = 2;
constexpr uint64_t split_reciprocal = 0x49C97747490EAE83ull;
// convert/binary_to_decimal.cpp, exact_exponent_estimate(): floor(l log10 2)
// from l x 78913 / 2^18 for l = floor(log2 m).
constexpr int64_t exact_estimate_q18 = 78913;
// convert/decimal_to_binary.h, round_long_128() and read_long_scientific():
// N (33 to 38 digits) times the power's top 128 bits without the low words'
// product lies below X + long_allowance in units of X, for first-digit
// exponents from long_e_low to long_e_high, q = e - 32 - k with 0 <= k <= 5.
constexpr int long_allowance = 7, long_e_low = -4931, long_e_high = 4930, long_k_max = 5;
// convert/binary_to_decimal.cpp, binary_to_decimal_36(): a significand of
// one word lifted by 64 bits, then the exact path's estimate, shift and
// window at the scale 10^(digits36_scale - x).
constexpr int digits36_lift = 64, digits36_scale = 35;
// The same function reads V's integer part from T's top two words shifted
// right by b = t - 128, and the fraction's first bit from the third word:
// b in [digits36_b_min, digits36_b_max], with no check of t in the code.
constexpr int digits36_b_min = 1, digits36_b_max = 63;
// convert/decimal_to_binary.h, read_32_digits() and read_short_ending(): the
// weights that join digit lanes, and the four bytes after the 32 digits,
// their fourth in lower case, less the pattern and plus the limits.
constexpr uint32_t pair_weight = 10 * 256 + 1;
constexpr int quad_weight = 100, octet_weight = 10000;
constexpr uint64_t half_weight = 100000000;
constexpr uint32_t short_ending_pattern = 0x65303030u, short_ending_limits = 0x7F767676u;

// The code each constant above is read from, as it stands in the sources:
// the program fails when the code says otherwise, so that the proof never
// runs on constants the conversions no longer use.
struct constant_in_code {
  const char *file;
  const char *text;
};
const constant_in_code constants_in_code[] = {
    {"convert/shortest_wide_exact.h", "(int64_t(e) * 1292913986ll) >> 32"},     // shortest_log10_2_q32
    {"convert/shortest_wide_exact.h", "inline int wide_shortest_scale(int q) { return -floor_log10_pow2(q); }"},
    {"convert/shortest_decimal.cpp", "const int k = wide_shortest_scale(m.exponent);"},  // the scale
    {"convert/shortest_decimal.cpp", "near_units = pow10_error_units + 1;"},   // its error bound
    {"convert/shortest_decimal.cpp", "constexpr int wide_first_min = 124;"},    // shortest_first_min
    {"convert/shortest_wide_exact.h", "wide_exact_q_min = -177, wide_exact_q_max = 3;"},  // exact_q_*
    {"convert/shortest_wide_exact.h", "constexpr int wide_exact_point = 124;"},  // exact_point
    {"convert/shortest_wide_exact.h", "multiply_64(pow5_64.v[k >> 1], pow5_64.v[k - (k >> 1)])"},
    {"io/real_chars.cpp", "near_one_biased_min = 16383, near_one_biased_max = 16385;"},
    {"io/real_chars.cpp", "constexpr int near_one_scale = 34;"},
    {"io/real_chars.cpp", "int count = 35;"},  // the digits near 1
    {"convert/binary_to_decimal.cpp", "return fraction - boundary + 4 <= 8;"},  // near_band
    {"convert/binary_to_decimal.cpp", "if (g <= 56 &&"},                        // grid_bits
    {"convert/binary_to_decimal.cpp", "(log2m * 1292913986ll) >> 48"},          // log10_2_q32
    {"convert/binary_to_decimal.cpp", "int64_t(after >> 48)"},                  // 16 bits of t
    {"convert/decimal_to_binary.h", "u128 delta = 11;"},                        // allowance_128
    {"convert/decimal_to_binary.cpp", "r.delta = 7;"},                          // allowance_192
    {"convert/decimal_to_binary.h", "const u128 delta = u128(1) << 66;"},       // allowance_64_bits
    {"convert/decimal_to_binary.cpp", "d.nw <= 19 && !d.truncated"},  // one_product_digits
    {"convert/decimal_to_binary.h", "(in_current + n > 19, 0)"},      // one_product_digits
    {"convert/decimal_to_binary.h", "static_assert(f.p <= 53"},                 // one_product_max_p
    {"convert/binary_to_decimal.cpp", "return 254 - (e + bits - 1) - floor_log2_pow10(p);"},  // exact_shift_base
    {"convert/binary_to_decimal.cpp", "unsigned(t - 128) >= 128u"},     // the exact path's window
    {"convert/binary_to_decimal.cpp", "constexpr int exact_p_max = pow5_top_max;"},  // its powers
    {"convert/binary_to_decimal.cpp", "reciprocal = 0x49C97747490EAE83ull;"},  // split_reciprocal
    {"convert/binary_to_decimal.cpp", "shift_right_pair(high64(v), low64(v), 56);"},  // split_shift
    {"convert/binary_to_decimal.cpp", "multiply_64(u, reciprocal)) >> 2;"},  // split_extra_bits
    {"convert/binary_to_decimal.cpp", "return (l * 78913) >> 18;"},  // exact_estimate_q18
    {"convert/binary_to_decimal.cpp", "x = exact_exponent_estimate(exponent + bits - 1);"},
    {"convert/decimal_to_binary.h", "constexpr int long_allowance = 7;"},       // long_allowance
    {"convert/decimal_to_binary.h", "constexpr int long_e_low = -4931, long_e_high = 4930;"},
    {"convert/decimal_to_binary.h", "if (e < long_e_low || e > long_e_high) return nullptr;"},
    {"convert/decimal_to_binary.h", "if (k > 5) return nullptr;"},              // long_k_max
    {"convert/decimal_to_binary.h", "static_cast<int>(e) - 32 - k"},            // q
    {"convert/decimal_to_binary.h", "const pow10_top power = pow10_top128(q);"},
    {"convert/binary_to_decimal.cpp", "exact_36(low, 0, exponent - 64, out)"},  // digits36_lift
    {"convert/binary_to_decimal.cpp", "  const int p = 35 - x;\n"},  // digits36_scale
    {"convert/binary_to_decimal.cpp", "  int x = exact_exponent_estimate(exponent + bits - 1);\n"},
    {"convert/binary_to_decimal.cpp", "  const int b = exact_shift(exponent, bits, p) - 128;\n"},
    {"convert/binary_to_decimal.cpp",  // the one window check: t follows
     "  return unsigned(35 - exact_exponent_estimate(exponent + bits - 1)) <= unsigned(exact_p_max);\n"},
    {"convert/decimal_to_binary.h", "constexpr unsigned pair_weight = 10 * 256 + 1;"},
    {"convert/decimal_to_binary.h", "constexpr int quad_weight = 100, octet_weight = 10000;"},
    {"convert/decimal_to_binary.h", "constexpr uint64_t half_weight = 100000000;"},
    {"convert/decimal_to_binary.h",
     "short_ending_pattern = 0x65303030u, short_ending_limits = 0x7F767676u;"},
    {"convert/decimal_to_binary.h", "(load4(t) | 0x20000000u) ^ short_ending_pattern"},
    {"convert/decimal_to_binary.h", "*tail = ((z * pair_weight) >> 8 & 0xFF) * 10 + (z >> 16);"},
    {"convert/decimal_to_binary.h", "short_e - 32 - 3"},                       // q of the short ending
    {"convert/decimal_to_binary.h", "uint64_t(power.exponent + 128"},          // its exponent
};
static_assert(near_band == 4 && grid_bits == 56 && log10_2_q32 == 1292913986 &&
              shortest_log10_2_q32 == 1292913986 && shortest_first_min == 124 &&
              exact_q_min == -177 && exact_q_max == 3 && exact_point == 124 &&
              allowance_128 == 11 && allowance_192 == 7 && allowance_64_bits == 66 &&
              one_product_digits == 19 && one_product_max_p == 53 && long_allowance == 7 &&
              long_e_low == -4931 && long_e_high == 4930 && long_k_max == 5);

bool constants_match_the_code(const char *source_dir) {
  bool ok = true;
  for (const constant_in_code &c : constants_in_code) {
    std::string path = std::string(source_dir) + "/" + c.file, text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
      std::fclose(f);
    }
    if (text.find(c.text) == std::string::npos) {
      say("FAILED %s no longer holds \"%s\": the proof's constants are out of date\n",
                  path.c_str(), c.text);
      ok = false;
    }
  }
  return ok;
}

// ---- The powers, through the library's accessor. ----

// 10^p ~ P x 2^b, and whether the conversions take it as exact.
struct table_power {
  natural P;
  int b;
  bool exact;
};

table_power power_of_ten(int p) {
  pow10_192 t = pow10_significand(p);
  table_power r;
  r.P.w = {t.w[0] + (p == fault.power_p ? 4 : 0), t.w[1], t.w[2]};
  r.P.trim();
  r.b = floor_log2_pow10(p) - 191;
  r.exact = p >= 0 && p <= pow10_exact_max;
  return r;
}

// The stated bound: 0 <= T - P < pow10_error_units, T = 10^p / 2^b.
constexpr int stated_low = -pow10_error_units, stated_high = 0;  // of delta = P - T

// ---- Exact helpers. ----

std::vector<natural> tens;  // 10^k, k = 0 .. tens.size() - 1

const natural &ten(int k) { return tens.at(size_t(k)); }

// v x 2^max(s, 0): each side of a comparison takes the powers of two of its
// own sign.
natural shifted(natural v, int s) { return s > 0 ? v.shift_left(s) : v; }

natural of(u128 v) { return natural(v); }

int bit_length(u128 v) {
  uint64_t h = uint64_t(v >> 64);
  return h ? 128 - __builtin_clzll(h) : v ? 64 - __builtin_clzll(uint64_t(v)) : 0;
}

// The sign of M x 2^e - 10^k.
int compare_with_power(u128 M, int e, int k) {
  natural left = shifted(product(of(M), ten(k < 0 ? -k : 0)), e);
  natural right = shifted(ten(k > 0 ? k : 0), -e);
  return compare(left, right);
}

// The sign of a x 2^s - c (a, c below 2^128).
int compare_scaled(const natural &a, int s, u128 c) {
  return compare(shifted(a, s), shifted(of(c), -s));
}

// The error of one power in units of P's last bit, delta = P - 10^p / 2^b,
// as floor and ceiling of delta x 2^64; the stated bound is
// stated_low < delta <= stated_high.
struct power_error {
  bool ok;
  std::string why;
  i128 low64, high64;  // floor and ceiling of delta x 2^64
};

power_error measure_power(int p) {
  table_power t = power_of_ten(p);
  power_error r{true, "", 0, 0};
  if (t.P.bits() != 192) return {false, "significand not of 192 bits", 0, 0};
  // floor(p log2 10) itself: 2^fl <= 10^p < 2^(fl + 1), both sides times
  // 10^max(-p, 0) x 2^max(-fl, 0).
  int fl = t.b + 191;
  natural a = shifted(ten(p > 0 ? p : 0), -fl);
  natural two_fl = product(shifted(of(1), fl), ten(p < 0 ? -p : 0));
  if (compare(two_fl, a) > 0 || compare(a, shifted(two_fl, 1)) >= 0)
    return {false, "floor_log2_pow10 wrong", 0, 0};
  // A = 10^p x 2^-b and B = P, both times 10^max(-p, 0) x 2^max(-b, 0);
  // U = 2^b likewise: delta = (B - A) / U.
  natural A = shifted(ten(p > 0 ? p : 0), -t.b);
  natural B = shifted(product(t.P, ten(p < 0 ? -p : 0)), t.b);
  natural U = shifted(ten(p < 0 ? -p : 0), t.b);
  int c = compare(B, A);
  natural D = c >= 0 ? B : A;
  D.subtract(c >= 0 ? A : B);
  if (D.bits() > U.bits() + 8) return {false, "error of more than 256 units", 0, 0};
  natural rest;
  u128 q = exact::divide(shifted(D, 64), U, &rest);
  i128 floor_q = i128(q), ceil_q = i128(q) + (rest.zero() ? 0 : 1);
  r.low64 = c >= 0 ? floor_q : -ceil_q;
  r.high64 = c >= 0 ? ceil_q : -floor_q;
  i128 unit = i128(1) << 64;
  if (r.high64 > stated_high * unit || r.low64 < stated_low * unit ||
      (r.low64 == stated_low * unit && rest.zero()))
    return {false, "outside the stated bound", r.low64, r.high64};
  if (t.exact && (r.low64 != 0 || r.high64 != 0)) return {false, "taken as exact, is not", 0, 0};
  return r;
}

std::vector<power_error> errors;  // by p - pow10_min

const power_error &error_of(int p) { return errors[size_t(p - pow10_min)]; }

// ---- Binary to decimal. ----

struct format {
  const char *name;
  int precision;   // significand bits
  int emin, emax;  // exponent of the significand's unit, smallest and largest
  int digits;      // d of list editing
};

const format formats[] = {
    {"binary32", 24, -149, 104, 9},
    {"binary64", 53, -1074, 971, 17},
    {"x87 extended", 64, -16445, 16320, 21},
    {"binary128", 113, -16494, 16271, 36},
};

// decimal_exponent_estimate(): floor(log10 m) or one less, from the top 16
// bits after the leading one.
int estimate(u128 M, int e) {
  int bits = bit_length(M);
  // the bits after the leading one, from bit 63 down, as the code takes them
  uint64_t after = bits <= 64 ? uint64_t(M) << (64 - bits) << 1 : uint64_t(M >> (bits - 65));
  int64_t log2m = int64_t(e + bits - 1) * 65536 + int64_t(after >> 48);
  return int((log2m * log10_2_q32) >> 48) + (e == fault.estimate_e);
}

// The largest M in [lo, hi] with estimate(M) <= x (lo - 1 if none).
u128 last_with_estimate_at_most(u128 lo, u128 hi, int e, int x) {
  if (estimate(lo, e) > x) return lo - 1;
  while (lo < hi) {
    u128 mid = lo + (hi - lo + 1) / 2;
    if (estimate(mid, e) <= x)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

struct b2d_result {
  std::mutex lock;
  std::vector<std::string> failures;
  double worst_eps = 0;  // largest |eps| bound, units of 2^-64 (report only)
  int p_low = 1 << 30, p_high = -(1 << 30);
  long cases = 0;
  void fail(const std::string &s) {
    std::lock_guard<std::mutex> g(lock);
    if (failures.size() < 20) failures.push_back(s);
  }
};

std::string where(const format &f, int e, int x, int s) {
  char t[160];
  std::snprintf(t, sizeof t, "%s e=%d x=%d s=%d", f.name, e, x, s);
  return t;
}

// Every count at one exponent and one estimate, for the significands
// [Ma, Mb] that get it.
void check_estimate_range(const format &f, int e, int x, u128 Ma, u128 Mb, b2d_result &out,
                          double *worst, int *plo, int *phi, long *cases) {
  // floor(log10 m) in {x, x + 1}: 10^x <= Ma x 2^e and Mb x 2^e < 10^(x + 2).
  if (compare_with_power(Ma, e, x) < 0 || compare_with_power(Mb, e, x + 2) >= 0)
    out.fail(where(f, e, x, 0) + ": estimate not floor(log10 m) or one less");
  for (int s = 1; s <= 37; ++s) {
    int p = s - 1 - x;
    ++*cases;
    if (p < pow10_min || p > pow10_max) {
      out.fail(where(f, e, x, s) + ": power outside the table");
      continue;
    }
    *plo = p < *plo ? p : *plo;
    *phi = p > *phi ? p : *phi;
    const power_error &pe = error_of(p);
    int shift = e + floor_log2_pow10(p) - 191;  // e + b: eps = M x delta64 x 2^shift
    // scale(): the fraction's first bit lies at or above the product's last.
    if (e + floor_log2_pow10(p) > 127) out.fail(where(f, e, x, s) + ": fraction below the product");
    natural Mn = of(Mb);
    if (pe.high64 > 0) {
      natural top = product(Mn, of(u128(pe.high64)));
      if (compare_scaled(top, shift, u128(near_band + 1)) >= 0)
        out.fail(where(f, e, x, s) + ": product above the band");
      if (compare_scaled(top, shift, u128((1 << (64 - grid_bits)) - near_band - 1)) >= 0)
        out.fail(where(f, e, x, s) + ": product too far for the grid shortcut");
      double eps = std::ldexp(double(Mb) * double(pe.high64), shift);
      if (eps > *worst) *worst = eps;
    }
    if (pe.low64 < 0) {
      natural bottom = product(Mn, of(u128(-pe.low64)));
      if (compare_scaled(bottom, shift, u128(near_band)) > 0)
        out.fail(where(f, e, x, s) + ": product below the band");
      if (compare_scaled(bottom, shift, u128((1 << (64 - grid_bits)) - near_band - 1)) >= 0)
        out.fail(where(f, e, x, s) + ": product too far for the grid shortcut");
      double eps = std::ldexp(double(Mb) * double(-pe.low64), shift);
      if (eps > *worst) *worst = eps;
    }
  }
  // F layout: 10^(k-1) <= m < 10^k with k from 0 (0.1 <= m < 1) to d gets
  // d - k digits after the point; the conversion refuses a request with
  // e + bits + floor(log2 10^q) + 1 > 126.
  for (int t = x; t <= x + 1; ++t) {
    if (t < -1 || t > f.digits - 1) continue;
    int q = f.digits - (t + 1);
    if (e + bit_length(Mb) + floor_log2_pow10(q) + 1 > 126)
      out.fail(where(f, e, x, 0) + ": F layout refused with " + std::to_string(q) +
               " digits after the point");
  }
}

void check_exponent(const format &f, int e, b2d_result &out, double *worst, int *plo, int *phi,
                    long *cases) {
  u128 hi = (u128(1) << f.precision) - 1;
  u128 lo = e == f.emin ? 1 : u128(1) << (f.precision - 1);
  int xl = estimate(lo, e), xh = estimate(hi, e);
  u128 next = lo;
  for (int x = xl; x <= xh; ++x) {
    u128 last = last_with_estimate_at_most(next, hi, e, x);
    if (last + 1 == next) continue;  // no significand has this estimate
    check_estimate_range(f, e, x, next, last, out, worst, plo, phi, cases);
    next = last + 1;
  }
  if (next != hi + 1) out.fail(where(f, e, xh, 0) + ": significands left over");
}

// ---- How close V comes to a boundary: continued fractions. ----
//
// Not needed for correctness (the bound above settles every significand),
// this tells where the exact test can be reached at all.  V = M x alpha,
// alpha = 10^p x 2^e.  The fast path sends V to the exact test only when the
// exact V lies within reach = near_band + 2 units of 2^-64 of a boundary:
// a half-integer (rounding to an integer) or, for s + 1 digits, an integer
// ending in 5, that is a half-integer of V / 10.  V lies within d of a
// half-integer only if ||2M x alpha|| < 2d, and the smallest ||q alpha|| over
// 1 <= q <= Q (q not a multiple of alpha's denominator) is that of the
// largest convergent denominator of alpha's continued fraction up to Q.  A
// V on the boundary itself (a tie, which needs an even denominator within Q)
// is settled by the grid shortcut when p >= 0 and counted when p < 0.  The
// search takes q over all of 1 .. 2 x (largest M), so it may report reach
// that no significand has, never the reverse.

std::vector<natural> fives;  // 5^k

// alpha mod 1 = N / D for alpha = 10^p x 2^e (|p| < fives.size()).
void alpha_mod_1(int p, int e, natural *N, natural *D) {
  int t = e + p;  // 10^p x 2^e = 5^p x 2^t
  if (p >= 0) {
    *D = shifted(of(1), -t);
    *N = shifted(fives.at(size_t(p)), t);
    if (t < 0) {  // the low -t bits
      size_t words = size_t(-t) / 64;
      int bits = -t % 64;
      if (N->w.size() > words + (bits != 0)) N->w.resize(words + (bits != 0));
      if (bits != 0 && N->w.size() == words + 1) N->w[words] &= (uint64_t(1) << bits) - 1;
      N->trim();
    } else {
      *N = natural();
    }
    return;
  }
  *D = shifted(fives.at(size_t(-p)), -t);
  if (t < 0) {
    *N = of(1);
    return;
  }
  natural r = of(1);  // 2^t mod 5^-p
  for (int i = 0; i < t; ++i) {
    r.shift_left(1);
    if (compare(r, *D) >= 0) r.subtract(*D);
  }
  *N = r;
}

enum class reach { none, near, tie };

// Whether some q in [1, Q] has 0 < ||q x N / D|| < t x 2^-64 (near), or
// an odd q x N / D (tie), for N / D in lowest terms.
reach closest_approach(const natural &N, const natural &D, u128 Q, unsigned t) {
  if (N.zero()) return reach::none;  // alpha an integer: V is one, never a half
  u128 q_prev = 0, q = 1, p_prev = 1, p = 0;  // the convergents p / q
  natural num = D, den = N;                    // the continued fraction of D / N
  bool have = false;
  u128 best_q = 0, best_p = 0;
  while (!den.zero()) {
    if (num.bits() - den.bits() > 100) break;  // the next quotient alone exceeds Q
    natural rest;
    u128 a = exact::divide(num, den, &rest);
    if (a > Q || (Q - q_prev) / (q ? q : 1) < a) break;  // the next denominator exceeds Q
    u128 q_next = a * q + q_prev, p_next = a * p + p_prev;
    // alpha = p_next / q_next (N / D is in lowest terms, so q_next = D): q
    // alpha is an integer for q = D, odd (a V on the boundary, with q = 2M)
    // only for an even D.
    if (rest.zero()) {
      if (D.w[0] % 2 == 0) return reach::tie;
      break;
    }
    q_prev = q, q = q_next, p_prev = p, p = p_next;
    best_q = q, best_p = p, have = true;
    num = den;
    den = rest;
  }
  if (!have) {
    best_q = q;
    best_p = p;
  }
  natural a = product(of(best_q), N), b = product(of(best_p), D);
  natural gap = compare(a, b) >= 0 ? a : b;
  gap.subtract(compare(a, b) >= 0 ? b : a);
  return compare(shifted(gap, 64), product(of(t), D)) < 0 ? reach::near : reach::none;
}

struct reach_count {
  long cases = 0, near = 0, ties = 0;
};

// One exponent, estimate and scale p over the significands up to Mb.
void count_reach(int p, int e, u128 Mb, bool tenth, reach_count *c) {
  natural N, D;
  constexpr unsigned reach_units = near_band + 2;
  alpha_mod_1(p, e, &N, &D);
  ++c->cases;
  reach r = closest_approach(N, D, 2 * Mb, 2 * reach_units);
  if (tenth && r == reach::none) {
    alpha_mod_1(p - 1, e, &N, &D);
    r = closest_approach(N, D, 2 * Mb, (2 * reach_units + 9) / 10);
  }
  if (r == reach::near) ++c->near;
  if (r == reach::tie && p < 0) ++c->ties;
}

// The list counts of one format: d and d + 1 significant digits, and the
// digits after the point of F layout.
void report_reach(const format &f) {
  auto start = std::chrono::steady_clock::now();
  reach_count c;
  for (int e = f.emin; e <= f.emax; ++e) {
    u128 hi = (u128(1) << f.precision) - 1, lo = e == f.emin ? 1 : u128(1) << (f.precision - 1);
    u128 next = lo;
    for (int x = estimate(lo, e); x <= estimate(hi, e); ++x) {
      u128 last = last_with_estimate_at_most(next, hi, e, x);
      if (last + 1 == next) continue;
      for (int s : {f.digits, f.digits + 1}) count_reach(s - 1 - x, e, last, true, &c);
      for (int t = x; t <= x + 1; ++t)
        if (t >= -1 && t <= f.digits - 1) count_reach(f.digits - (t + 1), e, last, false, &c);
      next = last + 1;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  say("%s closest approach (continued fractions), list counts %d, %d and F layout: the exact "
      "comparison out of reach in %ld of %ld cases (exponent, estimate, count); within %d units "
      "of a boundary possible in %ld, an exact tie with p < 0 in %ld (%.1f s)\n",
      f.name, f.digits, f.digits + 1, c.cases - c.near - c.ties, c.cases, near_band + 2, c.near,
      c.ties, seconds);
}

bool prove_binary_to_decimal(const format &f, int threads) {
  auto start = std::chrono::steady_clock::now();
  b2d_result out;
  std::atomic<int> next_e{f.emin};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      double worst = 0;
      int plo = 1 << 30, phi = -(1 << 30);
      long cases = 0;
      for (int e; (e = next_e.fetch_add(1)) <= f.emax;)
        check_exponent(f, e, out, &worst, &plo, &phi, &cases);
      std::lock_guard<std::mutex> g(out.lock);
      out.worst_eps = worst > out.worst_eps ? worst : out.worst_eps;
      out.p_low = plo < out.p_low ? plo : out.p_low;
      out.p_high = phi > out.p_high ? phi : out.p_high;
      out.cases += cases;
    });
  for (auto &t : pool) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const std::string &s : out.failures) say("FAILED %s\n", s.c_str());
  say(
      "%s to decimal: %s for exponents %d..%d, 1-37 significant digits (%ld cases): estimate "
      "floor(log10 m) or one less, 10^%d..10^%d within the table's bound, product at most "
      "%.3g units of 2^-64 from exact (band %d): every significand rounded right or sent to the "
      "exact test; 0-37 digits after the point: exact powers, F layout never refused (%.1f s)\n",
      f.name, out.failures.empty() ? "PROVED" : "NOT PROVED", f.emin, f.emax, out.cases, out.p_low,
      out.p_high, out.worst_eps, near_band, seconds);
  return out.failures.empty();
}

// ---- Binary to decimal: the exact scaling of two-word significands. ----
//
// convert/binary_to_decimal.cpp scales a significand M of 65 to 128 bits
// (its bit length b) by 10^p for 0 <= p <= exact_p_max (pow5_top_max) without the table:
// M' = M x 2^(128 - b) and F = pow5_top(p) = 5^p x 2^k, each with its top
// bit at bit 127, T = M' x F on four words, V = m x 10^p = T / 2^t.  The
// integer part, the 64 bits after the point and the bits below them are read
// from T's words for 128 <= t < 256.  The program checks, with the library's
// own accessor: F = 5^p x 2^k exactly with its top bit at 127 for every p;
// and for every binary128 exponent, every bit length of two words its
// significands have, and every count that takes the path (1-37 significant
// digits at p = count - 1 - x with the path's estimate x = floor(l log10 2)
// of l = floor(log2 m), checked against powers of ten, and the digits after
// the point of list editing's F layout): that t is V's exact shift
// (e + p = 128 - b + k - t),
// that 128 <= t < 256, so that the path is taken and V's integer part lies in
// T's top two words, and, for significant digits, that the largest V of the
// range lies below 2^127, so that the integer part rounded up or its tenth
// stay within 128 bits.  The 36-digit writer's split by 10^18 is checked
// too: R = floor(2^(s + 64 + x) / 10^18) for its shift s and extra bits x,
// (10^36 - 1) / 2^s below 2^64, and the quotient's shortfall below 1.

struct exact_result {
  std::mutex lock;
  std::vector<std::string> failures;
  long cases = 0;
  int e_low = 1 << 30, e_high = -(1 << 30), t_low = 1 << 30, t_high = -(1 << 30);
  void fail(const std::string &s) {
    std::lock_guard<std::mutex> g(lock);
    if (failures.size() < 20) failures.push_back(s);
  }
};

// pow5_top(p) as a number, and 5^p x 2^k for the k that puts 5^p's top bit at 127.
natural exact_power(int p) {
  const uint128 f = pow5_top(p);
  return natural(u128(high64(f)) << 64 | (u128(low64(f)) + (p == fault.exact_power_p ? 1 : 0)));
}
int exact_power_lift(int p) { return 128 - fives.at(size_t(p)).bits(); }

// One exponent, estimate, bit length and power: the shift and its window; and
// for significant digits, V below 2^127 for the largest significand M.
void check_exact_case(const format &f, int e, int x, int bits, int p, u128 M, bool significant,
                      exact_result &out, long *cases, int *tlo, int *thi) {
  ++*cases;
  const int t = exact_shift_base - (e + bits - 1) - floor_log2_pow10(p) + fault.exact_shift_raise;
  const std::string at = where(f, e, x, 0) + " bits=" + std::to_string(bits) + " p=" +
                         std::to_string(p) + (significant ? "" : " (F layout)");
  if (e + p != (128 - bits) + exact_power_lift(p) - t) out.fail(at + ": the shift is not V's");
  if (t < 128 || t >= 256) out.fail(at + ": the shift " + std::to_string(t) + " leaves the words");
  *tlo = t < *tlo ? t : *tlo;
  *thi = t > *thi ? t : *thi;
  if (significant) {  // M x 5^p x 2^(e + p) < 2^127
    const int s = e + p;
    if (compare(shifted(product(of(M), fives.at(size_t(p))), s), shifted(of(u128(1) << 127), -s)) >= 0)
      out.fail(at + ": V reaches 2^127");
  }
}

void check_exact_exponent(const format &f, int e, exact_result &out, long *cases, int *tlo,
                          int *thi, bool *taken) {
  // the bit lengths of two words that the format's significands at e have
  const int bits_low = e == f.emin ? 65 : f.precision;
  for (int bits = bits_low; bits <= f.precision; ++bits) {
    const int l = e + bits - 1;  // floor(log2 m)
    const int x = int((int64_t(l) * exact_estimate_q18) >> 18) + (l == fault.exact_estimate_l);
    if (x < -pow5_top_max - 1 || x > 37) continue;  // no count takes the path
    // floor(log10 2^l) = x: then 10^x <= m < 2^(l + 1) < 10^(x + 2)
    if (compare_with_power(1, l, x) < 0 || compare_with_power(1, l, x + 1) >= 0)
      out.fail(where(f, e, x, 0) + " bits=" + std::to_string(bits) +
               ": the exact path's estimate is not floor(l log10 2)");
    const u128 top = (u128(1) << bits) - 1;  // the largest significand of this length
    for (int s = 1; s <= 37; ++s) {
      const int p = s - 1 - x;
      if (p < 0 || p > pow5_top_max) continue;
      check_exact_case(f, e, x, bits, p, top, true, out, cases, tlo, thi);
      *taken = true;
    }
    for (int k = x + 1; k <= x + 2; ++k) {  // F layout: 10^(k-1) <= m < 10^k
      if (k < 0 || k > f.digits) continue;
      const int q = f.digits - k;
      if (q <= pow5_top_max) check_exact_case(f, e, x, bits, q, top, false, out, cases, tlo, thi);
    }
  }
}

bool prove_exact_wide(const format &f, int threads) {
  exact_result out;
  // Every power against 5^p.
  for (int p = 0; p <= pow5_top_max; ++p) {
    const natural F = exact_power(p);
    natural want = fives.at(size_t(p));
    want.shift_left(exact_power_lift(p));
    if (F.bits() != 128 || compare(F, want) != 0)
      out.fail("pow5_top(" + std::to_string(p) + ") is not 5^p with its top bit at 127");
  }
  std::atomic<int> next_e{f.emin};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      long cases = 0;
      int tlo = 1 << 30, thi = -(1 << 30), elo = 1 << 30, ehi = -(1 << 30);
      for (int e; (e = next_e.fetch_add(1)) <= f.emax;) {
        bool taken = false;
        check_exact_exponent(f, e, out, &cases, &tlo, &thi, &taken);
        if (taken) {
          elo = e < elo ? e : elo;
          ehi = e > ehi ? e : ehi;
        }
      }
      std::lock_guard<std::mutex> g(out.lock);
      out.cases += cases;
      out.t_low = tlo < out.t_low ? tlo : out.t_low;
      out.t_high = thi > out.t_high ? thi : out.t_high;
      out.e_low = elo < out.e_low ? elo : out.e_low;
      out.e_high = ehi > out.e_high ? ehi : out.e_high;
    });
  for (auto &t : pool) t.join();

  // The split of v < 10^36: u = floor(v / 2^s) < 2^64, and v / 10^18 - u x R
  // / 2^(64 + x) = r / 10^18 + u x (2^(s + 64 + x) / 10^18 - R) / 2^(64 + x)
  // with r < 2^s, below 1 when (2^s - 1) x 2^(64 + x) + u_max x (2^(s + 64
  // + x) - R x 10^18) < 10^18 x 2^(64 + x).
  const int sh = split_shift - fault.split_shift_cut, xb = split_extra_bits;
  natural R = of(u128(split_reciprocal)), scaled_one = of(1);
  scaled_one.shift_left(sh + 64 + xb);
  natural R_ten = product(R, ten(18)), R1_ten = product(of(u128(split_reciprocal) + 1), ten(18));
  if (compare(R_ten, scaled_one) > 0 || compare(R1_ten, scaled_one) <= 0)
    out.fail("the split's reciprocal is not floor(2^(s + 64 + x) / 10^18)");
  natural v_max = ten(36);  // 10^36 - 1 >> s below 2^64: 10^36 <= 2^(64 + s)
  if (compare(v_max, shifted(of(1), 64 + sh)) > 0) out.fail("the split's u does not fit a word");
  natural lhs = of((u128(1) << sh) - 1), gap = scaled_one;
  lhs.shift_left(64 + xb);
  gap.subtract(R_ten);
  lhs.add(product(of(~u128(0) >> 64), gap));
  if (compare(lhs, shifted(ten(18), 64 + xb)) >= 0) out.fail("the split's quotient may fall short by 2");

  for (const std::string &s : out.failures) say("FAILED %s\n", s.c_str());
  say("%s exact scaling: %s for 5^0..5^%d (pow5_top) and exponents %d..%d (%ld cases): V = T / "
      "2^t exactly, t in [%d, %d] within the window, V below 2^127; 36-digit split by 10^18 in "
      "one product and one correction\n",
      f.name, out.failures.empty() ? "PROVED" : "NOT PROVED", pow5_top_max, out.e_low, out.e_high,
      out.cases, out.t_low, out.t_high);
  return out.failures.empty();
}

// ---- Binary to decimal: 36 significant digits in scientific layout. ----
//
// binary_to_decimal_36() (printf's "%.35e" of the wide kinds) lifts a
// significand of one word (x87, small binary128 subnormals) to the upper
// word (the general conversion, where the path does not reach, takes it
// as given), takes x = floor(l log10 2) of l = floor(log2 m), p = 35 - x and the
// exact path's shift t, and scales exactly wherever 0 <= p <= exact_p_max,
// reading V from T's words shifted by b = t - 128 within one word; it then takes 36 digits from V = m x 10^p as round(V) when
// V < 10^36 and as round(V / 10) otherwise, and writes them with no count
// check.  For every exponent of the two formats and every bit length their
// significands have there, the program checks, where the path is taken,
// that 129 <= t <= 191, that t is V's exact shift for the words as lifted
// (e + p = s + k - t for T = M x 2^s x 5^p x 2^k, the real exponent e), and
// that 10^35 <= V < 10^37 for the least and the largest significand of that
// length, so that both roundings give 36 digits (or 10^36, which the carry
// takes) and stay far within 128 bits.  The results go into an exact_result,
// its exponent range holding the binary exponents l the path takes.

// One exponent e and significand length b_m of format f, as the code sees it.
void check_digits36_case(const format &f, int e, int b_m, exact_result &out, long *cases,
                         int *llo, int *lhi, int *tlo, int *thi) {
  const bool lifted = b_m <= 64;
  const int bits = lifted ? b_m + 64 : b_m;  // the words' bit length after the lift
  const int e_code = lifted ? e - digits36_lift + fault.digits36_lift_cut : e;
  const int l = e_code + bits - 1;
  const int x = int((int64_t(l) * exact_estimate_q18) >> 18) + (l == fault.digits36_estimate_l);
  const int p = digits36_scale + fault.digits36_p_raise - x;
  if (p < 0 || p > pow5_top_max) return;
  const int t = exact_shift_base - l - floor_log2_pow10(p) + fault.digits36_shift_raise;
  ++*cases;
  *llo = l < *llo ? l : *llo;
  *lhi = l > *lhi ? l : *lhi;
  *tlo = t < *tlo ? t : *tlo;
  *thi = t > *thi ? t : *thi;
  const std::string at = std::string(f.name) + " e=" + std::to_string(e) + " bits=" +
                         std::to_string(b_m) + " p=" + std::to_string(p);
  // the integer part in the top two words, the fraction's first bit in the third
  if (t < 128 + digits36_b_min || t > 128 + digits36_b_max)
    out.fail(at + ": the shift " + std::to_string(t) + " leaves the third word");
  // T = M x 2^(64 + 128 - bits) (lifted) or M x 2^(128 - bits), times 5^p x 2^k
  const int words_shift = (lifted ? digits36_lift : 0) + 128 - bits;
  if (e + p != words_shift + exact_power_lift(p) - t) out.fail(at + ": the shift is not V's");
  // V = M x 10^p x 2^e against 10^35 and 10^37
  auto v_compared = [&](u128 M, int k) {
    return compare(shifted(product(of(M), ten(p)), e), shifted(ten(k), -e));
  };
  const u128 least = u128(1) << (b_m - 1), largest = (u128(1) << b_m) - 1;
  if (v_compared(least, 35) < 0) out.fail(at + ": V falls below 10^35 (35 digits)");
  if (v_compared(largest, 37) >= 0) out.fail(at + ": V reaches 10^37 (38 digits)");
}

bool prove_digits36(const format &f, int threads) {
  exact_result out;
  std::atomic<int> next_e{f.emin};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      long cases = 0;
      int llo = 1 << 30, lhi = -(1 << 30), tlo = 1 << 30, thi = -(1 << 30);
      for (int e; (e = next_e.fetch_add(1)) <= f.emax;)
        for (int b = e == f.emin ? 1 : f.precision; b <= f.precision; ++b)
          check_digits36_case(f, e, b, out, &cases, &llo, &lhi, &tlo, &thi);
      std::lock_guard<std::mutex> g(out.lock);
      out.cases += cases;
      out.t_low = tlo < out.t_low ? tlo : out.t_low;
      out.t_high = thi > out.t_high ? thi : out.t_high;
      out.e_low = llo < out.e_low ? llo : out.e_low;
      out.e_high = lhi > out.e_high ? lhi : out.e_high;
    });
  for (auto &t : pool) t.join();
  for (const std::string &s : out.failures) say("FAILED %s\n", s.c_str());
  say("%s 36 digits in scientific layout: %s for every exponent and length (%ld cases "
      "scaled exactly, binary exponents %d..%d): V = T / 2^t, t in [%d, %d], 10^35 <= V < "
      "10^37\n",
      f.name, out.failures.empty() ? "PROVED" : "NOT PROVED", out.cases, out.e_low, out.e_high,
      out.t_low, out.t_high);
  return out.failures.empty();
}

// ---- Shortest digits of the wide formats. ----
//
// convert/shortest_decimal.cpp's wide path (x87 extended, binary128, the
// neighbours at equal distances) takes k = -floor(q log10 2) for the unit
// 2^q of the significand M (below 2^precision) and relies on: the scaled
// unit U = 2^q x 10^k lies in [1, 10), so that the interval of values that
// read back (U wide) holds an integer and at most one multiple of 10; 10^k
// lies in the table; the scaled bounds (2M -+ 1) x 2^(q - 1) x 10^k stay
// below 2^127 and the product's error stays below pow10_error_units units of
// 2^-64 for the largest of them (so below near_units with the cut); and the
// fraction's first bit, `first`, lies in [shortest_first_min, 128], so that
// the scaled values are the product's top words shifted left by 0 to 4.
// All checked here, for every unit exponent of the two formats, by exact
// arithmetic.

int shortest_scale(int q) {
  return -int((int64_t(q) * shortest_log10_2_q32) >> 32) + (q == fault.shortest_q ? 1 : 0);
}

bool prove_shortest_wide(const format &f, int threads) {
  auto start = std::chrono::steady_clock::now();
  b2d_result out;
  std::atomic<int> next_q{f.emin};
  const u128 largest = (u128(1) << f.precision) - 1;
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      double worst = 0;
      for (int q; (q = next_q.fetch_add(1)) <= f.emax;) {
        const int k = shortest_scale(q);
        char at[96];
        std::snprintf(at, sizeof at, "%s q=%d k=%d", f.name, q, k);
        if (k < pow10_min || k > pow10_max) {
          out.fail(std::string(at) + ": power outside the table");
          continue;
        }
        // 1 <= 2^q x 10^k < 10: 2^q >= 10^-k and 2^q < 10^(1 - k).
        if (compare_with_power(1, q, -k) < 0 || compare_with_power(1, q, 1 - k) >= 0)
          out.fail(std::string(at) + ": scaled unit outside [1, 10)");
        // The upper bound of the largest significand, (2M + 1) x 2^(q - 1)
        // x 10^k, below 2^127: compared as (2M + 1) x 10^k x 2^(q - 1) - 2^127.
        const u128 x = 2 * largest + 1;
        const int e = q - 1;
        natural left = shifted(product(of(x), ten(k > 0 ? k : 0)), e);
        natural right = shifted(product(shifted(of(1), 127), ten(k < 0 ? -k : 0)), -e);
        if (compare(left, right) >= 0) out.fail(std::string(at) + ": scaled bound not below 2^127");
        const int first = 191 - q - floor_log2_pow10(k) - 64;
        if (first < shortest_first_min + fault.first_min_raise || first > 128)
          out.fail(std::string(at) + ": fraction's first bit outside the top words");
        const power_error &pe = error_of(k);
        if (pe.high64 > 0) out.fail(std::string(at) + ": power above its value");
        if (pe.low64 < 0) {
          const int shift = e + floor_log2_pow10(k) - 191;
          natural bottom = product(of(x), of(u128(-pe.low64)));
          if (compare_scaled(bottom, shift, u128(pow10_error_units)) >= 0)
            out.fail(std::string(at) + ": product error not below the bound");
          double eps = std::ldexp(double(x) * double(-pe.low64), shift);
          if (eps > worst) worst = eps;
        }
      }
      std::lock_guard<std::mutex> g(out.lock);
      out.worst_eps = worst > out.worst_eps ? worst : out.worst_eps;
    });
  for (auto &t : pool) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const std::string &s : out.failures) say("FAILED %s\n", s.c_str());
  say("%s shortest: %s for units 2^%d..2^%d: 10^k with 1 <= 2^q 10^k < 10 within the table, "
      "scaled bounds below 2^127 from the top words, product at most %.3g units of 2^-64 below exact (bound %d) "
      "(%.1f s)\n",
      f.name, out.failures.empty() ? "PROVED" : "NOT PROVED", f.emin, f.emax, out.worst_eps,
      pow10_error_units, seconds);
  return out.failures.empty();
}

// The exact scaling of the same path, for every unit exponent it takes
// (fives holds 5^k): k stays within [0, 2 x (pow10_step - 1)], so that both
// halves of k index pow5_64 and their product, formed in 128 bits as the
// code forms it, is 5^k; the shift s = q + k + exact_point lies in
// [1, 127] and D = 5^k x 2^s stays below 2^128, so that D is even (D / 2
// exact) and the shift loses no bit; for the largest significand the upper
// bound M x D + D / 2 stays below 2^(exact_point + 127): the integer part of
// the scaled value is the two words above the point, below 2^127 (and the
// distances to the multiples of 10 around it, below 10 x 2^exact_point,
// fit two words with any exact_point up to 124).
// (The scaled unit 2^q x 10^k in [1, 10), which the choice relies on, is
// proved above for every q.)
bool prove_shortest_wide_exact(const format &f) {
  std::vector<std::string> failures;
  const u128 largest = (u128(1) << f.precision) - 1;
  const int low = exact_q_min - fault.exact_q_widen, high = exact_q_max + fault.exact_q_widen;
  for (int q = low; q <= high; ++q) {
    const int k = shortest_scale(q);
    char at[96];
    std::snprintf(at, sizeof at, "%s q=%d k=%d", f.name, q, k);
    if (k < 0 || k > 2 * (pow10_step - 1)) {
      failures.push_back(std::string(at) + ": 5^k not the product of two entries of pow5_64");
      continue;
    }
    const u128 five_k = u128(pow5_64.v[k >> 1]) * pow5_64.v[k - (k >> 1)];
    if (compare(product(of(pow5_64.v[k >> 1]), of(pow5_64.v[k - (k >> 1)])), fives.at(size_t(k))) != 0 ||
        compare(of(five_k), fives.at(size_t(k))) != 0) {
      failures.push_back(std::string(at) + ": the 128-bit product of the entries is not 5^k");
      continue;
    }
    static_assert(exact_point <= 124, "10 x 2^exact_point must stay below 2^128");
    const int shift = q + k + exact_point;
    if (shift < 1 || shift > 127 || fives.at(size_t(k)).bits() + shift > 128) {
      failures.push_back(std::string(at) + ": D = 5^k x 2^s not an even number below 2^128");
      continue;
    }
    const natural D = shifted(of(five_k), shift);
    natural top = product(of(largest), D);
    top.add(shifted(of(five_k), shift - 1));
    if (top.bits() > exact_point + 127)
      failures.push_back(std::string(at) + ": the scaled upper bound not below 2^127");
  }
  for (const std::string &m : failures) say("FAILED %s\n", m.c_str());
  say("%s shortest, exact scaling: %s for units 2^%d..2^%d: 5^k from two entries, D = 5^k 2^s "
      "even and below 2^128, scaled values below 2^127 above the point at bit %d\n",
      f.name, failures.empty() ? "PROVED" : "NOT PROVED", low, high, exact_point);
  return failures.empty();
}

// binary128's fixed-scale binades near 1 (io/real_chars.cpp): for each
// biased exponent there, the unit exponent q lies in the exact scaling's
// range and its scale is 10^near_one_scale; every scaled value Y of the
// binade, from 2^112 x D to (2^113 - 1) x D, lies at or above 10^34 x 2^124
// (so the multiple of 10 at or below its integer part, 10^34 being one,
// does too), and the largest plus 10 units stays below 10^35 x 2^124 (so
// does the multiple of 10 above it, and Y rounded): the chosen integer has
// 35 digits and, at the scale 10^34, its point after the first.
bool prove_near_one(const format &f) {
  std::vector<std::string> failures;
  const int bias = 16383, fraction_bits = f.precision - 1;
  const int high = near_one_biased_max + fault.near_one_raise;
  const natural low_end = shifted(tens.at(34), exact_point), high_end = shifted(tens.at(35), exact_point);
  for (int biased = near_one_biased_min; biased <= high; ++biased) {
    const int q = biased - bias - fraction_bits, k = shortest_scale(q);
    char at[64];
    std::snprintf(at, sizeof at, "%s q=%d k=%d", f.name, q, k);
    if (q < exact_q_min || q > exact_q_max || k != near_one_scale) {
      failures.push_back(std::string(at) + ": not an exact-range unit at the fixed scale");
      continue;
    }
    const natural D = shifted(fives.at(size_t(k)), q + k + exact_point);
    const natural least = product(of(u128(1) << fraction_bits), D);
    natural top = product(of((u128(1) << f.precision) - 1), D);
    top.add(shifted(of(10), exact_point));
    if (compare(least, low_end) < 0 || compare(top, high_end) >= 0)
      failures.push_back(std::string(at) + ": the scaled values not of 35 digits");
  }
  for (const std::string &m : failures) say("FAILED %s\n", m.c_str());
  say("%s shortest near 1: %s for biased exponents %d..%d: the scale 10^%d, the exact range, "
      "35 digits\n", f.name, failures.empty() ? "PROVED" : "NOT PROVED", near_one_biased_min, high,
      near_one_scale);
  return failures.empty();
}

// ---- Decimal to binary. ----

struct d2b_bounds {
  bool ok = true;
  std::string why;
  double worst_128 = 0, worst_192 = 0;  // largest bound in units of X (report only)
};

// Both steps' bounds for every power of the table.
d2b_bounds prove_d2b_powers() {
  d2b_bounds r;
  const i128 unit = i128(1) << 64;
  for (int q = pow10_min; q <= pow10_max; ++q) {
    const power_error &pe = error_of(q);
    table_power t = power_of_ten(q);
    char at[32];
    std::snprintf(at, sizeof at, "10^%d", q);
    // 192 bits: P itself, e192 = 10^q / 2^pb - P = -delta, at least 0.
    i128 e192_low = -pe.high64, e192_high = -pe.low64;
    if (e192_low < 0) {
      r.ok = false;
      r.why = std::string(at) + ": 192-bit power not a lower bound";
      return r;
    }
    // 128 bits: P's top 128 bits, e128 = (P's low word + e192) / 2^64 (so
    // e128 x 2^64 is the low word plus e192, rounded outwards), at least 0
    // and below 2.
    i128 e128_low = i128(t.P.w[0]) + e192_low / unit - i128(fault.top_two_words_high) * unit;
    i128 e128_high = i128(t.P.w[0]) + (e192_high + unit - 1) / unit -
                     i128(fault.top_two_words_high) * unit;
    if (e128_low < 0 || e128_high >= 2 * unit) {
      r.ok = false;
      r.why = std::string(at) + ": 128-bit power not a lower bound within 2";
      return r;
    }
    // Truncated digits: W x (P + e) >> sh is below (P >> sh) + 2 for
    // e <= 2^sh, sh >= min_truncated_shift.
    static_assert(56 <= min_truncated_shift);
    if (e128_high > (unit << 56) || e192_high > (unit << 56)) {
      r.ok = false;
      r.why = std::string(at) + ": error too large for the truncated digits' bound";
      return r;
    }
    // True product below X + 1 + W x e / 2^k with W < 2^128, k >= 127.
    if (unit + 2 * e128_high > (allowance_128 - fault.allowance_128_cut) * unit ||
        unit + 2 * e192_high > (allowance_192 - fault.allowance_cut) * unit) {
      r.ok = false;
      r.why = std::string(at) + ": error above the allowance";
      return r;
    }
    double b128 = 1 + 2 * std::ldexp(double(e128_high), -64);
    double b192 = 1 + 2 * std::ldexp(double(e192_high), -64);
    r.worst_128 = b128 > r.worst_128 ? b128 : r.worst_128;
    r.worst_192 = b192 > r.worst_192 ? b192 : r.worst_192;
  }
  return r;
}

// The one-product step for binary32 and binary64: W = w << s < 2^64 times
// P64, the top word of the same 192-bit power, 10^q = (P64 + e) x 2^(b + 128)
// with e = (P's low 128 bits + its own error e192) / 2^128.  The product
// W x P64 = Z is exact; the true W x (P64 + e) lies in [Z, Z + W x e), and
// in units of X (Z, or Z shifted one bit up) in [X, X + 2 x 2^64 x e).  So
// it needs e >= 0 and 2 x 2^64 x e <= 2^allowance_64_bits for every q.
struct one_product_bound {
  bool ok = true;
  std::string why;
  double worst = 0;  // the largest 2 x 2^64 x e, in units of 2^64 (report only)
};

one_product_bound prove_one_product() {
  one_product_bound r;
  static_assert(one_product_max_p + allowance_64_bits < 128);
  // 10^19 < 2^64: every w of at most 19 digits fills one word.
  if (!(ten(one_product_digits).bits() <= 64)) {
    r.ok = false;
    r.why = "10^19 does not fit 64 bits";
    return r;
  }
  const u128 word = u128(1) << 64;
  for (int q = pow10_min; q <= pow10_max; ++q) {
    const power_error &pe = error_of(q);
    const table_power t = power_of_ten(q);
    const uint64_t w0 = t.P.w.size() > 0 ? t.P.w[0] : 0, w1 = t.P.w.size() > 1 ? t.P.w[1] : 0;
    char at[32];
    std::snprintf(at, sizeof at, "10^%d", q);
    // e x 2^64 = w1 + (w0 x 2^64 + e192 x 2^64) / 2^128, e192 x 2^64 within
    // [-high64, -low64] (measure_power), the quotient rounded outwards.
    auto part = [&](i128 e192_x64, bool up) {
      const u128 hi = u128(w0) + u128(e192_x64 >> 64), lo = u128(uint64_t(e192_x64));
      const i128 whole = i128(hi >> 64);
      const bool rest = (hi & (word - 1)) != 0 || lo != 0;
      return i128(w1) + whole + (up && rest ? 1 : 0) - i128(fault.top_word_high) * i128(word);
    };
    const i128 e192_low = -pe.high64, e192_high = -pe.low64;
    if (e192_low < 0) {
      r.ok = false;
      r.why = std::string(at) + ": 192-bit power not a lower bound";
      return r;
    }
    const i128 e_low = part(e192_low, false), e_high = part(e192_high, true);
    if (e_low < 0) {
      r.ok = false;
      r.why = std::string(at) + ": top word of the power not a lower bound";
      return r;
    }
    if (2 * e_high > i128(1) << (allowance_64_bits - fault.allowance_64_cut)) {
      r.ok = false;
      r.why = std::string(at) + ": one-product error above the allowance";
      return r;
    }
    const double b = std::ldexp(double(2 * e_high), -64);
    r.worst = b > r.worst ? b : r.worst;
  }
  return r;
}

bool report_one_product(const format &f, const one_product_bound &b) {
  say("decimal to %s, one product: %s for 10^%d..10^%d: up to %d digits times the power's top "
      "word within X + 2^64 x %.6f (allowance 2^%d, %d bits below the %d-bit significand): "
      "every text rounded right or sent to the steps above\n",
      f.name, b.ok ? "PROVED" : "NOT PROVED", pow10_min, pow10_max, one_product_digits, b.worst,
      allowance_64_bits, 128 - f.precision, f.precision);
  if (!b.ok) say("FAILED %s\n", b.why.c_str());
  return b.ok;
}

bool report_decimal_to_binary(const format &f, const d2b_bounds &b) {
  say("decimal to %s: %s for 10^%d..10^%d: the %d-bit result of the 128-bit step within "
      "X + %.3g (allowance %d), of the 192-bit step within X + %.3g (allowance %d), truncated "
      "digits within the added bound: every text rounded right or sent to the midpoint test\n",
      f.name, b.ok ? "PROVED" : "NOT PROVED", pow10_min, pow10_max, f.precision, b.worst_128,
      allowance_128, b.worst_192, allowance_192);
  if (!b.ok) say("FAILED %s\n", b.why.c_str());
  return b.ok;
}

// ---- binary128 from scientific notation with 33 to 38 digits. ----
//
// round_long_128: W = N << s (N below 10^38 < 2^127, at least 10^32 >= 2^64
// so that its upper word is nonzero) times P128, the power's top 128 bits
// from pow10_top128, 10^q = (P128 + e) x 2^(b + 64) with
// e = (P - P128 x 2^64 + e192) / 2^64 in units of P128's last bit, P the
// recovered 192-bit power and e192 its measured error (for q outside the
// near table P128 is P's top two words, so that P - P128 x 2^64 is P's low
// word; inside it the table's own entry, which must also keep e <= 1).  Z
// leaves out the low words' product and the lower words of the cross
// products but for their carry, less than 2 units
// of Z; W x e / 2^128 < e.  So the true product lies in [Z, Z + 2 + e), in
// units of X (Z, or Z shifted one bit up) in [X, X + 2 (2 + e)), which needs
// e >= 0 and 2 (2 + e) <= long_allowance for every q the path takes.  Its
// exponents: 2^(emin + 1) <= 10^long_e_low and 10^(long_e_high + 1) <=
// 2^emax, so that the value, and X within the allowance of it, is normal,
// and rounds to at most 2^emax, below infinity.
struct long_bound {
  bool ok = true;
  std::string why;
  int q_low = 0, q_high = 0;
  double worst = 0;  // the largest 2 (2 + e) (report only)
};

long_bound prove_long_scientific(const format &f) {
  long_bound r;
  const int e_low = long_e_low, e_high = long_e_high + fault.long_e_high_raise;
  const int normal_emin = f.emin + f.precision - 1, top = f.emax + f.precision - 1;
  if (compare_with_power(1, normal_emin + 1, e_low) > 0 ||
      compare_with_power(1, top, e_high + 1) < 0) {
    r.ok = false;
    r.why = "the exponents leave 2^(emin + 1) .. 2^emax";
    return r;
  }
  if (!(ten(38).bits() <= 127 && ten(32).bits() > 64)) {
    r.ok = false;
    r.why = "33 to 38 digits do not fill two words with the upper one nonzero";
    return r;
  }
  r.q_low = e_low - 32 - long_k_max;
  r.q_high = e_high - 32;
  if (r.q_low < pow10_min || r.q_high > pow10_max) {
    r.ok = false;
    r.why = "10^q outside the table";
    return r;
  }
  const i128 unit = i128(1) << 64;
  const int allowance = long_allowance - fault.long_allowance_cut;
  for (int q = r.q_low; q <= r.q_high; ++q) {
    const power_error &pe = error_of(q);
    const table_power t = power_of_ten(q);
    char at[32];
    std::snprintf(at, sizeof at, "10^%d", q);
    const pow10_top top = pow10_top128(q);
    const u128 p128 = (u128(top.w[1]) << 64 | top.w[0]) +
                      u128(fault.long_power_high + (q == fault.long_near_high_q ? 1 : 0));
    const u128 p_top = u128(t.P.w[2]) << 64 | t.P.w[1];
    // P - P128 x 2^64, in units of P's last bit.
    const i128 words = i128(p_top - p128);
    if (words < -4 || words > 4) {
      r.ok = false;
      r.why = std::string(at) + ": the top 128 bits far from the recovered power";
      return r;
    }
    const i128 low_words = words * unit + i128(t.P.w[0]);
    const i128 e192_low = -pe.high64, e192_high = -pe.low64;
    const i128 e_lo = low_words + e192_low / unit;
    const i128 e_hi = low_words + (e192_high + unit - 1) / unit;
    const bool near = q >= pow10_near_first && q <= pow10_near_last;
    if (near && e_hi > unit) {
      r.ok = false;
      r.why = std::string(at) + ": the near table's entry more than a unit below the power";
      return r;
    }
    if (e192_low < 0 || e_lo < 0) {
      r.ok = false;
      r.why = std::string(at) + ": the power's top 128 bits not a lower bound";
      return r;
    }
    if (2 * (2 * unit + e_hi) > allowance * unit) {
      r.ok = false;
      r.why = std::string(at) + ": the product's error above the allowance";
      return r;
    }
    const double b = 2 * (2 + std::ldexp(double(e_hi), -64));
    r.worst = b > r.worst ? b : r.worst;
  }
  return r;
}

bool report_long_scientific(const format &f, const long_bound &r) {
  say("decimal to %s, 33 to 38 digits in scientific notation: %s for 10^%d..10^%d: the "
      "truncated 128-bit product within X + %.6f (allowance %d; 10^%d..10^%d from the near "
      "table), first-digit exponents %d..%d normal and finite: every such text rounded right or "
      "sent to the quick reading\n",
      f.name, r.ok ? "PROVED" : "NOT PROVED", r.q_low, r.q_high, r.worst, long_allowance,
      pow10_near_first, pow10_near_last, long_e_low, long_e_high);
  if (!r.ok) say("FAILED %s\n", r.why.c_str());
  return r.ok;
}

// ---- binary128: "D.", 35 digits and a short exponent, read at once. ----
//
// read_32_digits joins 32 digit lanes (0 to 9) into two values of 16
// digits: a lane of two bytes times pair_weight, cut to 16 bits and shifted
// down by 8, is ten times its first digit plus its second; pmaddwd joins
// pairs and then fours with quad_weight and octet_weight as signed 16-bit
// factors into 32-bit sums, packssdw between them must not saturate; two
// 8-digit values are joined by half_weight in 64 bits.  Proved for every
// lane value.  read_short_ending takes four bytes less short_ending_pattern
// (the fourth in lower case) and accepts them when no lane reaches 0x80
// itself or with short_ending_limits added: proved exact lane by lane for
// every byte (the lowest lane that is no digit, or no 'e' in the fourth,
// takes no carry, as every lane below it is one and carries nothing), with
// the three digits' value for every three digits.  Its exponent has at most
// two digits, so that q = e - 35 lies in the long step's range, and the
// near table's exponents beside its powers are floor(q log2 10) for every q.
struct short_ending_result {
  bool ok = true;
  std::string why;
};

short_ending_result prove_short_ending() {
  short_ending_result r;
  auto fail = [&r](const std::string &why) {
    if (r.ok) r.ok = false, r.why = why;
  };
  const uint32_t weight = pair_weight + uint32_t(fault.pair_weight_raise);
  for (uint32_t a = 0; a <= 9; ++a)
    for (uint32_t b = 0; b <= 9; ++b)
      if ((((a + 256 * b) * weight) & 0xFFFF) >> 8 != 10 * a + b)
        fail("a pair of digits joined wrong by the pair weight");
  // The largest lanes of each later step, as signed values of their width.
  if (int64_t(99) * quad_weight + 99 != 9999 || 9999 > INT16_MAX)
    fail("four digits not joined by the quad weight within 16 signed bits");
  if (int64_t(9999) * octet_weight + 9999 != 99999999 || octet_weight > INT16_MAX ||
      99999999 > INT32_MAX)
    fail("eight digits not joined by the octet weight within 32 signed bits");
  if (u128(99999999) * half_weight + 99999999 != u128(9999999999999999ull))
    fail("sixteen digits not joined by the half weight");
  const uint32_t limits = short_ending_limits ^ fault.short_limits_xor;
  for (int lane = 0; lane < 4; ++lane)
    for (uint32_t byte = 0; byte < 256; ++byte) {
      const uint32_t z = ((byte | (lane == 3 ? 0x20 : 0)) ^ (short_ending_pattern >> (8 * lane))) & 0xFF;
      const uint32_t sum = z + ((limits >> (8 * lane)) & 0xFF);
      const bool good = lane < 3 ? byte >= '0' && byte <= '9' : byte == 'e' || byte == 'E';
      const bool accepted = ((z | sum) & 0x80) == 0;
      if (accepted != good || (good && (sum > 0xFF || z != (lane < 3 ? byte - '0' : 0))))
        fail("lane " + std::to_string(lane) + " of the short ending misjudges byte " +
             std::to_string(byte));
    }
  for (uint32_t d = 0; d < 1000; ++d) {
    const uint32_t z = d / 100 | (d / 10 % 10) << 8 | (d % 10) << 16;
    if ((((z * pair_weight) >> 8) & 0xFF) * 10 + (z >> 16) != d)
      fail("the short ending's three digits valued wrong");
  }
  // Every exponent it takes: one or two digits.
  const int q_low = -99 - 35, q_high = 99 - 35;
  if (q_low < long_e_low - 32 - long_k_max || q_high > long_e_high - 32)
    fail("the short ending's powers outside the long step's proof");
  for (int q = pow10_min; q <= pow10_max; ++q) {
    // floor(q log2 10): 10^|q| has bits(10^|q|) bits and is no power of two
    // for q != 0.
    const int bits = ten(q < 0 ? -q : q).bits();
    const int exact = q >= 0 ? bits - 1 : -bits;
    const int got = pow10_top128(q).exponent + (q == fault.near_exponent_q ? 1 : 0);
    if (got != exact) fail("10^" + std::to_string(q) + ": its exponent beside the power wrong");
  }
  return r;
}

bool report_short_ending(const short_ending_result &r) {
  say("decimal to binary128, \"D.\", 35 digits and a short exponent at once: %s: the digit "
      "lanes joined exactly, the four bytes after the 32 digits judged exactly byte by byte, "
      "exponents of two digits inside the long step's powers, every power's exponent "
      "floor(q log2 10)\n",
      r.ok ? "PROVED" : "NOT PROVED");
  if (!r.ok) say("FAILED %s\n", r.why.c_str());
  return r.ok;
}

// ---- Shortest binary32 and binary64 digits in one product. ----
//
// convert/shortest_narrow.cpp scales the bounds x x 2^(q-2) (x up to 4c + 2,
// c < 2^53) by 10^-k, k = narrow_decimal_exponent(q, lower_closer), as
// (x << h) x g / 2^128, h = narrow_shift(q, k), g = narrow_power_of_ten(-k).
// Its argument needs, for every q of both formats and both widths: k the
// exact floor of log10 of the width (2^q, or 3 x 2^(q-2)), so that the
// scaled width lies in [1, 10); h >= 0 with cp = (4 (2^53 - 1) + 2) << h
// and cp x narrow_power_margin below 2^64; and for each p = -k, T < g <= T
// + narrow_power_margin, T = 10^p / 2^r, r = floor_log2_pow10(p) - 127, so
// that cp x g / 2^64 lies above cp x T / 2^64 by less than 1.
struct narrow_proof {
  bool ok = true;
  std::string why;
  int powers = 0, h_low = 64, h_high = -1;
  double worst = 0;  // the largest g - T (report only)
};

// g for 10^p as the conversion takes it against the exact T; false with why.
bool narrow_power_within_margin(int p, narrow_proof &r) {
  const narrow_power g = narrow_power_of_ten(p);
  ++r.powers;
  const u128 G = (u128(g.high) << 64 | g.low) -
                 u128(p == fault.narrow_power_p ? narrow_power_margin : 0);
  char at[48];
  std::snprintf(at, sizeof at, "narrow power 10^%d", p);
  // T = N / D: N = 10^max(p, 0) x 2^max(-r, 0), D = 10^max(-p, 0) x 2^max(r, 0)
  const int e = floor_log2_pow10(p) - 127;
  const natural N = shifted(ten(p > 0 ? p : 0), -e), D = shifted(ten(p < 0 ? -p : 0), e);
  natural above = product(of(G), D);  // G x D - N = (g - T) x D
  if (compare(above, N) <= 0) {
    r.why = std::string(at) + ": not above 10^p / 2^r";
    return false;
  }
  above.subtract(N);
  const int margin = narrow_power_margin - fault.narrow_margin_cut;
  if (compare(above, product(of(u128(margin)), D)) > 0) {
    r.why = std::string(at) + ": above 10^p / 2^r by more than the margin";
    return false;
  }
  natural rest;
  const double over = std::ldexp(double(exact::divide(shifted(above, 64), D, &rest)), -64);
  r.worst = over > r.worst ? over : r.worst;
  return true;
}

narrow_proof prove_shortest_narrow() {
  narrow_proof r;
  std::vector<char> checked(size_t(pow10_max - pow10_min + 1), 0);
  for (int q = narrow_min_q; q <= narrow_max_q; ++q) {
    for (int lower_closer = 0; lower_closer < 2; ++lower_closer) {
      const int k = narrow_decimal_exponent(q, lower_closer != 0) +
                    (lower_closer && q == fault.narrow_k_q ? 1 : 0);
      char at[48];
      std::snprintf(at, sizeof at, "q = %d%s", q, lower_closer ? " (3/4 width)" : "");
      // the width W = M x 2^e: 10^k <= W < 10^(k + 1)
      const u128 M = lower_closer ? 3 : 1;
      const int e = lower_closer ? q - 2 : q;
      if (compare_with_power(M, e, k) < 0 || compare_with_power(M, e, k + 1) >= 0) {
        r.ok = false;
        r.why = std::string(at) + ": k is not floor(log10 of the width)";
        return r;
      }
      const int h = narrow_shift(q, k);
      const u128 numerator = (u128(4) << narrow_significand_bits) - 2;  // 4 (2^53 - 1) + 2
      if (h < 0 || h > 60 ||
          (numerator << h) * u128(narrow_power_margin - fault.narrow_margin_cut) >> 64 != 0) {
        r.ok = false;
        r.why = std::string(at) + ": the shifted numerator times the margin leaves 64 bits";
        return r;
      }
      r.h_low = h < r.h_low ? h : r.h_low;
      r.h_high = h > r.h_high ? h : r.h_high;
      const int p = -k;
      if (p < pow10_min || p > pow10_max) {
        r.ok = false;
        r.why = std::string(at) + ": 10^-k outside the table";
        return r;
      }
      char &done = checked[size_t(p - pow10_min)];
      if (!done && !narrow_power_within_margin(p, r)) {
        r.ok = false;
        return r;
      }
      done = 1;
    }
  }
  return r;
}

bool report_shortest_narrow(const narrow_proof &r) {
  say("shortest binary32 and binary64 in one product: %s for q = %d..%d, both widths: k exact, "
      "h in [%d, %d], g above 10^-k / 2^r by at most %.6f (margin %d) for %d powers, the "
      "shifted numerators times the margin below 2^64\n",
      r.ok ? "PROVED" : "NOT PROVED", narrow_min_q, narrow_max_q, r.h_low, r.h_high, r.worst,
      narrow_power_margin, r.powers);
  if (!r.ok) say("FAILED %s\n", r.why.c_str());
  return r.ok;
}

// Every proof on `threads` threads; true when all hold.
bool prove_all(int threads) {
  auto start = std::chrono::steady_clock::now();
  // Every power against the exact 10^p.
  errors.assign(size_t(pow10_max - pow10_min + 1), power_error{});
  std::atomic<int> next_p{pow10_min};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      for (int p; (p = next_p.fetch_add(1)) <= pow10_max;)
        errors[size_t(p - pow10_min)] = measure_power(p);
    });
  for (auto &t : pool) t.join();
  bool ok = true;
  double worst = 0;
  for (int p = pow10_min; p <= pow10_max; ++p) {
    const power_error &pe = error_of(p);
    if (!pe.ok) {
      say("FAILED 10^%d: %s\n", p, pe.why.c_str());
      ok = false;
    }
    worst =
        std::fmax(worst, std::ldexp(double(pe.high64 > -pe.low64 ? pe.high64 : -pe.low64), -64));
  }
  say("powers of ten: %s for 10^%d..10^%d (pow10_significand): 192-bit P, floor(p log2 10) exact, "
      "10^p / 2^b - P in [0, %d) units of P's last bit (largest %.6f), 10^0..10^%d exact\n",
      ok ? "PROVED" : "NOT PROVED", pow10_min, pow10_max, -stated_low, worst, pow10_exact_max);

  ok &= constants_match_the_code(QUADLIST_SOURCE_DIR);
  for (const format &f : formats) ok &= prove_binary_to_decimal(f, threads);
  for (const format &f : formats)
    if (f.precision > 64) ok &= prove_exact_wide(f, threads);
  for (const format &f : formats)
    if (f.precision >= 64) ok &= prove_digits36(f, threads);
  for (const format &f : formats)
    if (f.precision > 53) {
      ok &= prove_shortest_wide(f, threads);
      ok &= prove_shortest_wide_exact(f);
    }
  ok &= prove_near_one(formats[3]);
  if (!quiet)
    for (const format &f : formats)
      if (f.precision <= 53) report_reach(f);
  d2b_bounds b = prove_d2b_powers();
  for (const format &f : formats) ok &= report_decimal_to_binary(f, b);
  const one_product_bound one = prove_one_product();
  for (const format &f : formats)
    if (f.precision <= one_product_max_p) ok &= report_one_product(f, one);
  ok &= report_shortest_narrow(prove_shortest_narrow());
  ok &= report_long_scientific(formats[3], prove_long_scientific(formats[3]));
  ok &= report_short_ending(prove_short_ending());

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  say("%s in %.1f s on %d threads\n", ok ? "all proved" : "NOT ALL PROVED", seconds, threads);
  return ok;
}

// The proof with one fault put in at a time: each must make it fail.
bool self_test(int threads) {
  // Each trial injects one fault into a fresh fault record.
  struct trial {
    const char *what;
    void (*inject)(injected_fault &);
  };
  const trial all[] = {
      {"10^300 4 units too large", [](injected_fault &f) { f.power_p = 300; }},
      {"the estimate one too high at exponent -1000", [](injected_fault &f) { f.estimate_e = -1000; }},
      {"decimal input's 192-bit allowance 6", [](injected_fault &f) { f.allowance_cut = 1; }},
      {"the one-product step's power one unit high", [](injected_fault &f) { f.top_word_high = 1; }},
      {"the one-product allowance 2^64", [](injected_fault &f) { f.allowance_64_cut = 2; }},
      {"decimal input's 128-bit allowance 2", [](injected_fault &f) { f.allowance_128_cut = 9; }},
      {"the 128-bit step's power one unit high", [](injected_fault &f) { f.top_two_words_high = 1; }},
      {"the narrow shortest power for 10^100 a margin low", [](injected_fault &f) { f.narrow_power_p = 100; }},
      {"the narrow shortest k one too high at q = -500, 3/4 width", [](injected_fault &f) { f.narrow_k_q = -500; }},
      {"the narrow shortest margin one smaller", [](injected_fault &f) { f.narrow_margin_cut = 1; }},
      {"the wide shortest scale one too large at unit 2^-1000", [](injected_fault &f) { f.shortest_q = -1000; }},
      {"the wide shortest path's least first bit 125", [](injected_fault &f) { f.first_min_raise = 1; }},
      {"the wide shortest exact scaling for units 2^-178 and 2^4", [](injected_fault &f) { f.exact_q_widen = 1; }},
      {"the exact scaling's 5^40 one unit high", [](injected_fault &f) { f.exact_power_p = 40; }},
      {"binary128's fixed-scale binades one more, to 2^3", [](injected_fault &f) { f.near_one_raise = 1; }},
      {"the exact scaling's shift one larger", [](injected_fault &f) { f.exact_shift_raise = 1; }},
      {"the 36-digit split's first shift 55", [](injected_fault &f) { f.split_shift_cut = 1; }},
      {"the exact path's estimate one too high at l = -10", [](injected_fault &f) { f.exact_estimate_l = -10; }},
      {"the long scientific allowance 5", [](injected_fault &f) { f.long_allowance_cut = 2; }},
      {"the long scientific top exponent 4931", [](injected_fault &f) { f.long_e_high_raise = 1; }},
      {"the long scientific power one unit high", [](injected_fault &f) { f.long_power_high = 1; }},
      {"the near table's 10^-40 one unit high", [](injected_fault &f) { f.long_near_high_q = -40; }},
      {"the 36-digit layout's estimate one too high at l = 0", [](injected_fault &f) { f.digits36_estimate_l = 0; }},
      {"the 36-digit layout's scale 10^(36 - x)", [](injected_fault &f) { f.digits36_p_raise = 1; }},
      {"the 36-digit layout's lift by 63 bits", [](injected_fault &f) { f.digits36_lift_cut = 1; }},
      {"the 36-digit layout's shift 56 larger", [](injected_fault &f) { f.digits36_shift_raise = 56; }},
      {"the digit runs' pair weight 10 x 256 + 2", [](injected_fault &f) { f.pair_weight_raise = 1; }},
      {"the short ending's fourth limit 0x76", [](injected_fault &f) { f.short_limits_xor = 0x09000000; }},
      {"the near table's exponent of 10^-30 one high", [](injected_fault &f) { f.near_exponent_q = -30; }},
  };
  bool ok = true;
  quiet = true;
  for (const trial &t : all) {
    fault = injected_fault{};
    t.inject(fault);
    bool caught = !prove_all(threads);
    std::printf("self-test: %s: %s\n", t.what, caught ? "caught" : "NOT CAUGHT");
    ok &= caught;
  }
  fault = injected_fault{};
  quiet = false;
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  bool test = argc > 1 && std::strcmp(argv[1], "--self-test") == 0;
  int threads = argc > 1 + test ? std::atoi(argv[1 + test]) : 2;
  if (threads < 1) threads = 1;
  int top = -pow10_min > pow10_max ? -pow10_min : pow10_max;
  tens.resize(size_t(top) + 40);
  tens[0] = natural(1);
  for (size_t k = 1; k < tens.size(); ++k) tens[k] = natural(tens[k - 1]).times(10);
  fives.resize(500);
  fives[0] = natural(1);
  for (size_t k = 1; k < fives.size(); ++k) fives[k] = natural(fives[k - 1]).times(5);
  return (test ? self_test(threads) : prove_all(threads)) ? 0 : 1;
}
