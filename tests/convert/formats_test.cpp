// The formats' traits: patterns unpacked into class, sign and magnitude,
// packed back, the special values, and the bytes of both byte orders.
#include "convert/formats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One pattern and what unpack should make of it. The bits are written low word first, but the
// magnitude as high word, low word, exponent, and stands for (high x 2^64 + low) x 2^exponent.
struct unpack_case {
  const real_format *f;
  binary_bits bits;
  real_class category;
  bool negative;
  binary_value magnitude;  // zeros and finite values only
};

// In the first row 0x3F800000 is 1: 0x800000 is 2^23, times 2^-23. Subnormals and zeros carry the
// exponent of the format's lowest bit, -149 in binary32. The rows with {} as magnitude are
// infinities and NaNs, whose magnitude isn't compared.
const unpack_case unpack_cases[] = {
    {&binary32_format, {0x3F800000, 0}, REAL_FINITE, false, {0, 0x800000, -23}},
    {&binary32_format, {0x80000001, 0}, REAL_FINITE, true, {0, 1, -149}},
    {&binary32_format, {0x80000000, 0}, REAL_ZERO, true, {0, 0, -149}},
    {&binary32_format, {0x7F800000, 0}, REAL_INFINITE, false, {}},
    {&binary32_format, {0xFFC00001, 0}, REAL_NAN, true, {}},
    {&binary64_format, {0x7FEFFFFFFFFFFFFF, 0}, REAL_FINITE, false, {0, 0x1FFFFFFFFFFFFF, 971}},
    {&binary64_format, {0x000FFFFFFFFFFFFF, 0}, REAL_FINITE, false, {0, 0xFFFFFFFFFFFFF, -1074}},
    {&binary64_format, {0xFFF0000000000000, 0}, REAL_INFINITE, true, {}},
    // x87: the integer bit is stored; pseudo-denormals weigh like denormals,
    // unnormals and pseudo-infinities are refused like NaNs.
    {&extended_format, {0x8000000000000000, 0x3FFF}, REAL_FINITE, false, {0, 1ull << 63, -63}},
    {&extended_format, {0x8000000000000000, 0x0000}, REAL_FINITE, false, {0, 1ull << 63, -16445}},
    {&extended_format, {0x0000000000000001, 0x8000}, REAL_FINITE, true, {0, 1, -16445}},
    {&extended_format, {0x0000000000000000, 0x8000}, REAL_ZERO, true, {0, 0, -16445}},
    {&extended_format, {0x4000000000000000, 0x3FFF}, REAL_NAN, false, {}},
    {&extended_format, {0x8000000000000000, 0xFFFF}, REAL_INFINITE, true, {}},
    {&extended_format, {0x0000000000000000, 0x7FFF}, REAL_NAN, false, {}},
    {&binary128_format, {0, 0x3FFF000000000000}, REAL_FINITE, false, {1ull << 48, 0, -112}},
    {&binary128_format, {1, 0x8000000000000000}, REAL_FINITE, true, {0, 1, -16494}},
    {&binary128_format, {0, 0x7FFF000000000000}, REAL_INFINITE, false, {}},
    {&binary128_format, {1, 0x7FFF000000000000}, REAL_NAN, false, {}},
};

TEST(Formats, UnpackGivesClassSignAndMagnitude) {
  for (const unpack_case &c : unpack_cases) {
    unpacked_real v = unpack(*c.f, c.bits);
    // The rows share the checks below, so the trace names the format and the pattern, high word
    // first, in any failure.
    SCOPED_TRACE(testing::Message() << "kind " << c.f->kind << std::hex << " " << c.bits.high
                                    << ":" << c.bits.low);
    EXPECT_EQ(v.category, c.category);
    EXPECT_EQ(v.negative, c.negative);
    if (c.category == REAL_FINITE || c.category == REAL_ZERO) {
      EXPECT_EQ(v.magnitude.high, c.magnitude.high);
      EXPECT_EQ(v.magnitude.low, c.magnitude.low);
      EXPECT_EQ(v.magnitude.exponent, c.magnitude.exponent);
    }
  }
}

