// The public parser against the C++ library's and libquadmath's, in
// instructions.
//
//   from_chars_cost setup|quadlist|reference 8|16
//
// reads 4096 texts 16 times: kind 8, 17 significant digits of random bit
// patterns over the whole range, with quadlist::from_chars or
// std::from_chars; kind 16, 36 significant digits near 1 (decimal exponents
// within +-30), with quadlist::from_chars or strtoflt128.  `setup` prepares
// the same texts and reads none; run_bench.py takes the difference of the
// callgrind counts.
#include <quadlist/quadlist.hpp>

#include <quadmath.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xorshift.h"

namespace {

constexpr int values = 4096;
constexpr int rounds = 16;
char texts[values][48];
size_t lengths[values];

void make_texts(int kind) {
  for (int k = 0; k < values; ++k) {
    std::string t;
    if (kind == 8) {
      double d;
      do {
        const uint64_t bits = next_random();
        std::memcpy(&d, &bits, 8);
      } while (!std::isfinite(d));
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.16e", d);
      t = buf;
    } else {
      t = std::to_string(1 + next_random() % 9) + ".";
      for (int d = 0; d < 35; ++d) t += static_cast<char>('0' + next_random() % 10);
      t += "e" + std::to_string(static_cast<int>(next_random() % 61) - 30);
    }
    std::memcpy(texts[k], t.data(), t.size());
    texts[k][t.size()] = '\0';
    lengths[k] = t.size();
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: from_chars_cost setup|quadlist|reference 8|16\n");
    return 2;
  }
  const int kind = std::atoi(argv[2]);
  const bool ours = std::strcmp(argv[1], "quadlist") == 0;
  const bool theirs = std::strcmp(argv[1], "reference") == 0;
  make_texts(kind);
  uint64_t sink = 0;
  for (int r = 0; r < rounds && (ours || theirs); ++r)
    for (int k = 0; k < values; ++k) {
      const char *first = texts[k], *last = first + lengths[k];
      uint64_t bits[2] = {0, 0};
      if (kind == 8) {
        double d = 0;
        if (ours)
          quadlist::from_chars(first, last, d);
        else
          std::from_chars(first, last, d);
        std::memcpy(bits, &d, 8);
      } else {
        __float128 q = 0;
        if (ours)
          quadlist::from_chars(first, last, q);
        else
          q = strtoflt128(first, nullptr);
        std::memcpy(bits, &q, 16);
      }
      sink += bits[0] ^ bits[1];
    }
  return sink == 1 ? 1 : 0;  // keeps the work from being optimised away
}
