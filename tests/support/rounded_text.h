// Decimal digit strings rounded by hand, for checking layouts against the
// exact expansion of reference::exact_decimal: rounding to a number of
// significant digits (to nearest, ties to even) and the neighbours one unit
// of the last digit away.  Plain string arithmetic, nothing shared with the
// run-time.
#pragma once

#include "decimal_reference.h"

#include <cstdint>
#include <string>

namespace rounded {

// d1.d2...dn x 10^exponent, d1 not 0 (unless the value is zero).
struct scientific {
  std::string digits;
  int64_t exponent;
};

// Adds one unit of the last digit; a carry out of the first digit gives
// 1 followed by zeros and an exponent one higher.
inline scientific plus_one(scientific s) {
  size_t i = s.digits.size();
  while (i > 0 && s.digits[i - 1] == '9') s.digits[--i] = '0';
  if (i == 0) {
    s.digits.insert(s.digits.begin(), '1');
    s.digits.pop_back();
    ++s.exponent;
  } else {
    ++s.digits[i - 1];
  }
  return s;
}

// Takes one unit of the last digit away from a value above 10^exponent.
inline scientific minus_one(scientific s) {
  size_t i = s.digits.size();
  while (i > 0 && s.digits[i - 1] == '0') s.digits[--i] = '9';
  --s.digits[i - 1];
  if (s.digits[0] == '0') {  // 10..0 - 1 = 9..9 with one digit less
    s.digits.erase(0, 1);
    s.digits.push_back('9');
    --s.exponent;
  }
  return s;
}

// The exact value D x 10^x (reference::exact_decimal, D without leading
// zeros, not zero) rounded to n significant digits.
inline scientific round_to(const reference::decimal &d, size_t n) {
  const std::string &all = d.digits;
  int64_t exponent = d.exponent + int64_t(all.size()) - 1;
  if (all.size() <= n) return {all + std::string(n - all.size(), '0'), exponent};
  scientific s{all.substr(0, n), exponent};
  char next = all[n];
  bool rest = all.find_first_not_of('0', n + 1) != std::string::npos;
  bool up = next > '5' || (next == '5' && (rest || (s.digits.back() - '0') % 2 == 1));
  return up ? plus_one(s) : s;
}

// The exact value D x 10^x rounded to q digits after the point (nearest,
// ties to even) in fixed layout: the integer digits ("0" below 1), then a
// point and the q digits when q > 0.
inline std::string fixed(const reference::decimal &d, int q) {
  std::string integer = "0", fraction;
  const int64_t n = int64_t(d.digits.size()), point = n + d.exponent;
  if (d.exponent >= 0) {
    integer = d.digits + std::string(size_t(d.exponent), '0');
  } else if (point > 0) {
    integer = d.digits.substr(0, size_t(point));
    fraction = d.digits.substr(size_t(point));
  } else {
    fraction = std::string(size_t(-point), '0') + d.digits;
  }
  std::string kept = integer + fraction.substr(0, size_t(q) < fraction.size() ? size_t(q) : fraction.size());
  if (fraction.size() > size_t(q)) {
    char next = fraction[size_t(q)];
    bool rest = fraction.find_first_not_of('0', size_t(q) + 1) != std::string::npos;
    if (next > '5' || (next == '5' && (rest || (kept.back() - '0') % 2 == 1))) {
      size_t i = kept.size();
      while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
      if (i == 0) kept.insert(kept.begin(), '1');
      else ++kept[i - 1];
    }
  } else {
    kept += std::string(size_t(q) - fraction.size(), '0');
  }
  const size_t integer_digits = kept.size() - size_t(q);
  std::string t = kept.substr(0, integer_digits);
  return q > 0 ? t + "." + kept.substr(integer_digits) : t;
}

inline std::string text(const scientific &s) {
  return s.digits.substr(0, 1) + "." + s.digits.substr(1) + "e" + std::to_string(s.exponent);
}

}  // namespace rounded
