// quadfmt's token parser under arbitrary bytes.
//
// The whole input is one token, not terminated (libFuzzer hands over an
// exact-size heap copy, so any read past it is caught).  The status must be
// the one the token format calls for, worked out here independently, and an
// accepted item must hold exactly the value its text names: a bit pattern
// digit for digit, a decimal number as the exact reference rounds it, and
// infinity and NaN as the C library (or libquadmath) reads them.
#include "fuzz_check.h"
#include "convert/real_formats.h"
#include "tests/support/decimal_reference.h"
#include "tools/quadfmt_parse.h"

#include <quadmath.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

size_t part_size(int kind) { return real_storage(kind); }

bool hex_prefixed(const std::string &s) {
  return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// The expected status of one value text, and its bytes when it is good.
parse_status expect_value(const std::string &s, int kind, unsigned char *out) {
  size_t digits = size_t(hex_digits(kind));
  if (hex_prefixed(s)) {
    if (s.size() != 2 + digits) return PARSE_BAD_HEX;
    for (size_t i = 0; i < digits; i += 2) {
      unsigned byte;
      if (!std::isxdigit(static_cast<unsigned char>(s[2 + i])) ||
          !std::isxdigit(static_cast<unsigned char>(s[3 + i])) ||
          std::sscanf(s.substr(2 + i, 2).c_str(), "%2x", &byte) != 1)
        return PARSE_BAD_HEX;
      out[digits / 2 - 1 - i / 2] = static_cast<unsigned char>(byte);
    }
    return PARSE_OK;
  }
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return PARSE_BAD_NUMBER;
  size_t sign = s[0] == '+' || s[0] == '-';
  if (hex_prefixed(s.substr(sign))) return PARSE_BAD_NUMBER;
  reference::bits b;
  if (reference::decimal_to_binary(s, kind, &b)) {
    for (int k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(b.low >> (8 * k));
    for (int k = 0; k < 8; ++k) out[8 + k] = static_cast<unsigned char>(b.high >> (8 * k));
    std::memset(out + (kind == 10 ? 10 : kind), 0, 16 - (kind == 10 ? 10 : kind));
    return PARSE_OK;
  }
  // Infinity and NaN.  s.c_str() stops at an embedded NUL, and so does the
  // conversion.  libquadmath drops the sign of a NaN; the parser keeps it.
  const char *t = s.c_str();
  char *end;
  switch (kind) {
    case 4: { float v = std::strtof(t, &end); std::memcpy(out, &v, 4); break; }
    case 8: { double v = std::strtod(t, &end); std::memcpy(out, &v, 8); break; }
    case 10: { long double v = std::strtold(t, &end); std::memcpy(out, &v, 10); break; }
    default: {
      __float128 v = strtoflt128(t, &end);
      std::memcpy(out, &v, 16);
      if (s[0] == '-') out[15] |= 0x80;
      break;
    }
  }
  return end == t + s.size() ? PARSE_OK : PARSE_BAD_NUMBER;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *tok = reinterpret_cast<const char *>(data);
  item_t item;
  std::memset(&item, 0xA5, sizeof item);
  parse_status got = parse_item(tok, size, &item);
  std::string t(tok, size);

  // The reader's shortcut for a real bit pattern at the start of its buffer
  // takes exactly what parse_item takes as one, whatever follows it.
  real_bits bits;
  const size_t bits_len = parse_real_bits(tok, size, &bits);
  if (bits_len != 0) {
    item_t whole;
    const size_t prefix = bits.kind >= 10 ? 4 : 3;  // "rK:"
    FUZZ_CHECK(parse_item(tok, bits_len, &whole) == PARSE_OK && whole.type == ITEM_REAL &&
                   whole.kind == bits.kind && hex_prefixed(std::string(tok + prefix, 2)) &&
                   std::memcmp(whole.value, bits.value, sizeof bits.value) == 0,
               "bit pattern of %zu bytes at the start is not the item parse_item makes",
               bits_len);
  }

  if (t.compare(0, 2, "a:") == 0) {
    FUZZ_CHECK(got == PARSE_OK && item.type == ITEM_CHARACTER && item.kind == 1 &&
                   item.text == tok + 2 && item.len == size - 2,
               "character token: status %d", int(got));
    return 0;
  }

  int kind = 0;
  size_t prefix = 0;
  if (!t.empty() && (t[0] == 'r' || t[0] == 'c')) {
    for (int k : {4, 8, 10, 16}) {
      std::string p = std::to_string(k) + ":";
      if (t.compare(1, p.size(), p) == 0) kind = k, prefix = 1 + p.size();
    }
  }
  if (kind == 0) {
    FUZZ_CHECK(got == PARSE_UNKNOWN_TYPE && item.kind == 0, "unknown type: status %d kind %d",
               int(got), item.kind);
    return 0;
  }
  bool complex = t[0] == 'c';
  FUZZ_CHECK(item.kind == kind && item.type == (complex ? ITEM_COMPLEX : ITEM_REAL),
             "kind %d type %d, wanted kind %d", item.kind, int(item.type), kind);

  std::string v = t.substr(prefix);
  alignas(16) unsigned char want[32] = {};
  parse_status expected;
  if (!complex) {
    expected = expect_value(v, kind, want);
  } else {
    size_t comma = v.find(',');
    if (comma == std::string::npos) {
      expected = PARSE_NO_COMMA;
    } else {
      expected = expect_value(v.substr(0, comma), kind, want);
      if (expected == PARSE_OK)
        expected = expect_value(v.substr(comma + 1), kind, want + part_size(kind));
    }
  }
  FUZZ_CHECK(got == expected, "status %d, wanted %d", int(got), int(expected));
  if (got != PARSE_OK) return 0;
  if (!complex && hex_prefixed(v))
    FUZZ_CHECK(bits_len == size, "real bit pattern of %zu bytes read as %zu", size, bits_len);
  size_t n = (complex ? 2 : 1) * part_size(kind);
  FUZZ_CHECK(item.size == n, "size %zu, wanted %zu", item.size, n);
  // Bytes beyond the value (kind 10's padding, the unused half) are zero.
  FUZZ_CHECK(std::memcmp(item.value, want, sizeof want) == 0, "value bytes differ");
  return 0;
}
