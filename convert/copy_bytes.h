// Short copies as two overlapping fixed-size moves of the length's size class,
// for the digit strings and texts of one field: no call, no loop.
#pragma once

#include <cstddef>

// n <= 64 bytes from `from` to `to` (distinct buffers): two overlapping
// moves of n's size class.
inline void copy_bytes(char *to, const char *from, size_t n) {
  if (n >= 16) {
    if (n > 48) {
      __builtin_memcpy(to, from, 32);
      __builtin_memcpy(to + n - 32, from + n - 32, 32);
    } else if (n > 32) {
      __builtin_memcpy(to, from, 32);
      __builtin_memcpy(to + n - 16, from + n - 16, 16);
    } else {
      __builtin_memcpy(to, from, 16);
      __builtin_memcpy(to + n - 16, from + n - 16, 16);
    }
  } else if (n >= 4) {
    if (n >= 8) {
      __builtin_memcpy(to, from, 8);
      __builtin_memcpy(to + n - 8, from + n - 8, 8);
    } else {
      __builtin_memcpy(to, from, 4);
      __builtin_memcpy(to + n - 4, from + n - 4, 4);
    }
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
