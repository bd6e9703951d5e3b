// The four real formats, described once: widths, bias, integer bit, storage
// and byte order, from which unpacking a bit pattern, packing one, the
// special values and the limits of decimal input all follow.
//
// A bit pattern is the format's encoding read as one unsigned number:
//   kind 4, 8   low: the 32 or 64 bits             high: 0
//   kind 10     low: the 64-bit significand        high: the 16 bits of sign
//               (integer bit explicit)                   and biased exponent
//   kind 16     low: bits 63..0                    high: bits 127..64
// so every step works on numbers, and only load_real and store_real know how
// the bytes lie in memory.
#pragma once

#include "convert/real_formats.h"
#include "convert/uint128.h"

#include <cstddef>
#include <cstdint>

struct binary_bits {
  uint64_t low;
  uint64_t high;
};

enum class byte_order { little, big };

struct real_format {
  int kind;
  int fraction_bits;          // significand bits below the integer bit
  int exponent_bits;
  bool explicit_integer_bit;  // the encoding stores the integer bit (x87)
  int encoding_bytes;         // bytes of the encoding (the storage may be padded)
  byte_order order;

  constexpr int precision() const { return fraction_bits + 1; }
  constexpr int bias() const { return (1 << (exponent_bits - 1)) - 1; }
  constexpr int max_biased() const { return (1 << exponent_bits) - 1; }
  constexpr int emin() const { return 1 - bias(); }  // the smallest normal is 2^emin
  // Bits of the encoding below the exponent field.
  constexpr int significand_field() const { return fraction_bits + explicit_integer_bit; }
};

constexpr byte_order host_order = reals_big_endian ? byte_order::big : byte_order::little;

constexpr real_format binary32_format{4, 23, 8, false, 4, host_order};
constexpr real_format binary64_format{8, 52, 11, false, 8, host_order};
constexpr real_format extended_format{10, 63, 15, true, 10, host_order};
constexpr real_format binary128_format{16, 112, 15, false, 16, host_order};

// Callers switch on the kind first, so that each format's steps are compiled
// with its widths as constants.
constexpr const real_format *format_of_kind(int kind) {
  return kind == 4 ? &binary32_format : kind == 8 ? &binary64_format
         : kind == 10 ? &extended_format : kind == 16 ? &binary128_format : nullptr;
}

// A finite magnitude significand x 2^exponent, significand = high x 2^64 +
// low below 2^113.  A zero significand is the value zero.
struct binary_value {
  uint64_t high;
  uint64_t low;
  int exponent;
};

enum real_class { REAL_ZERO, REAL_FINITE, REAL_INFINITE, REAL_NAN };

// A value unpacked from its bit pattern: class, sign bit and, for zeros and
// finite values, the magnitude.
struct unpacked_real {
  real_class category;
  bool negative;
  binary_value magnitude;
};

__attribute__((always_inline)) inline unpacked_real unpack(const real_format &f, binary_bits b) {
  const uint128 v = make_uint128(b.high, b.low);
  const int field = f.significand_field();
  const uint128 significand = v & ((uint128(1) << field) - 1);
  const int biased = int(low64(v >> field)) & f.max_biased();
  unpacked_real r{REAL_FINITE, (low64(v >> (field + f.exponent_bits)) & 1) != 0,
                  {high64(significand), low64(significand), 0}};
  const uint128 integer_bit = uint128(1) << f.fraction_bits;
  // Exponent 0 weighs like exponent 1: subnormals, and the x87's
  // pseudo-denormals (exponent 0 with the integer bit), which mean the same.
  r.magnitude.exponent = (biased != 0 ? biased : 1) - f.bias() - f.fraction_bits;
  if (f.explicit_integer_bit) {
    const bool has_integer_bit = (significand & integer_bit) != 0;
    if (biased == f.max_biased()) {
      // Only the integer bit alone is an infinity; without it (pseudo-
      // infinities, pseudo-NaNs) the processor refuses the operand.
      r.category = significand == integer_bit ? REAL_INFINITE : REAL_NAN;
    } else if (biased != 0 && !has_integer_bit) {
      r.category = REAL_NAN;  // an unnormal: refused like a NaN
    } else if (significand == 0) {
      r.category = REAL_ZERO;
    }
    return r;
  }
  if (biased == f.max_biased()) {
    r.category = significand != 0 ? REAL_NAN : REAL_INFINITE;
  } else if (biased == 0) {
    if (significand == 0) r.category = REAL_ZERO;
  } else {
    const uint128 m = significand | integer_bit;  // the implicit integer bit
    r.magnitude.high = high64(m);
    r.magnitude.low = low64(m);
  }
  return r;
}

