// Binary-to-decimal conversion under arbitrary bit patterns and digit
// counts, against the exact reference of tests/support/exact_decimal.h.
//
// Input: one control byte, then the value's bytes (little-endian,
// zero-padded).  Control bits 0-1: the format (binary32, binary64, x87
// extended, binary128); bit 2: significant digits (0) or digits after the
// point (1); a second byte, taken modulo 38, is the digit count.
//
// A finite value must convert exactly as the reference says, or be refused
// only where the request lies outside the documented bounds; an infinity or
// a NaN must be refused.  A nonzero value of a one-word kind at 1 to 18
// significant digits goes through binary_to_decimal_spaced too: the same
// digits on either side of its gap, nothing written past its scratch.
#include "fuzz_check.h"
#include "convert/binary_to_decimal.h"
#include "tests/support/exact_decimal.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  int kind = data[0] & 3;
  decimal_format format = data[0] & 4 ? DECIMAL_FRACTION : DECIMAL_SIGNIFICANT;
  int count = data[1] % 38;
  unsigned char raw[16] = {};
  std::memcpy(raw, data + 2, size - 2 < sizeof raw ? size - 2 : sizeof raw);

  char got[decimal_max_digits + 1];
  int exponent = 0;
  bool ok;
  static constexpr int kinds[4] = {4, 8, 10, 16};
  const real_format &f = *format_of_kind(kinds[kind]);
  const binary_bits bits = load_real(f, raw);
  unpacked_real v = unpack(f, bits);
  ok = real_to_decimal(f.kind, bits, format, count, got, &exponent);
  if (v.category == REAL_INFINITE || v.category == REAL_NAN) {
    FUZZ_CHECK(!ok, "an infinity or NaN converted");
    return 0;
  }
  exact::u128 sig = exact::u128(v.magnitude.high) << 64 | v.magnitude.low;
  int e = v.magnitude.exponent;
  if (format == DECIMAL_SIGNIFICANT) {
    if (count < 1) {
      FUZZ_CHECK(!ok, "0 significant digits accepted");
      return 0;
    }
    FUZZ_CHECK(ok, "kind %d, %d significant digits refused", kind, count);
    exact::digits want = exact::significant(sig, e, count);
    FUZZ_CHECK(std::string(got, size_t(count)) == want.text && exponent == want.exponent,
               "kind %d s=%d: got %.*s x %d, want %s x %d", kind, count, count, got, exponent,
               want.text.c_str(), want.exponent);
    if (kind < 3 && v.category == REAL_FINITE && count <= 18) {
      char spaced[40];
      std::memset(spaced, '#', sizeof spaced);
      int x = binary_to_decimal_spaced(v.magnitude.low, e, count, spaced);
      std::string digits = spaced[0] + std::string(spaced + 2, size_t(count - 1));
      FUZZ_CHECK(digits == want.text && x == want.exponent, "kind %d s=%d spaced: got %s x %d",
                 kind, count, digits.c_str(), x);
      size_t rest = sizeof spaced - size_t(count) - 5;
      FUZZ_CHECK(std::string(spaced + count + 5, rest) == std::string(rest, '#'),
                 "kind %d s=%d spaced: written past its scratch", kind, count);
    }
    return 0;
  }
  // Digits after the point: refused only when the rounded value has more
  // than decimal_max_digits digits (or lies near that many).
  int x = sig == 0 ? -1 : exact::decimal_exponent(sig, e);
  if (!ok) {
    FUZZ_CHECK(x + 1 + count >= decimal_max_digits, "kind %d q=%d refused with %d integer digits",
               kind, count, x + 1);
    return 0;
  }
  exact::digits want = exact::fixed(sig, e, count);
  size_t len = size_t(exponent + count);
  FUZZ_CHECK(std::string(got, len) == want.text && exponent == want.exponent,
             "kind %d q=%d: got %.*s (%d integer digits), want %s (%d)", kind, count, int(len), got,
             exponent, want.text.c_str(), want.exponent);
  return 0;
}
