// An exact reference for binary32 values fast enough to run on all 2^32
// patterns: m x 10^p by plain integer arithmetic (a 192-bit product for
// p >= 0, a 128-bit division for p < 0), rounded to nearest, ties to even,
// and the list field of kind 4 laid out from the rules of list editing
// (width 16, 9 significant digits, F layout from the binary32 value nearest
// to 0.1 up to 10^9, else E layout with two exponent digits).  It shares
// nothing with the run-time's conversion or layout code.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace b32ref {

using u128 = unsigned __int128;

// 5^0 .. 5^55 (5^55 < 2^128).
struct powers_of_five {
  u128 v[56];
};
constexpr powers_of_five five = [] {
  powers_of_five t{};
  u128 v = 1;
  for (int i = 0; i < 56; ++i, v *= 5) t.v[i] = v;
  return t;
}();

inline u128 pow5(int n) { return five.v[n]; }

// floor(M x 2^e x 10^p) and the sign of what is left over minus 1/2.  The
// callers keep the integer part below 2^64 and p within -55 .. 55.
struct scaled_t {
  uint64_t integer;
  int half;
};

inline void fail(const char *what) {
  std::fprintf(stderr, "binary32 reference: %s\n", what);
  std::abort();
}

inline scaled_t scale(uint32_t M, int e, int p) {
  int t = e + p;  // the power of two left over from 10^p = 5^p x 2^p
  if (p >= 0) {
    if (p > 55) fail("power of five too large");
    u128 f = pow5(p);
    u128 lo = u128(uint64_t(f)) * M, hi = u128(uint64_t(f >> 64)) * M;
    u128 mid = (lo >> 64) + uint64_t(hi);
    uint64_t w[3] = {uint64_t(lo), uint64_t(mid), uint64_t(hi >> 64) + uint64_t(mid >> 64)};
    if (t >= 0) {
      if (w[1] != 0 || w[2] != 0 || (t > 0 && w[0] >> (64 - t) != 0)) fail("integer too large");
      return {w[0] << t, -1};
    }
    int k = -t;  // A >> k, A = w[2] w[1] w[0]
    if (k >= 192) return {0, -1};
    auto bit = [&](int i) { return (w[i / 64] >> (i % 64)) & 1; };
    // the words of A >> k
    uint64_t r[3] = {0, 0, 0};
    int words = k / 64, bits = k % 64;
    for (int i = 0; i + words < 3; ++i) {
      r[i] = w[i + words] >> bits;
      if (bits != 0 && i + words + 1 < 3) r[i] |= w[i + words + 1] << (64 - bits);
    }
    if (r[1] != 0 || r[2] != 0) fail("integer too large");
    if (!bit(k - 1)) return {r[0], -1};
    // any bit below the half
    int h = k - 1;
    bool below = false;
    for (int i = 0; i < 3 && 64 * i < h; ++i)
      below |= (h >= 64 * (i + 1) ? w[i] : w[i] & ((uint64_t(1) << (h - 64 * i)) - 1)) != 0;
    return {r[0], below ? 1 : 0};
  }
  if (p < -55) fail("power of five too large");
  u128 num = M, den = pow5(-p);
  if (t >= 0) {
    if (t > 100) fail("shift too large");
    num <<= t;
  } else {
    if (den >> (127 + t) != 0) fail("shift too large");
    den <<= -t;
  }
  u128 q = num / den, r = num % den;
  if (q >> 64) fail("integer too large");
  u128 rest = den - r;
  return {uint64_t(q), r < rest ? -1 : r == rest ? 0 : 1};
}

inline uint64_t rounded(uint32_t M, int e, int p) {
  scaled_t s = scale(M, e, p);
  return s.integer + ((s.half > 0 || (s.half == 0 && (s.integer & 1))) ? 1 : 0);
}

// floor(log10 (M x 2^e)) for M > 0: a floating-point guess, then exact
// comparisons with the powers of ten next to it.
inline int decimal_exponent(uint32_t M, int e) {
  int x = int(std::floor(std::log10(double(M)) + e * 0.30102999566398120));
  while (scale(M, e, -x).integer == 0) --x;
  while (scale(M, e, -(x + 1)).integer != 0) ++x;
  return x;
}

