/*
 * Converts decimal text to correctly rounded binary patterns, and binary values to exact decimal
 * digits, with integers of unlimited size and no floating point. Reading turns the text into a
 * fraction of two base 2^32 integers, divides it bit by bit and rounds on the remainder; encode
 * then packs the result. The way back multiplies by a power of 2 or 5 in base 10^9, where printing
 * needs no division. Both number forms share the limb vector type, so a value of one must never
 * reach the helpers of the other.
 */
#include "tests/support/decimal_reference.h"

#include <algorithm>
#include <vector>

namespace reference {
namespace {

using u128 = unsigned __int128;
using limbs = std::vector<uint32_t>;  // least significant first, no leading zero limbs

// emax also serves as the exponent bias, and emin is the exponent of the smallest normal value.
struct kind_t {
  int p, emin, emax;
};

kind_t kind_of(int kind) {
  switch (kind) {
    case 4: return {24, -126, 127};
    case 8: return {53, -1022, 1023};
    case 10: return {64, -16382, 16383};
    default: return {113, -16382, 16383};
  }
}

// Zero is the empty vector. Comparison looks at sizes first and bit_length at the top limb, so a
// result that may have shrunk has to pass through here.
void trim(limbs &a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// ---- Binary integers (base 2^32). ----

void mul_add(limbs &a, uint32_t m, uint32_t add) {
  // On an empty number the loop does nothing and a nonzero addend becomes the first limb, which is
  // how a number is built up from zero.
  uint64_t carry = add;
  for (auto &x : a) {
    const uint64_t t = uint64_t(x) * m + carry;
    x = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) a.push_back(static_cast<uint32_t>(carry));
}

limbs shifted_left(const limbs &a, int64_t bits) {
  if (a.empty()) return a;
  limbs r(static_cast<size_t>(bits / 32), 0);
  const int s = static_cast<int>(bits % 32);
  uint32_t carry = 0;
  for (uint32_t x : a) {
    // A shift by whole limbs is handled apart because x >> 32 on a 32-bit limb is undefined.
    r.push_back(s ? x << s | carry : x);
    carry = s ? x >> (32 - s) : 0;
  }
  if (carry) r.push_back(carry);
  return r;
}

void shift_right1(limbs &a) {
  for (size_t k = 0; k < a.size(); ++k)
    a[k] = a[k] >> 1 | (k + 1 < a.size() ? a[k + 1] << 31 : 0);
  trim(a);
}

int compare(const limbs &a, const limbs &b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t k = a.size(); k-- > 0;)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

void subtract(limbs &a, const limbs &b) {  // a >= b
  int64_t borrow = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    int64_t t = int64_t(a[k]) - borrow - (k < b.size() ? int64_t(b[k]) : 0);
    // A negative difference takes 2^32 from the next limb: 0 - 1 stores 0xFFFFFFFF and borrows 1.
    borrow = t < 0;
    a[k] = static_cast<uint32_t>(t + (borrow << 32));
  }
  trim(a);
}

int64_t bit_length(const limbs &a) {
  if (a.empty()) return 0;
  return int64_t(a.size() - 1) * 32 + (32 - __builtin_clz(a.back()));
}

limbs multiply(const limbs &a, const limbs &b) {
  if (a.empty() || b.empty()) return {};
  limbs r(a.size() + b.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      const uint64_t t = uint64_t(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    for (size_t k = i + b.size(); carry; ++k) {
      const uint64_t t = uint64_t(r[k]) + carry;
      r[k] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  trim(r);
  return r;
}

// 10^k: a cached 10^(256 i), then small factors.
limbs pow10(int64_t k) {
  // Entry i holds 10^(256 i), and each new entry is made from the last by 32 factors of 10^8. The
  // cache is per thread, so no locking is needed.
  thread_local std::vector<limbs> big = {{1}};
  const size_t i = static_cast<size_t>(k / 256);
  while (big.size() <= i) {
    limbs next = big.back();
    for (int n = 0; n < 256; n += 8) mul_add(next, 100000000, 0);
    big.push_back(next);
  }
  limbs r = big[i];
  int64_t n = k % 256;
  for (; n >= 9; n -= 9) mul_add(r, 1000000000, 0);
  uint32_t m = 1;
  for (; n > 0; --n) m *= 10;
  mul_add(r, m, 0);
  return r;
}

// ---- Decimal integers (base 10^9), for exact decimal texts. ----

constexpr uint32_t billion = 1000000000;

void dec_mul(limbs &a, uint32_t m) {
  uint64_t carry = 0;
  for (auto &x : a) {
    const uint64_t t = uint64_t(x) * m + carry;
    x = static_cast<uint32_t>(t % billion);
    carry = t / billion;
  }
  while (carry) a.push_back(static_cast<uint32_t>(carry % billion)), carry /= billion;
}

limbs dec_multiply(const limbs &a, const limbs &b) {
  // Each product is below 10^18, so a 128-bit column can sum them all and carries wait for a
  // single pass at the end.
  std::vector<u128> acc(a.size() + b.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) acc[i + j] += uint64_t(a[i]) * b[j];
  limbs r;
  u128 carry = 0;
  for (auto v : acc) {
    v += carry;
    r.push_back(static_cast<uint32_t>(v % billion));
    carry = v / billion;
  }
  while (carry) r.push_back(static_cast<uint32_t>(carry % billion)), carry /= billion;
  trim(r);
  return r;
}

// base^k in base 10^9 for base 2 or 5: a cached base^(256 i), then factors.
limbs dec_power(uint32_t base, int64_t k) {
  thread_local std::vector<limbs> cache[2] = {{{1}}, {{1}}};
  auto &big = cache[base == 5];
  // These are the largest powers of 5 and 2 that fit in a 32-bit limb.
  const uint32_t step = base == 5 ? 1220703125u : 1u << 31;  // 5^13, 2^31
  const int per_step = base == 5 ? 13 : 31;
  auto raise = [&](limbs &a, int64_t n) {
    for (; n >= per_step; n -= per_step) dec_mul(a, step);
    uint32_t m = 1;
    for (; n > 0; --n) m *= base;
    dec_mul(a, m);
  };
  const size_t i = static_cast<size_t>(k / 256);
  while (big.size() <= i) {
    limbs next = big.back();
    raise(next, 256);
    big.push_back(next);
  }
  limbs r = big[i];
  raise(r, k % 256);
  return r;
}

std::string dec_string(const limbs &a) {
  if (a.empty()) return "0";
  std::string s = std::to_string(a.back());
  for (size_t k = a.size() - 1; k-- > 0;) {
    std::string part = std::to_string(a[k]);
    // Lower limbs need their leading zeros: the limbs {5, 1} stand for 1000000005, not 15.
    s += std::string(9 - part.size(), '0') + part;
  }
  return s;
}

}  // namespace

int precision(int kind) { return kind_of(kind).p; }

value decode(int kind, bits b) {
  const kind_t k = kind_of(kind);
  value v{};
  int biased;
  u128 fraction;
  switch (kind) {
    case 4:
      v.negative = b.low >> 31;
      biased = static_cast<int>(b.low >> 23 & 0xFF);
      fraction = b.low & 0x7FFFFF;
      break;
    case 8:
      v.negative = b.low >> 63;
      biased = static_cast<int>(b.low >> 52 & 0x7FF);
      fraction = b.low & 0xFFFFFFFFFFFFFull;
      break;
    case 10:  // the integer bit is explicit
      v.negative = b.high >> 15 & 1;
      biased = static_cast<int>(b.high & 0x7FFF);
      v.m = b.low;
      // Biased exponents 0 and 1 share the same unit, hence the max; the formats differ there only
      // in the integer bit.
      v.e = std::max(biased, 1) - k.emax - (k.p - 1);
      return v;
    default:
      v.negative = b.high >> 63;
      biased = static_cast<int>(b.high >> 48 & 0x7FFF);
      fraction = u128(b.high & 0xFFFFFFFFFFFFull) << 64 | b.low;
      break;
  }
  // The integer bit is implied unless the biased exponent is 0. For kind 8, 1.0 has biased
  // exponent 1023 and gives m = 2^52, e = -52.
  v.m = biased ? fraction | u128(1) << (k.p - 1) : fraction;
  v.e = std::max(biased, 1) - k.emax - (k.p - 1);
  return v;
}

bits encode(int kind, value v) {
  const kind_t k = kind_of(kind);
  // Rounding up can carry to 2^p; half of that with the exponent one higher is the same value.
  if (v.m == u128(1) << k.p) v.m >>= 1, ++v.e;
  int biased = 0;
  bool infinite = false;
  // Without the top bit the value is subnormal or zero and keeps biased exponent 0. Its e is then
  // not looked at, so the caller must have scaled m to the minimum exponent.
  if (v.m >> (k.p - 1)) {
    biased = v.e + (k.p - 1) + k.emax;
    if (biased > 2 * k.emax) infinite = true;
  }
  const uint64_t s = v.negative;
  switch (kind) {
    case 4:
      if (infinite) return {s << 31 | 0x7F800000ull, 0};
      return {s << 31 | uint64_t(biased) << 23 | (static_cast<uint64_t>(v.m) & 0x7FFFFF), 0};
    case 8:
      if (infinite) return {s << 63 | 0x7FF0000000000000ull, 0};
      return {s << 63 | uint64_t(biased) << 52 | (static_cast<uint64_t>(v.m) & 0xFFFFFFFFFFFFFull),
              0};
    case 10:
      if (infinite) return {1ull << 63, s << 15 | 0x7FFF};
      return {static_cast<uint64_t>(v.m), s << 15 | uint64_t(biased)};
    default: {
      if (infinite) return {0, s << 63 | 0x7FFF000000000000ull};
      const uint64_t top = static_cast<uint64_t>(v.m >> 64) & 0xFFFFFFFFFFFFull;
      return {static_cast<uint64_t>(v.m), s << 63 | uint64_t(biased) << 48 | top};
    }
  }
}

bool decimal_to_binary(const std::string &t, int kind, bits *out) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  int64_t q = 0;
  bool any = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      any = true;
      // Leading zeros are not stored but still count once past the point: 0.05 gives digits "5"
      // and q = -2.
      if (!digits.empty() || t[i] != '0') digits += t[i];
      if (point) --q;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return false;
    int64_t x = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      // Capping the exponent at 2^50 keeps a very long one from overflowing, and it stays far
      // outside the range tested below.
      x = std::min<int64_t>(x * 10 + (t[i] - '0'), int64_t(1) << 50);
    }
    q += neg ? -x : x;
  }

