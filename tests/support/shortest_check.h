// Whether a text is the shortest decimal that reads back as a value, and of
// those the nearest to it, decided with the exact references alone: the
// exact reader of tests/support/decimal_reference.h for "reads back", and
// the exact expansion rounded by hand (tests/support/rounded_text.h) for the
// candidates one digit shorter and of the same length.
#pragma once

#include "decimal_reference.h"
#include "rounded_text.h"

#include <string>

namespace shortest_check {

// "" when `text`, a scientific text ("[-]d[.ddd]e[+|-]x") of the finite
// nonzero value of the kind with pattern b, is right; else what is wrong.
// Right: it reads back as b; if the exact value rounded to as many digits
// reads back, it is that (ties to even), else one of its neighbours one unit
// of the last digit away does not read back (it lies at the end of those
// that do); and neither neighbour of the exact value one digit shorter
// reads back.
inline std::string problem(int kind, reference::bits b, const std::string &text) {
  const reference::value value = reference::decode(kind, b);
  const size_t e_at = text.find('e');
  if (e_at == std::string::npos || e_at <= size_t(value.negative)) return "not a scientific text";
  std::string digits = text.substr(value.negative, e_at - value.negative);
  if (digits.size() > 1) {
    if (digits[1] != '.' || digits.size() == 2) return "not a scientific text";
    digits.erase(1, 1);
  }
  const rounded::scientific s{digits, std::stoll(text.substr(e_at + 1))};
  const std::string sign = value.negative ? "-" : "";
  auto reads_back = [&](const rounded::scientific &d) {
    reference::bits r;
    return reference::decimal_to_binary(sign + rounded::text(d), kind, &r) && r == b;
  };
  if (!reads_back(s)) return "does not read back";
  const reference::decimal exact = reference::exact_decimal(value.m, value.e);
  const rounded::scientific nearest = rounded::round_to(exact, digits.size());
  if (reads_back(nearest) ? s.digits != nearest.digits || s.exponent != nearest.exponent
                          : reads_back(rounded::plus_one(s)) && reads_back(rounded::minus_one(s)))
    return "not the nearest of its length, " + rounded::text(nearest);
  if (digits.size() > 1) {
    const rounded::scientific shorter = rounded::round_to(exact, digits.size() - 1);
    for (const rounded::scientific &c : {shorter, rounded::plus_one(shorter), rounded::minus_one(shorter)})
      if (reads_back(c)) return "a shorter one reads back, " + rounded::text(c);
  }
  return "";
}

// The text of std::to_chars(first, last, v) (the plain shortest layout) for
// the value of the kind with pattern b whose shortest digits are those of
// `scientific_text` (as problem() takes it): fixed when not longer than
// scientific, with the point among the digits or "0." and zeros before
// them; an integer with all of the value's exact digits; else the
// scientific text itself.
inline std::string plain_layout(int kind, reference::bits b, const std::string &scientific_text) {
  const reference::value value = reference::decode(kind, b);
  const size_t sign = value.negative, e_at = scientific_text.find('e');
  std::string digits = scientific_text.substr(sign, e_at - sign);
  if (digits.size() > 1) digits.erase(1, 1);
  const long long n = (long long)digits.size(), x = std::stoll(scientific_text.substr(e_at + 1));
  const long long ax = x < 0 ? -x : x;
  const long long fixed_length = x >= n - 1 ? x + 1 : x >= 0 ? n + 1 : n + 1 - x;
  const long long scientific_length = n + (n > 1) + 2 + (ax >= 1000 ? 4 : ax >= 100 ? 3 : 2);
  if (fixed_length > scientific_length) return scientific_text;
  const std::string minus = value.negative ? "-" : "";
  if (x >= n - 1) return minus + rounded::fixed(reference::exact_decimal(value.m, value.e), 0);
  if (x >= 0) return minus + digits.substr(0, size_t(x + 1)) + "." + digits.substr(size_t(x + 1));
  return minus + "0." + std::string(size_t(-x - 1), '0') + digits;
}

}  // namespace shortest_check
