// The two digits of each number below 100, for writing decimal numbers two
// digits per step: the one such table of the run-time (an inline variable,
// so every file that uses it shares one copy); and the exponent of a
// scientific layout written with it.
#pragma once

struct digit_pair_table {
  char text[200];
};

inline constexpr digit_pair_table digit_pairs = [] {
  digit_pair_table t{};
  for (int i = 0; i < 100; ++i) {
    t.text[2 * i] = char('0' + i / 10);
    t.text[2 * i + 1] = char('0' + i % 10);
  }
  return t;
}();

// e, the sign and two to four digits of an exponent below 10^4 at p, which
// has room for six bytes: the pair table, no room checks.
__attribute__((always_inline)) inline char *put_exponent_short(char *p, int x, char e) {
  unsigned a = unsigned(x < 0 ? -x : x);
  p[0] = e;
  p[1] = x < 0 ? '-' : '+';
  if (a < 100) {
    __builtin_memcpy(p + 2, digit_pairs.text + 2 * a, 2);
    return p + 4;
  }
  const unsigned high = a / 100;
  __builtin_memcpy(p + 3 + (high >= 10), digit_pairs.text + 2 * (a % 100), 2);
  if (high >= 10) {
    __builtin_memcpy(p + 2, digit_pairs.text + 2 * high, 2);
    return p + 6;
  }
  p[2] = char('0' + high);
  return p + 5;
}