  const kind_t k = kind_of(kind);
  value v{negative, 0, k.emin - (k.p - 1)};
  while (!digits.empty() && digits.back() == '0') digits.pop_back(), ++q;
  // The value lies in [10^(magnitude-1), 10^magnitude). Beyond 5000 either way, even the widest
  // kind gives zero or infinity, so the huge powers need not be built.
  const int64_t magnitude = q + int64_t(digits.size());
  if (digits.empty() || magnitude < -5000) {
    *out = encode(kind, v);
    return true;
  }
  if (magnitude > 5000) {
    v.m = u128(1) << (k.p - 1);
    v.e = k.emax + 1;
    *out = encode(kind, v);
    return true;
  }

  limbs num;
  for (char c : digits) mul_add(num, 10, static_cast<uint32_t>(c - '0'));
  limbs den = {1};
  if (q >= 0)
    num = multiply(num, pow10(q));
  else
    den = pow10(-q);

  // t = floor(log2(num / den)), then the exponent of the last significand bit.
  const int64_t L = bit_length(num) - bit_length(den);
  const bool at_least =
      L >= 0 ? compare(num, shifted_left(den, L)) >= 0 : compare(shifted_left(num, -L), den) >= 0;
  const int64_t t2 = at_least ? L : L - 1;
  // The lower bound makes subnormals come out with fewer quotient bits, so they are rounded once,
  // at their real last place.
  const int64_t e = std::max<int64_t>(t2 - (k.p - 1), k.emin - (k.p - 1));
  // The power 2^e goes to whichever side keeps both integers whole, so that rest / divisor is the
  // significand before rounding.
  limbs rest = e >= 0 ? num : shifted_left(num, -e);
  const limbs divisor = e >= 0 ? shifted_left(den, e) : den;

