// What each platform provides for the four real kinds, in one place:
//
//   kind  x86-64 and i686                      aarch64
//   4     float                                float
//   8     double                               double
//   10    long double, the x87 hardware type   no hardware type: the 80-bit
//         (16 bytes of storage on x86-64,      x87 bit pattern in the 16 bytes
//         12 on i686)                          x86-64 uses, the rest zero
//   16    __float128                           long double
//
// Binary128 arithmetic (the demonstration's) is done in software by the
// compiler's support library on both.  Reals lie in memory in the platform's
// byte order (reals_big_endian; every platform supported so far is
// little-endian); convert/formats.h reads and writes them through it.
#pragma once

#include <cfloat>
#include <cstddef>

constexpr bool reals_big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

#if defined(__x86_64__) || defined(__i386__)
#define QL_X87_LONG_DOUBLE 1
typedef __float128 binary128_t;
static_assert(LDBL_MANT_DIG == 64, "long double is the x87 extended format here");
#elif defined(__aarch64__)
#define QL_X87_LONG_DOUBLE 0
typedef long double binary128_t;
static_assert(LDBL_MANT_DIG == 113, "long double is binary128 here");
#else
#error "real_formats.h: say what this platform provides for kinds 10 and 16"
#endif

static_assert(sizeof(binary128_t) == 16);

// |v|: the sign bit (in the most significant byte) cleared, of zeros and NaNs too.  Bit
// work rather than a compiler built-in, which not every compiler has for
// __float128.
inline binary128_t binary128_abs(binary128_t v) {
  unsigned char b[sizeof v];
  __builtin_memcpy(b, &v, sizeof v);
  b[reals_big_endian ? 0 : sizeof v - 1] &= 0x7F;
  __builtin_memcpy(&v, b, sizeof v);
  return v;
}

// Bytes of storage of one kind-10 real: that of the x87 long double where it
// exists, else the 16 bytes of x86-64, so a kind-10 item looks the same in
// memory on x86-64 and aarch64.
constexpr size_t kind10_storage = QL_X87_LONG_DOUBLE ? sizeof(long double) : 16;

// Bytes of storage of one real of the kind (4, 8, 10 or 16); any other kind is
// passed on as its own number, for the editing to refuse.
constexpr size_t real_storage(int kind) {
  return kind == 10 ? kind10_storage : static_cast<size_t>(kind);
}
