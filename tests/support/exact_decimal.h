// An exact, deliberately simple reference for binary-to-decimal conversion:
// the value sig x 2^e as a fraction of big integers, its decimal exponent
// found by comparison, the digits by long division and rounding half to even
// on the remainder.  Slow (tens of microseconds for extreme exponents) and
// shares nothing with the run-time's conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exact {

using u128 = unsigned __int128;

// A natural number in 64-bit words, least significant first, no zero words
// on top.
struct natural {
  std::vector<uint64_t> w;

  natural() = default;
  explicit natural(u128 v) {
    if (v != 0) w.push_back(uint64_t(v));
    if (v >> 64 != 0) w.push_back(uint64_t(v >> 64));
  }
  bool zero() const { return w.empty(); }
  int bits() const { return w.empty() ? 0 : 64 * int(w.size() - 1) + 64 - __builtin_clzll(w.back()); }
  void trim() {
    while (!w.empty() && w.back() == 0) w.pop_back();
  }
  natural &times(uint64_t f) {
    u128 carry = 0;
    for (uint64_t &x : w) {
      u128 t = u128(x) * f + carry;
      x = uint64_t(t);
      carry = t >> 64;
    }
    if (carry != 0) w.push_back(uint64_t(carry));
    trim();
    return *this;
  }
  natural &times_pow10(int n) {
    for (; n >= 19; n -= 19) times(10000000000000000000ull);
    uint64_t f = 1;
    while (n-- > 0) f *= 10;
    return times(f);
  }
  natural &shift_left(int s) {
    if (zero() || s == 0) return *this;
    int words = s / 64, r = s % 64;
    std::vector<uint64_t> out(w.size() + size_t(words) + 1, 0);
    for (size_t i = 0; i < w.size(); ++i) {
      out[i + size_t(words)] |= w[i] << r;
      if (r != 0) out[i + size_t(words) + 1] |= w[i] >> (64 - r);
    }
    w = out;
    trim();
    return *this;
  }
  void shift_right_1() {
    for (size_t i = 0; i < w.size(); ++i) w[i] = w[i] >> 1 | (i + 1 < w.size() ? w[i + 1] << 63 : 0);
    trim();
  }
  friend int compare(const natural &a, const natural &b) {
    if (a.w.size() != b.w.size()) return a.w.size() < b.w.size() ? -1 : 1;
    for (size_t i = a.w.size(); i-- > 0;)
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
  }
  natural &add(const natural &b) {
    if (w.size() < b.w.size()) w.resize(b.w.size(), 0);
    unsigned carry = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      u128 t = u128(w[i]) + (i < b.w.size() ? b.w[i] : 0) + carry;
      w[i] = uint64_t(t);
      carry = unsigned(t >> 64);
    }
    if (carry != 0) w.push_back(carry);
    return *this;
  }
  // *this -= b, for b <= *this.
  void subtract(const natural &b) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      uint64_t bi = i < b.w.size() ? b.w[i] : 0;
      uint64_t d = w[i] - bi - borrow;
      borrow = (w[i] < bi || (w[i] == bi && borrow)) ? 1 : 0;
      w[i] = d;
    }
    trim();
  }
};

// a / b for a quotient below 2^128: the quotient, the remainder into *rest.
inline u128 divide(natural a, const natural &b, natural *rest) {
  u128 q = 0;
  int top = a.bits() - b.bits();
  if (top >= 0) {
    natural d = b;
    d.shift_left(top);
    for (int i = top; i >= 0; --i) {
      if (compare(a, d) >= 0) {
        a.subtract(d);
        q |= u128(1) << i;
      }
      d.shift_right_1();
    }
  }
  *rest = a;
  return q;
}

// The exact value sig x 2^e x 10^p as numerator / denominator.
inline void fraction(u128 sig, int e, int p, natural *num, natural *den) {
  *num = natural(sig);
  *den = natural(1);
  (e >= 0 ? num : den)->shift_left(e >= 0 ? e : -e);
  (p >= 0 ? num : den)->times_pow10(p >= 0 ? p : -p);
}

// round(sig x 2^e x 10^p) to nearest, ties to even.
inline u128 rounded(u128 sig, int e, int p) {
  natural num, den, rest;
  fraction(sig, e, p, &num, &den);
  u128 q = divide(num, den, &rest);
  rest.shift_left(1);
  int c = compare(rest, den);
  return q + ((c > 0 || (c == 0 && (q & 1))) ? 1 : 0);
}

// floor(log10(sig x 2^e)) for sig > 0.
inline int decimal_exponent(u128 sig, int e) {
  int bits = 0;
  for (u128 t = sig; t != 0; t >>= 1) ++bits;
  int x = int((bits - 1 + e) * 0.30102999566398) - 2;
  auto at_least = [&](int k) {  // sig x 2^e >= 10^k
    natural num, den;
    fraction(sig, e, -k, &num, &den);
    return compare(num, den) >= 0;
  };
  while (!at_least(x)) --x;
  while (at_least(x + 1)) ++x;
  return x;
}

inline std::string decimal(u128 v, size_t width) {
  std::string s;
  for (; v != 0; v /= 10) s.insert(s.begin(), char('0' + int(v % 10)));
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

struct digits {
  std::string text;
  int exponent;
};

// `s` significant digits and the decimal exponent, as the conversion gives
// them (a zero: s zeros, exponent 0).
inline digits significant(u128 sig, int e, int s) {
  if (sig == 0) return {std::string(size_t(s), '0'), 0};
  int x = decimal_exponent(sig, e);
  u128 n = rounded(sig, e, s - 1 - x);
  std::string t = decimal(n, 0);
  if (int(t.size()) > s) {  // carried to the next power of ten
    t.pop_back();
    ++x;
  }
  return {t, x};
}

// The integer digits (none below 1) and exactly q fraction digits; the
// exponent is the number of integer digits.
inline digits fixed(u128 sig, int e, int q) {
  u128 n = sig == 0 ? 0 : rounded(sig, e, q);
  std::string t = decimal(n, size_t(q));
  return {t, int(t.size()) - q};
}

// The magnitude sig x 2^e of a finite pattern, decoded here on its own.
struct magnitude {
  u128 sig;
  int e;
};

inline magnitude ieee(u128 bits, int exponent_bits, int fraction_bits) {
  int bias = (1 << (exponent_bits - 1)) - 1;
  int biased = int(bits >> fraction_bits) & ((1 << exponent_bits) - 1);
  u128 frac = bits & ((u128(1) << fraction_bits) - 1);
  if (biased == 0) return {frac, 1 - bias - fraction_bits};
  return {frac | u128(1) << fraction_bits, biased - bias - fraction_bits};
}

// x87 extended: bits 64..78 the biased exponent, 0..63 the significand with
// its integer bit; exponent 0 weighs like 1.
inline magnitude extended(u128 bits) {
  int biased = int(bits >> 64) & 0x7FFF;
  return {u128(uint64_t(bits)), (biased == 0 ? 1 : biased) - 16383 - 63};
}

}  // namespace exact
