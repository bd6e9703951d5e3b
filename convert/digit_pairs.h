// The two digits of each number below 100, for writing decimal numbers two
// digits per step: the one such table of the run-time (an inline variable,
// so every file that uses it shares one copy).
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
