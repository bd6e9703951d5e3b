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
// the 16-byte slot are not part of the value.  convert/formats.h reads and
// writes every kind through reals_big_endian.
#pragma once

#include <cfloat>
#include <cstddef>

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
