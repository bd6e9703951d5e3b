// Decimal input against digit output for binary128, in instructions.
//
//   decimal_input parse|format|setup CLASS
//
// runs decimal_to_binary on 36-significant-digit texts (parse) or the
// 36-digit conversion that formats them (format) over 4096 values of the
// class, 16 times; `setup` prepares the same values and converts nothing.
// run_bench.py takes the difference of the callgrind counts.  CLASS: near1
// (decimal exponents within +-30) or wide (+-4900, parse only).
#include "convert/binary_to_decimal.h"
#include "convert/decimal_to_binary.h"
#include "xorshift.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int values = 4096;
constexpr int rounds = 16;
char texts[values][48];
size_t lengths[values];
binary_bits patterns[values];

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decimal_input parse|format|setup near1|wide\n");
    return 2;
  }
  const bool wide = std::strcmp(argv[2], "wide") == 0;
  for (int k = 0; k < values; ++k) {
    // 36 random significant digits, the way a binary128 value is printed.
    std::string t = std::to_string(1 + next_random() % 9) + ".";
    for (int d = 0; d < 35; ++d) t += static_cast<char>('0' + next_random() % 10);
    const int span = wide ? 4900 : 30;
    t += "e" + std::to_string(static_cast<int>(next_random() % (2 * span + 1)) - span);
    std::memcpy(texts[k], t.data(), t.size());
    lengths[k] = t.size();
    decimal_to_binary(texts[k], lengths[k], 16, &patterns[k]);
  }
  uint64_t sink = 0;
  if (std::strcmp(argv[1], "parse") == 0) {
    for (int r = 0; r < rounds; ++r)
      for (int k = 0; k < values; ++k) {
        binary_bits b;
        decimal_to_binary(texts[k], lengths[k], 16, &b);
        sink += b.low;
      }
  } else if (std::strcmp(argv[1], "format") == 0) {
    for (int r = 0; r < rounds; ++r)
      for (int k = 0; k < values; ++k) {
        char digits[48];
        int exponent;
        real_to_decimal(16, patterns[k], DECIMAL_SIGNIFICANT, 36, digits,
                             &exponent);
        sink += static_cast<unsigned char>(digits[35]) + static_cast<unsigned>(exponent);
      }
  }
  return sink == 1 ? 1 : 0;  // keeps the work from being optimised away
}
