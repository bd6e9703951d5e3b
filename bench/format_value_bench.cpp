// quadlist_format_real for binary64 against std::to_chars with precision 16
// (scientific: the 17 significant digits a binary64 value needs to be read
// back, as its list field shows), on the same values into a stack buffer.
//
//   format_value_bench [VALUES_PER_RUN]
//
// Values: random sign and significand, binary exponent uniform in [-60, 60],
// so both of the field's layouts occur.  Each form runs five times over the
// values, alternating; the best run counts.  Prints ns per value and the
// ratio quadlist / to_chars (below 1: quadlist is faster).
#include <quadlist/quadlist.h>

#include "xorshift.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<double> make_values(size_t n) {
  std::vector<double> v(n);
  for (double &x : v) {
    uint64_t r = next_random();
    uint64_t exponent = uint64_t(1023 - 60 + int(next_random() % 121));
    x = std::bit_cast<double>((r & (1ull << 63)) | exponent << 52 | (r & ((1ull << 52) - 1)));
  }
  return v;
}

// Seconds for one pass; `sum` keeps the results alive.
template <class F>
double timed(const std::vector<double> &values, F &&form, uint64_t &sum) {
  auto start = std::chrono::steady_clock::now();
  for (double x : values) sum += form(x);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
  size_t n = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  std::vector<double> values = make_values(n);
  char buf[QUADLIST_BUFFER_SIZE];
  auto quadlist = [&](double x) {
    int len = quadlist_format_real(buf, sizeof buf, &x, 8, 0);
    return uint64_t(len) + uint8_t(buf[len - 6]);
  };
  auto to_chars = [&](double x) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 16);
    return uint64_t(r.ptr - buf) + uint8_t(r.ptr[-6]);
  };
  uint64_t sum = 0;
  double best_q = 1e9, best_t = 1e9;
  for (int run = 0; run < 5; ++run) {
    best_q = std::min(best_q, timed(values, quadlist, sum));
    best_t = std::min(best_t, timed(values, to_chars, sum));
  }
  std::printf("binary64, %zu values, best of 5 runs (checksum %llu)\n", n,
              static_cast<unsigned long long>(sum % 1000));
  std::printf("  %-40s %7.1f ns/value\n", "quadlist_format_real (kind 8)", best_q / double(n) * 1e9);
  std::printf("  %-40s %7.1f ns/value\n", "std::to_chars scientific, precision 16",
              best_t / double(n) * 1e9);
  std::printf("  ratio quadlist / to_chars                %7.2f\n", best_q / best_t);
  return 0;
}
