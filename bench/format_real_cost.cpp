// quadlist_format_real on random finite values over the whole range of a
// kind: instructions per call (callgrind) and the cost of a cold first pass.
//
//   format_real_cost KIND COUNT          formats COUNT values once each; run
//                                        under callgrind at two counts, the
//                                        difference over the difference of
//                                        the counts is one call
//   format_real_cost KIND COUNT --time   ns per value of the first pass (cold
//                                        tables and code), the best of five
//                                        warm passes, and a pass after 64 MiB
//                                        of other data went through the cache
//
// Values: random bit patterns of the kind with every exponent but that of
// infinities and NaNs, so all magnitudes from the smallest subnormal to the
// largest finite value occur (x87: the integer bit as in a normal value).
#include <quadlist/quadlist.h>

#include "xorshift.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct pattern {
  unsigned char bytes[16];
};

pattern random_finite(int kind) {
  pattern p{};
  uint64_t low = next_random(), high = next_random();
  switch (kind) {
    case 4: {
      uint32_t v = uint32_t(low);
      if ((v >> 23 & 0xFF) == 0xFF) v ^= 1u << 23;
      std::memcpy(p.bytes, &v, 4);
      break;
    }
    case 8:
      if ((low >> 52 & 0x7FF) == 0x7FF) low ^= 1ull << 52;
      std::memcpy(p.bytes, &low, 8);
      break;
    case 10: {
      uint16_t se = uint16_t(high);
      if ((se & 0x7FFF) == 0x7FFF) se ^= 1;
      low = (se & 0x7FFF) != 0 ? low | 1ull << 63 : low & ~(1ull << 63);
      std::memcpy(p.bytes, &low, 8);
      std::memcpy(p.bytes + 8, &se, 2);
      break;
    }
    default:
      if ((high >> 48 & 0x7FFF) == 0x7FFF) high ^= 1ull << 48;
      std::memcpy(p.bytes, &low, 8);
      std::memcpy(p.bytes + 8, &high, 8);
  }
  return p;
}

unsigned pass(const std::vector<pattern> &values, int kind) {
  char field[QUADLIST_BUFFER_SIZE];
  unsigned sum = 0;
  for (const pattern &p : values)
    sum += unsigned(quadlist_format_real(field, sizeof field, p.bytes, kind, 0)) + unsigned(field[3]);
  return sum;
}

double ns_per_value(const std::vector<pattern> &values, int kind, unsigned &sum) {
  auto start = std::chrono::steady_clock::now();
  sum += pass(values, kind);
  std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
  return t.count() / double(values.size());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: format_real_cost KIND COUNT [--time]\n");
    return 2;
  }
  int kind = std::atoi(argv[1]);
  size_t count = size_t(std::atol(argv[2]));
  std::vector<pattern> values(count);
  for (pattern &p : values) p = random_finite(kind);
  unsigned sum = 0;
  if (argc < 4 || std::string(argv[3]) != "--time") {
    sum = pass(values, kind);
    return sum == 1 ? 1 : 0;  // keeps the results alive
  }
  double cold = ns_per_value(values, kind, sum), warm = 1e30;
  for (int i = 0; i < 5; ++i) {
    double t = ns_per_value(values, kind, sum);
    if (t < warm) warm = t;
  }
  std::vector<unsigned char> other(64u << 20, 1);
  for (size_t i = 0; i < other.size(); i += 64) sum += other[i]++;
  double evicted = ns_per_value(values, kind, sum);
  std::printf("kind %d, %zu values: cold %.1f ns, warm %.1f ns (cold/warm %.2f), after eviction %.1f ns  [%u]\n",
              kind, count, cold, warm, cold / warm, evicted, sum & 1);
  return 0;
}
