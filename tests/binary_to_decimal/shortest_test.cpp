// Shortest digits of the wide formats (x87 extended, binary128) through
// quadlist_to_chars against the exact references of tests/support: random
// patterns over the whole range, subnormals, the least significand of a
// binade (its lower neighbour closer) and short significands (scaled
// intervals holding multiples of 10 and of its powers).  QUADLIST_B2D_COUNT
// and QUADLIST_B2D_SEED set the number of patterns per format and the seed,
// as for the other conversions.
#include "tests/support/binary_to_decimal_check.h"
#include "tests/support/shortest_check.h"

#include <quadlist/quadlist.h>

#include <cstring>

namespace {

// A random finite nonzero pattern of kind 10 or 16 (low, high as
// reference::bits lays them out); `shape` picks its class.
reference::bits wide_pattern(int kind, std::mt19937_64 &rng, int shape) {
  const uint64_t r = rng(), s = rng();
  const uint64_t sign = rng() & 1;
  uint64_t biased = 1 + rng() % 32766;
  if (shape == 1) biased = 0;  // subnormal
  if (kind == 10) {
    uint64_t significand = shape == 1 ? r >> (1 + s % 63) : r | 1ull << 63;
    if (shape == 2) significand = 1ull << 63;
    if (shape == 3) significand &= ~0ull << (s % 64) | 1ull << 63;
    if (significand == 0) significand = 1;
    return {significand, sign << 15 | biased};
  }
  uint64_t high = r & 0xFFFFFFFFFFFFull, low = s;
  if (shape == 2) high = low = 0;
  if (shape == 3) {
    const int keep = int(rng() % 112);  // fraction bits kept from the top
    if (keep < 64) {
      low = 0;
      high &= ~0ull << (48 - (keep < 48 ? keep : 48));
    } else {
      low &= ~0ull << (112 - keep);
    }
  }
  if (shape == 1 && high == 0 && low == 0) low = 1;
  return {low, sign << 63 | biased << 48 | high};
}

void check_wide_shortest(int kind) {
  std::mt19937_64 rng(b2d_check::seed() + unsigned(kind));
  const long n = b2d_check::count();
  int failures = 0;
  for (long i = 0; i < n; ++i) {
    const reference::bits b = wide_pattern(kind, rng, int(i % 4));
    unsigned char value[16] = {};
    std::memcpy(value, &b.low, 8);
    std::memcpy(value + 8, &b.high, kind == 10 ? 2 : 8);
    char text[64];
    const quadlist_to_chars_result r =
        quadlist_to_chars(text, text + sizeof text, value, kind, QUADLIST_CHARS_SCIENTIFIC, -1);
    ASSERT_EQ(r.ec, 0);
    const std::string got(text, r.ptr);
    const std::string problem = shortest_check::problem(kind, b, got);
    if (!problem.empty() && failures++ < 10)
      ADD_FAILURE() << "pattern " << std::hex << b.high << ":" << b.low << std::dec << ": " << got << ": "
                    << problem;
  }
  EXPECT_EQ(failures, 0);
}

TEST(ShortestDecimal, ExtendedAgainstTheExactReferences) { check_wide_shortest(10); }
TEST(ShortestDecimal, Binary128AgainstTheExactReferences) { check_wide_shortest(16); }

}  // namespace