// pack is unpack's inverse on every finite pattern of the table.
TEST(Formats, PackRebuildsFinitePatterns) {
  for (const unpack_case &c : unpack_cases) {
    const real_format &f = *c.f;
    if (c.category != REAL_FINITE && c.category != REAL_ZERO) continue;
    unpacked_real v = unpack(f, c.bits);
    // Binary128 magnitudes need 113 bits, so both words are joined before the shift that looks for
    // the integer bit.
    uint128 m = make_uint128(v.magnitude.high, v.magnitude.low);
    // The biased exponent back from the weight of the lowest bit; a value
    // without its integer bit is a subnormal (biased 0).
    bool normal = (m >> f.fraction_bits) != 0;
    // For 1 in binary32 this gives -23 + 127 + 23 = 127, the exponent field of 0x3F800000.
    int biased = normal ? v.magnitude.exponent + f.bias() + f.fraction_bits : 0;
    // A pseudo-denormal has its integer bit set and passes for normal above, where -16445 + 16383
    // + 63 gives 1; its stored field is 0, and without this line the high word would come back as
    // 1. The mask leaves out the sign.
    if (f.explicit_integer_bit && (c.bits.high & 0x7FFF) == 0) biased = 0;  // pseudo-denormal
    // The magnitude goes in with its integer bit, so the comparison holds only if pack drops that
    // bit where the format doesn't store it.
    binary_bits b = pack(f, v.negative, biased, m);
    EXPECT_EQ(b.low, c.bits.low) << "kind " << f.kind;
    EXPECT_EQ(b.high, c.bits.high) << "kind " << f.kind;
  }
}

TEST(Formats, SpecialValues) {
  struct row {
    const real_format *f;
    binary_bits infinity, nan_with_payload_5;
  };
  // All rows are negative, so the sign bit is checked too. The payload 5 sits in the lowest bits,
  // below the quiet bit. The x87 patterns also need the stored integer bit: an infinity without it
  // unpacks as a NaN in the table above.
  const row rows[] = {
      {&binary32_format, {0xFF800000, 0}, {0xFFC00005, 0}},
      {&binary64_format, {0xFFF0000000000000, 0}, {0xFFF8000000000005, 0}},
      {&extended_format, {0x8000000000000000, 0xFFFF}, {0xC000000000000005, 0xFFFF}},
      {&binary128_format, {0, 0xFFFF000000000000}, {5, 0xFFFF800000000000}},
  };
  for (const row &r : rows) {
    binary_bits inf = infinity_bits(*r.f, true), nan = quiet_nan_bits(*r.f, true, 5);
    EXPECT_EQ(inf.low, r.infinity.low) << r.f->kind;
    EXPECT_EQ(inf.high, r.infinity.high) << r.f->kind;
    EXPECT_EQ(nan.low, r.nan_with_payload_5.low) << r.f->kind;
    EXPECT_EQ(nan.high, r.nan_with_payload_5.high) << r.f->kind;
    EXPECT_EQ(unpack(*r.f, inf).category, REAL_INFINITE);
    EXPECT_EQ(unpack(*r.f, nan).category, REAL_NAN);
  }
}

// The bytes of one pattern in each byte order, and back.
TEST(Formats, BytesInEitherOrder) {
  for (const real_format *base : {&binary32_format, &extended_format, &binary128_format}) {
    // Byte k of the value, counted from the lowest, holds k + 1, so a misplaced byte shows its
    // origin.
    const binary_bits v = {0x0807060504030201ull, 0x100F0E0D0C0B0A09ull};
    const int n = base->encoding_bytes;
    // Cuts the value to the encoding's n bytes: four keep 0x04030201. The widths 8 and 16 are
    // cases of their own because shifting a 64-bit word by 64 is undefined; for 16, 0 - 1 wraps to
    // a mask of all ones.
    const binary_bits want = {n < 8 ? v.low & ((1ull << 8 * n) - 1) : v.low,
                              n > 8 ? v.high & ((n == 16 ? 0 : 1ull << 8 * (n - 8)) - 1) : 0};
    for (byte_order order : {byte_order::little, byte_order::big}) {
      // The order is set on a copy, as the format objects are shared by the other tests.
      real_format f = *base;
      f.order = order;
      unsigned char bytes[16] = {};
      store_real(f, want, bytes);
      for (int i = 0; i < n; ++i) {
        // Byte i of a little-endian encoding holds bits 8i..8i+7.
        int weight = order == byte_order::little ? i : n - 1 - i;
        // A big-endian binary32 is stored as 4, 3, 2, 1: byte 0 has weight 3 and holds 4.
        EXPECT_EQ(bytes[i], weight + 1) << "kind " << f.kind << " byte " << i;
      }
      // The value was cut to n bytes beforehand, so this also demands zeros in the bits that the
      // encoding doesn't hold.
      binary_bits back = load_real(f, bytes);
      EXPECT_EQ(back.low, want.low) << "kind " << f.kind;
      EXPECT_EQ(back.high, want.high) << "kind " << f.kind;
    }
  }
}

}  // namespace
