// The fixed layout's short expansion on its own, against the exact decimal
// expansion of tests/support rounded by hand: values on the edges of its
// bounds (one fraction word and two, 256 fraction bits and 257, integer
// parts of 126 bits and 127), the exact digits ending at the cut, ties
// there, carries through nines into the integer part and into a new
// integer digit, and random magnitudes, each at room for its text and one
// byte less.
#include "convert/exact_decimal.h"
#include "tests/support/rounded_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using u128 = unsigned __int128;

int bit_length(u128 v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// Whether sig x 2^e lies within the short expansion's stated bounds.
bool short_bounds(u128 sig, int e) { return e >= 0 ? bit_length(sig) + e <= 126 : -e <= 256; }

// One call with exactly `room` bytes, the text (point placed) or "no room"
// or "long"; the bytes past the room must stay untouched.
std::string call(u128 sig, int e, int count, size_t room) {
  std::vector<char> buffer(room + 8, '#');
  const binary_value m{uint64_t(sig >> 64), uint64_t(sig), e};
  const long long tail = count > 0 ? 1ll + count : 0;
  const int n = exact_decimal_fixed(m, count, buffer.data(), (long long)room, tail);
  EXPECT_EQ(std::string(buffer.data() + room, 8), std::string(8, '#')) << "written past the room";
  if (n < 0) return "no room";
  if (n == 0) {
    EXPECT_EQ(std::string(buffer.data(), room), std::string(room, '#')) << "written while declining";
    return "long";
  }
  if (count > 0) buffer[size_t(n)] = '.';
  return std::string(buffer.data(), size_t(n + tail));
}

void check(u128 sig, int e, int count) {
  SCOPED_TRACE("sig " + std::to_string(uint64_t(sig >> 64)) + ":" + std::to_string(uint64_t(sig)) +
               " e " + std::to_string(e) + " count " + std::to_string(count));
  const std::string expected = rounded::fixed(reference::exact_decimal(sig, e), count);
  if (!short_bounds(sig, e)) {
    EXPECT_EQ(call(sig, e, count, expected.size()), "long");
    return;
  }
  EXPECT_EQ(call(sig, e, count, expected.size()), expected);
  EXPECT_EQ(call(sig, e, count, expected.size() - 1), "no room");
}

TEST(ExactFixed, EdgesOfTheShortExpansion) {
  const u128 one = 1, top113 = (one << 113) - 1;
  struct {
    u128 sig;
    int e;
    std::vector<int> counts;
  } cases[] = {
      // 1 + 2^-52: the last exact digit a 5
      {(one << 52) + 1, -52, {0, 17, 38, 50, 51, 52, 53, 1000}},
      {1, -1, {0, 1}},                                            // 0.5: a tie to the even 0
      {3, -1, {0, 1}},                                            // 1.5 and 2.5: ties up and down
      {5, -1, {0, 1}},
      {19, -1, {0}},                                              // 9.5: 10, a new integer digit
      {(one << 53) - 1, -53, {0, 1, 15, 16, 17, 40, 52, 53}},     // 1 - 2^-53: nines carried into 1
      {0x1F3FFFFFFFFFFFull, -43, {0, 1, 2, 12, 13, 14, 43, 60}},  // just below 1000: 1000.0..
      {~uint64_t(0), -64, {0, 1, 19, 20, 63, 64, 65}},            // one word, every bit set
      {1, -64, {0, 63, 64, 300}},
      {1, -65, {0, 64, 65, 66}},                                  // two words
      {top113, -113, {0, 1, 33, 34, 112, 113, 114, 200}},
      {top113, -128, {0, 63, 64, 65, 127, 128, 129}},             // both words full
      {(one << 112) + 1, -127, {0, 62, 63, 64, 125, 126, 127}},
      {(one << 112) + 1, -113, {0, 1}},                           // a half in the upper word, more below
      // Two words whose first step carries from the lower product into the
      // upper: 100 x 0x30A3D70A3D70A3D7 = 2^64 - 4 mod 2^64, plus 50 from
      // the lower word 2^63.
      {0x6147AE147AE147AFull, -65, {1, 2, 65}},
      {top113, -200, {0, 60, 199, 200, 201}},
      {1, -149, {0, 44, 45, 148, 149, 150}},                      // binary32's least subnormal
      {1, -256, {0, 77, 78, 255, 256, 257}},                      // the last short fraction
      {1, -257, {0, 300}},                                        // the first that is not
      {top113, -257, {0, 40}},
      {(one << 64) + 1, -1, {0, 1, 2}},                           // a two-word integer part
      {top113, 13, {0, 3}},                                       // 126 integer bits
      {top113, 14, {0}},                                          // 127: not short
      {1, 125, {0, 2}},
      {(one << 112) + 1, -40, {0, 1, 39, 40, 41}},
  };
  for (const auto &c : cases)
    for (int count : c.counts) check(c.sig, c.e, count);
  for (int count = 0; count <= 600; ++count) check(3, -1, count);  // 1.5: every run of zeros to 599
}

TEST(ExactFixed, RandomMagnitudes) {
  std::mt19937_64 rng(20261221);
  for (int i = 0; i < 3000; ++i) {
    const int bits = std::uniform_int_distribution<int>(1, 113)(rng);
    const u128 sig = (u128(rng()) << 64 | rng()) >> (128 - bits) | u128(1) << (bits - 1);
    const int e = std::uniform_int_distribution<int>(-270, 20)(rng);
    const int s = e < 0 ? -e : 0;
    for (int count : {0, int(rng() % 40), s > 0 ? s - 1 : 0, s, s + 1, int(rng() % 300)})
      check(sig, e, count);
  }
}

}  // namespace
