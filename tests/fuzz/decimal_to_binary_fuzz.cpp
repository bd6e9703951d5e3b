// Decimal to binary under arbitrary bytes, against the exact reference of
// tests/support.  The first byte picks the kind, the rest is the text (not
// terminated): both must agree on whether it is a number, and on every bit
// of the value when it is one.
#include "fuzz_check.h"
#include "convert/decimal_to_binary.h"
#include "tests/support/decimal_reference.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const int kinds[] = {4, 8, 10, 16};
  const int kind = kinds[data[0] % 4];
  const char *text = reinterpret_cast<const char *>(data + 1);
  binary_bits got{0x5A5A, 0xA5A5};
  const bool ok = decimal_to_binary(text, size - 1, kind, &got);
  reference::bits want;
  const bool want_ok = reference::decimal_to_binary(std::string(text, size - 1), kind, &want);
  FUZZ_CHECK(ok == want_ok, "kind %d: accepted %d, the reference %d", kind, ok, want_ok);
  if (!ok) {
    FUZZ_CHECK(got.low == 0x5A5A && got.high == 0xA5A5, "a rejected text changed the result");
    return 0;
  }
  FUZZ_CHECK(got.low == want.low && got.high == want.high,
             "kind %d: %016llx %016llx, the reference %016llx %016llx", kind,
             static_cast<unsigned long long>(got.high), static_cast<unsigned long long>(got.low),
             static_cast<unsigned long long>(want.high), static_cast<unsigned long long>(want.low));
  return 0;
}
