// Token parsing of quadfmt: type prefix, bit patterns and decimal numbers.
#include "tools/quadfmt_parse.h"

#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <quadmath.h>

static_assert(LDBL_MANT_DIG == 64, "kind 10 needs the x87 extended format as long double");

namespace {

// Storage of one real of the kind, as the run-time expects it: kind 10 takes
// the storage of long double (16 bytes on x86-64, 12 on 32-bit Windows), which
// places the imaginary part of a complex where the C compiler puts it.
size_t real_size(int kind) { return kind == 10 ? sizeof(long double) : static_cast<size_t>(kind); }

// The value of each hexadecimal digit character, -1 for any other byte.
constexpr struct hex_table {
  signed char value[256];
  constexpr hex_table() : value{} {
    for (int c = 0; c < 256; ++c)
      value[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                        : static_cast<signed char>(-1);
  }
} hex;

int hex_value(char c) { return hex.value[static_cast<unsigned char>(c)]; }

bool has_hex_prefix(const char *s, size_t len) {
  return len >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// "0x" and the bit pattern, most significant digit first.  The digits map to
// the bytes of the value from the last one down, so for kind 10 the first
// four digits (sign and exponent) land in bytes 9 and 8 and the significand
// in bytes 7 to 0, which is the x87 layout in memory.
parse_status parse_bits(const char *s, size_t len, int kind, unsigned char *out) {
  const size_t digits = static_cast<size_t>(hex_digits(kind));
  if (len != 2 + digits) return PARSE_BAD_HEX;
  const size_t bytes = digits / 2;
  for (size_t i = 0; i < bytes; ++i) {
    const int hi = hex_value(s[2 + 2 * i]);
    const int lo = hex_value(s[3 + 2 * i]);
    if (hi < 0 || lo < 0) return PARSE_BAD_HEX;
    out[bytes - 1 - i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return PARSE_OK;
}

// A decimal number, converted directly in the kind: binary32 by strtof (not
// through double, which could round twice), binary128 by strtoflt128.  The
// whole text must be the number: no leading blank, nothing after it.  The
// C library would also read hexadecimal floating constants; "0x" is kept for
// bit patterns, so a signed "0x" form is rejected rather than read.
parse_status parse_decimal(const char *s, size_t len, int kind, unsigned char *out) {
  if (len == 0 || std::isspace(static_cast<unsigned char>(s[0]))) return PARSE_BAD_NUMBER;
  const size_t sign = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (has_hex_prefix(s + sign, len - sign)) return PARSE_BAD_NUMBER;
  if (len > max_number_length) return PARSE_TOO_LONG;

  char text[max_number_length + 1];
  std::memcpy(text, s, len);
  text[len] = '\0';
  char *end = nullptr;
  switch (kind) {
    case 4: {
      const float v = std::strtof(text, &end);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case 8: {
      const double v = std::strtod(text, &end);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case 10: {
      const long double v = std::strtold(text, &end);
      std::memcpy(out, &v, 10);  // the padding behind the 80 bits stays zero
      break;
    }
    default: {
      const __float128 v = strtoflt128(text, &end);
      std::memcpy(out, &v, sizeof v);
      break;
    }
  }
  // An embedded NUL stops the conversion early and so fails this test too.
  return end == text + len ? PARSE_OK : PARSE_BAD_NUMBER;
}

parse_status parse_value(const char *s, size_t len, int kind, unsigned char *out) {
  if (has_hex_prefix(s, len)) return parse_bits(s, len, kind, out);
  return parse_decimal(s, len, kind, out);
}

// "4:", "8:", "10:" or "16:" at s; returns the kind and the prefix length.
int parse_kind(const char *s, size_t len, size_t *used) {
  if (len >= 2 && (s[0] == '4' || s[0] == '8') && s[1] == ':') {
    *used = 2;
    return s[0] - '0';
  }
  if (len >= 3 && s[0] == '1' && (s[1] == '0' || s[1] == '6') && s[2] == ':') {
    *used = 3;
    return s[1] == '0' ? 10 : 16;
  }
  return 0;
}

}  // namespace

int hex_digits(int kind) {
  switch (kind) {
    case 4: return 8;
    case 8: return 16;
    case 10: return 20;
    case 16: return 32;
    default: return 0;
  }
}

parse_status parse_item(const char *tok, size_t len, item_t *item) {
  std::memset(item, 0, sizeof *item);
  if (len >= 2 && tok[0] == 'a' && tok[1] == ':') {
    item->type = ITEM_CHARACTER;
    item->kind = 1;
    item->text = tok + 2;
    item->len = len - 2;
    return PARSE_OK;
  }
  if (len < 1 || (tok[0] != 'r' && tok[0] != 'c')) return PARSE_UNKNOWN_TYPE;
  size_t used = 0;
  const int kind = parse_kind(tok + 1, len - 1, &used);
  if (kind == 0) return PARSE_UNKNOWN_TYPE;
  item->type = tok[0] == 'r' ? ITEM_REAL : ITEM_COMPLEX;
  item->kind = kind;
  const char *v = tok + 1 + used;
  const size_t vlen = len - 1 - used;
  const size_t part = real_size(kind);

  if (item->type == ITEM_REAL) {
    item->size = part;
    return parse_value(v, vlen, kind, item->value);
  }
  const char *comma = static_cast<const char *>(std::memchr(v, ',', vlen));
  if (comma == nullptr) return PARSE_NO_COMMA;
  item->size = 2 * part;
  const size_t re_len = static_cast<size_t>(comma - v);
  const parse_status re = parse_value(v, re_len, kind, item->value);
  if (re != PARSE_OK) return re;
  return parse_value(comma + 1, vlen - re_len - 1, kind, item->value + part);
}

const char *parse_status_text(parse_status status) {
  switch (status) {
    case PARSE_OK: return "no error";
    case PARSE_UNKNOWN_TYPE:
      return "unknown item type (expected a:, r4:, r8:, r10:, r16:, c4:, c8:, c10: or c16:)";
    case PARSE_BAD_HEX: return "a bit pattern needs 0x and exactly the kind's number of hex digits";
    case PARSE_BAD_NUMBER: return "not a number";
    case PARSE_NO_COMMA: return "a complex value needs two parts separated by ','";
    case PARSE_TOO_LONG: return "number too long";
  }
  return "unknown error";
}