// The pattern of sign, biased exponent and significand (its integer bit, if
// the format has one, ignored where the encoding does not store it).
inline binary_bits pack(const real_format &f, bool negative, int biased, uint128 significand) {
  const int field = f.significand_field();
  const uint128 stored = significand & ((uint128(1) << field) - 1);
  const uint128 v = uint128(negative) << (field + f.exponent_bits) |
                    uint128(unsigned(biased)) << field | stored;
  return {low64(v), high64(v)};
}

inline binary_bits infinity_bits(const real_format &f, bool negative) {
  return pack(f, negative, f.max_biased(), uint128(1) << f.fraction_bits);
}

// A quiet NaN: the first fraction bit set, the payload in the bits below it.
inline binary_bits quiet_nan_bits(const real_format &f, bool negative, uint64_t payload) {
  const uint128 quiet = uint128(1) << (f.fraction_bits - 1);
  return pack(f, negative, f.max_biased(),
              uint128(1) << f.fraction_bits | quiet | (uint128(payload) & (quiet - 1)));
}

namespace formats_detail {
// n <= 8 bytes as a number, the first byte the least significant (little)
// or the most significant (big).
inline uint64_t load_word(const unsigned char *p, int n, byte_order order) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i)
    v |= uint64_t(p[order == byte_order::little ? i : n - 1 - i]) << (8 * i);
  return v;
}
inline void store_word(unsigned char *p, uint64_t v, int n, byte_order order) {
  for (int i = 0; i < n; ++i) p[order == byte_order::little ? i : n - 1 - i] = (unsigned char)(v >> (8 * i));
}
}  // namespace formats_detail

// The pattern of the value stored at p.  The low word holds the first eight
// bytes of a little-endian encoding and the last eight of a big-endian one.
__attribute__((always_inline)) inline binary_bits load_real(const real_format &f, const void *p) {
  const auto *b = static_cast<const unsigned char *>(p);
  const int n = f.encoding_bytes, low_bytes = n < 8 ? n : 8, high_bytes = n - low_bytes;
  if (f.order == host_order && !reals_big_endian) {  // the common case: plain loads
    binary_bits r{0, 0};
    __builtin_memcpy(&r.low, b, size_t(low_bytes));
    if (high_bytes != 0) __builtin_memcpy(&r.high, b + 8, size_t(high_bytes));
    return r;
  }
  using namespace formats_detail;
  if (f.order == byte_order::little)
    return {load_word(b, low_bytes, f.order), load_word(b + 8, high_bytes, f.order)};
  return {load_word(b + high_bytes, low_bytes, f.order), load_word(b, high_bytes, f.order)};
}

// Stores the pattern as load_real reads it.
__attribute__((always_inline)) inline void store_real(const real_format &f, binary_bits v, void *p) {
  auto *b = static_cast<unsigned char *>(p);
  const int n = f.encoding_bytes, low_bytes = n < 8 ? n : 8, high_bytes = n - low_bytes;
  if (f.order == host_order && !reals_big_endian) {
    __builtin_memcpy(b, &v.low, size_t(low_bytes));
    if (high_bytes != 0) __builtin_memcpy(b + 8, &v.high, size_t(high_bytes));
    return;
  }
  using namespace formats_detail;
  if (f.order == byte_order::little) {
    store_word(b, v.low, low_bytes, f.order);
    store_word(b + 8, v.high, high_bytes, f.order);
  } else {
    store_word(b + high_bytes, v.low, low_bytes, f.order);
    store_word(b, v.high, high_bytes, f.order);
  }
}