  // The quotient (below 2^p) bit by bit, and the remainder.
  u128 quotient = 0;
  // Starting at divisor x 2^(p-1), each halving down to the divisor itself is exact.
  limbs step = shifted_left(divisor, k.p - 1);
  for (int b = k.p - 1; b >= 0; --b) {
    if (compare(rest, step) >= 0) {
      subtract(rest, step);
      quotient |= u128(1) << b;
    }
    shift_right1(step);
  }
  // Twice the remainder against the divisor tells below, at or above half; a tie goes to the even
  // quotient. The increment may reach 2^p, which encode accepts.
  const int side = compare(shifted_left(rest, 1), divisor);
  if (side > 0 || (side == 0 && (quotient & 1))) ++quotient;
  v.m = quotient;
  v.e = static_cast<int>(std::min<int64_t>(e, 1 << 20));
  *out = v.m == 0 ? encode(kind, {negative, 0, 0}) : encode(kind, v);
  return true;
}

decimal exact_decimal(u128 h, int f) {
  limbs hd;
  for (u128 x = h; x; x /= billion) hd.push_back(static_cast<uint32_t>(x % billion));
  decimal d;
  // For negative f, h x 2^f equals h x 5^-f x 10^f, so the digits stay an integer: 3 x 2^-2 gives
  // 3 x 25 = 75 with exponent -2.
  limbs r = dec_multiply(hd, f >= 0 ? dec_power(2, f) : dec_power(5, -int64_t(f)));
  d.digits = dec_string(r);
  d.exponent = f >= 0 ? 0 : f;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back(), ++d.exponent;
  return d;
}

std::string text(const decimal &d, size_t point, bool negative) {
  std::string s = negative ? "-" : "";
  const size_t n = d.digits.size();
  s += d.digits.substr(0, point);
  if (point < n) s += "." + d.digits.substr(point);
  // Each digit moved behind the point raises the exponent by one: digits 125 with exponent -2 and
  // the point after one digit give 1.25e0.
  s += "e" + std::to_string(d.exponent + int64_t(n - point));
  return s;
}

}  // namespace reference
