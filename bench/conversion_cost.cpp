// Cost of one binary-to-decimal conversion at a given magnitude, beside
// std::to_chars(..., chars_format::scientific, 16) for binary64.
//
//   conversion_cost KIND MAGNITUDE [to_chars]
//       converts 1000 values once each through bench_convert, for callgrind
//       (--toggle-collect=bench_convert): instructions per conversion are the
//       collected count / 1000
//   conversion_cost --time
//       prints one line per kind and magnitude: nanoseconds per conversion
//       (best of 7 runs), and std::to_chars's for binary64
//
// KIND is 4, 8, 10 or 16; MAGNITUDE is "min" (the smallest subnormal) or a
// decimal exponent k: values with the binary exponent of 10^k and random
// significands.  The digit count is the one list editing asks for: d
// significant digits, or d - k after the point where F layout holds the value.
#include "convert/binary_to_decimal.h"
#include "xorshift.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct value {
  uint64_t high, low;  // the pattern: kind 10 has its sign and exponent in `high`
  decimal_format format;
  int count;
};

int digits_of(int kind) { return kind == 4 ? 9 : kind == 8 ? 17 : kind == 10 ? 21 : 36; }

// floor(k log2 10)
int binary_exponent_of(int k) { return int((int64_t(k) * 14267572527ll) >> 32); }

std::vector<value> values_at(int kind, const std::string &magnitude) {
  std::vector<value> out;
  int d = digits_of(kind);
  bool smallest = magnitude == "min";
  int k = smallest ? -5000 : std::atoi(magnitude.c_str());
  int e = binary_exponent_of(k);
  decimal_format format = !smallest && k >= -1 && k < d ? DECIMAL_FRACTION : DECIMAL_SIGNIFICANT;
  int count = format == DECIMAL_FRACTION ? d - (k + 1) : d;
  for (int i = 0; i < 1000; ++i) {
    uint64_t r = next_random(), s = next_random();
    value v{0, 0, format, count};
    switch (kind) {
      case 4: v.low = smallest ? 1 : uint64_t(e + 127) << 23 | (r & 0x7FFFFF); break;
      case 8: v.low = smallest ? 1 : uint64_t(e + 1023) << 52 | (r & 0xFFFFFFFFFFFFFull); break;
      case 10:
        v.high = smallest ? 0 : uint64_t(e + 16383);
        v.low = smallest ? 1 : r | 1ull << 63;
        break;
      default:
        v.high = smallest ? 0 : uint64_t(e + 16383) << 48 | (r & 0xFFFFFFFFFFFFull);
        v.low = smallest ? 1 : s;
    }
    out.push_back(v);
  }
  return out;
}

}  // namespace

extern "C" __attribute__((noinline)) int bench_convert(int kind, const value &v, char *digits) {
  int x = 0;
  real_to_decimal(kind, {v.low, v.high}, v.format, v.count, digits, &x);
  return x;
}

extern "C" __attribute__((noinline)) int bench_to_chars(int, const value &v, char *text) {
  double d;
  std::memcpy(&d, &v.low, sizeof d);
  return int(std::to_chars(text, text + 64, d, std::chars_format::scientific, 16).ptr - text);
}

namespace {

using converter = int (*)(int, const value &, char *);

double nanoseconds(converter f, int kind, const std::vector<value> &vs) {
  char buf[64];
  double best = 1e30;
  for (int run = 0; run < 7; ++run) {
    auto start = std::chrono::steady_clock::now();
    int sink = 0;
    for (int rep = 0; rep < 20; ++rep)
      for (const value &v : vs) sink += f(kind, v, buf);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count() / (20.0 * double(vs.size()));
    if (sink == 12345) std::puts("");
    if (ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string(argv[1]) == "--time") {
    const char *magnitudes[] = {"min", "-4900", "-300", "-30", "0", "30", "300", "4900"};
    for (int kind : {4, 8, 10, 16})
      for (const char *m : magnitudes) {
        int k = std::string(m) == "min" ? 0 : std::atoi(m);
        int limit = kind == 4 ? 38 : kind == 8 ? 308 : 4932;
        if (k > limit || k < -limit - 16) continue;
        std::vector<value> vs = values_at(kind, m);
        std::printf("%d %s %.2f", kind, m, nanoseconds(bench_convert, kind, vs));
        if (kind == 8) std::printf(" %.2f", nanoseconds(bench_to_chars, kind, vs));
        std::printf("\n");
      }
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: conversion_cost KIND MAGNITUDE [to_chars] | --time\n");
    return 2;
  }
  int kind = std::atoi(argv[1]);
  converter f = argc > 3 && std::string(argv[3]) == "to_chars" ? bench_to_chars : bench_convert;
  std::vector<value> vs = values_at(kind, argv[2]);
  char buf[64];
  int sink = 0;
  for (const value &v : vs) sink += f(kind, v, buf);
  return sink == 12345 ? 1 : 0;
}
