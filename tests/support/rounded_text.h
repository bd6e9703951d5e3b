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

inline std::string text(const scientific &s) {
  return s.digits.substr(0, 1) + "." + s.digits.substr(1) + "e" + std::to_string(s.exponent);
}

}  // namespace rounded