inline uint64_t power10(int n) {
  uint64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// n as exactly `width` digits with leading zeros (width 0: none for 0).
inline int put_decimal(char *out, uint64_t n, int width) {
  char t[24];
  int len = 0;
  do {
    t[len++] = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (len == 1 && t[0] == '0' && width == 0) len = 0;
  int total = len > width ? len : width;
  for (int i = 0; i < total; ++i) out[i] = i < total - len ? '0' : t[total - 1 - i];
  return total;
}

struct digits_t {
  uint64_t n;  // exactly s digits
  int exponent;
};

// s significant digits (s <= 19) and the decimal exponent.
inline digits_t significant(uint32_t M, int e, int s) {
  int x = decimal_exponent(M, e);
  uint64_t n = rounded(M, e, s - 1 - x);
  if (n == power10(s)) {
    n /= 10;
    ++x;
  }
  return {n, x};
}

// The magnitude M x 2^e of a finite pattern.
inline void unpack(uint32_t bits, uint32_t *M, int *e) {
  int biased = int(bits >> 23) & 0xFF;
  *M = bits & 0x7FFFFF;
  if (biased != 0) *M |= 1u << 23;
  *e = (biased != 0 ? biased : 1) - 150;
}

// The 16-character list field of a binary32 pattern as a real item, with
// sign_zero set; `plus` writes "+" before values whose sign bit is clear
// (not NaN), `comma` a decimal comma.  Returns the length.
inline int list_field(uint32_t bits, bool plus, bool comma, char *out) {
  constexpr int w = 16, d = 9, fwidth = 16 - 2 - 2;
  bool negative = bits >> 31;
  uint32_t magnitude = bits & 0x7FFFFFFF;
  char text[32];
  int n = 0;
  char sign = negative ? '-' : plus ? '+' : 0;
  char point = comma ? ',' : '.';
  if (magnitude >= 0x7F800000) {  // infinity or NaN
    const char *word = magnitude == 0x7F800000 ? "Infinity" : "NaN";
    if (magnitude == 0x7F800000 && sign) text[n++] = sign;
    for (const char *c = word; *c; ++c) text[n++] = *c;
    std::memset(out, ' ', size_t(w - n));
    std::memcpy(out + w - n, text, size_t(n));
    return w;
  }
  if (sign) text[n++] = sign;
  uint32_t M;
  int e;
  unpack(magnitude, &M, &e);
  // F layout for zero and for 0x3DCCCCCD (nearest to 0.1) <= m < 10^9.
  bool f_layout = magnitude == 0 || (magnitude >= 0x3DCCCCCD && magnitude < 0x4E6E6B28);
  if (f_layout) {
    int k = 0, q = d - 1;  // zero: d - 1 digits after the point
    uint64_t N = 0;
    if (M != 0) {
      int x = decimal_exponent(M, e);
      k = x < 0 ? 0 : x + 1;
      q = d - k;
      N = rounded(M, e, q);
    }
    uint64_t integer = N / power10(q), fraction = N % power10(q);
    char body[32];
    int b = put_decimal(body, integer, 0);
    body[b++] = point;
    b += put_decimal(body + b, fraction, q);
    bool zero_lead = integer == 0 && n + 1 + b <= fwidth;
    if (zero_lead) text[n++] = '0';
    std::memcpy(text + n, body, size_t(b));
    n += b;
    int blanks = fwidth > n ? fwidth - n : 0;
    std::memset(out, ' ', size_t(blanks));
    std::memcpy(out + blanks, text, size_t(n));
    std::memset(out + blanks + n, ' ', 4);
    return blanks + n + 4;
  }
  digits_t g = significant(M, e, d);
  char ds[24];
  put_decimal(ds, g.n, d);
  text[n++] = ds[0];
  text[n++] = point;
  std::memcpy(text + n, ds + 1, d - 1);
  n += d - 1;
  text[n++] = 'E';
  text[n++] = g.exponent < 0 ? '-' : '+';
  n += put_decimal(text + n, uint64_t(g.exponent < 0 ? -g.exponent : g.exponent), 2);
  int blanks = w > n ? w - n : 0;
  std::memset(out, ' ', size_t(blanks));
  std::memcpy(out + blanks, text, size_t(n));
  return blanks + n;
}

}  // namespace b32ref
