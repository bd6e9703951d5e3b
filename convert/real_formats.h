// What each platform provides for the four real kinds, in one place:
//
//   kind  x86-64 and i686             aarch64              s390x
//   4     float                       float                float
//   8     double                      double               double
//   10    long double, the x87        no hardware type: the 80-bit x87 bit
//         hardware type (16 bytes     pattern in 16 bytes of storage, the
//         of storage on x86-64, 12    rest zero (see below)
//         on i686)
//   16    __float128                  long double          long double
//
// Binary128 arithmetic (the demonstration's) is done in software by the
// compiler's support library on x86 and aarch64 and in hardware on s390x.
// Every real lies in memory in the machine's own byte order: little-endian on
// x86 and aarch64, big-endian on s390x.
//
// The 80-bit pattern of kind 10 is the 64-bit significand (integer bit
// explicit) and the 16 bits of sign and biased exponent.  Little-endian
// machines store it as the x87 does: the significand in bytes 0-7, least
// significant byte first, then sign and exponent in bytes 8-9.  A big-endian
// machine stores the same 80-bit number most significant byte first: sign and
// exponent in bytes 0-1, then the significand in bytes 2-9.  Bytes 10-15 of
// the 16-byte slot are not part of the value.
#pragma once

#include <cfloat>
#include <cstddef>

#include <cstdint>

constexpr bool reals_big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
static_assert(reals_big_endian || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "reals are taken apart as big- or little-endian bytes");

#if defined(__x86_64__) || defined(__i386__)
#define QL_X87_LONG_DOUBLE 1
typedef __float128 binary128_t;
static_assert(LDBL_MANT_DIG == 64, "long double is the x87 extended format here");
#elif defined(__aarch64__) || defined(__s390x__)
#define QL_X87_LONG_DOUBLE 0
typedef long double binary128_t;
static_assert(LDBL_MANT_DIG == 113, "long double is binary128 here");
#else
#error "real_formats.h: say what this platform provides for kinds 10 and 16"
#endif

static_assert(sizeof(binary128_t) == 16);

// |v|: the sign bit (in the most significant byte) cleared, of zeros and
// NaNs too.  Bit work rather than a compiler built-in, which not every
// compiler has for __float128.
inline binary128_t binary128_abs(binary128_t v) {
  unsigned char b[sizeof v];
  __builtin_memcpy(b, &v, sizeof v);
  b[reals_big_endian ? 0 : sizeof v - 1] &= 0x7F;
  __builtin_memcpy(&v, b, sizeof v);
  return v;
}

// Bytes of storage of one kind-10 real: that of the x87 long double where it
// exists, else the 16 bytes of x86-64, so a kind-10 item takes the same room
// on every 64-bit platform.
constexpr size_t kind10_storage = QL_X87_LONG_DOUBLE ? sizeof(long double) : 16;

// Bytes of storage of one real of the kind (4, 8, 10 or 16); any other kind is
// passed on as its own number, for the editing to refuse.
constexpr size_t real_storage(int kind) {
  return kind == 10 ? kind10_storage : static_cast<size_t>(kind);
}

// The bit pattern of one real, as two words: kind 4 and 8 the whole pattern
// in `low`; kind 10 the significand in `low`, sign and exponent in `high`;
// kind 16 bits 63..0 in `low`, bits 127..64 in `high`.
struct real_words {
  uint64_t low;
  uint64_t high;
};

// An unsigned number of n = 2, 4 or 8 bytes at p, in the machine's byte
// order: one load.
inline uint64_t load_native(const unsigned char *p, int n) {
  if (n == 2) {
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
  }
  if (n == 4) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
  }
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}

// The low n = 2, 4 or 8 bytes of v at p, in the machine's byte order.
inline void store_native(unsigned char *p, uint64_t v, int n) {
  if (n == 2) {
    const uint16_t w = static_cast<uint16_t>(v);
    __builtin_memcpy(p, &w, 2);
  } else if (n == 4) {
    const uint32_t w = static_cast<uint32_t>(v);
    __builtin_memcpy(p, &w, 4);
  } else {
    __builtin_memcpy(p, &v, 8);
  }
}

// The pattern of the real of kind 4, 8, 10 or 16 stored at p.
inline real_words load_real(const void *source, int kind) {
  const unsigned char *p = static_cast<const unsigned char *>(source);
  switch (kind) {
    case 4: return {load_native(p, 4), 0};
    case 8: return {load_native(p, 8), 0};
    case 10:
      return reals_big_endian ? real_words{load_native(p + 2, 8), load_native(p, 2)}
                              : real_words{load_native(p, 8), load_native(p + 8, 2)};
    default:
      return reals_big_endian ? real_words{load_native(p + 8, 8), load_native(p, 8)}
                              : real_words{load_native(p, 8), load_native(p + 8, 8)};
  }
}

// Stores the pattern w of a real of kind 4, 8, 10 or 16 at p; the bytes of a
// kind-10 slot beyond the 80 bits become zero.
inline void store_real(void *dest, int kind, real_words w) {
  unsigned char *p = static_cast<unsigned char *>(dest);
  switch (kind) {
    case 4: store_native(p, w.low, 4); break;
    case 8: store_native(p, w.low, 8); break;
    case 10:
      if (reals_big_endian) {
        store_native(p, w.high, 2);
        store_native(p + 2, w.low, 8);
      } else {
        store_native(p, w.low, 8);
        store_native(p + 8, w.high, 2);
      }
      __builtin_memset(p + 10, 0, kind10_storage - 10);
      break;
    default:
      store_native(p + (reals_big_endian ? 8 : 0), w.low, 8);
      store_native(p + (reals_big_endian ? 0 : 8), w.high, 8);
      break;
  }
}
