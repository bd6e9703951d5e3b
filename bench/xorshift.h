// The benchmarks' source of values: xorshift64 from a fixed seed, so that
// every run measures the same values.
#pragma once

#include <cstdint>

inline uint64_t next_random() {
  static uint64_t state = 0x9E3779B97F4A7C15ull;
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}
