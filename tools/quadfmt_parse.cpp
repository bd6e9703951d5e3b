// Token parsing of quadfmt: type prefix, bit patterns, decimal numbers,
// infinity and NaN.
#include "tools/quadfmt_parse.h"

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include <quadlist/quadlist.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes of one real of the kind as the run-time reads it: kind 10 in the
// storage of the x87 long double where there is one, else in 16 bytes.
constexpr size_t real_storage(int kind) {
  return kind != 10 ? static_cast<size_t>(kind) : LDBL_MANT_DIG == 64 ? sizeof(long double) : 16;
}

bool has_hex_prefix(const char *s, size_t len) {
  return len >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// The low n bytes (2, 4 or 8) of v at out in the machine's byte order: the
// n-byte integer's own representation, stored in one move.
inline void put_word(unsigned char *out, uint64_t v, int n) {
  const uint16_t v2 = static_cast<uint16_t>(v);
  const uint32_t v4 = static_cast<uint32_t>(v);
  if (n == 8) std::memcpy(out, &v, 8);
  else if (n == 4) std::memcpy(out, &v4, 4);
  else std::memcpy(out, &v2, 2);
}

// A real's bit pattern as the value API lays the kind out in memory (the
// machine's own byte order): kind 10's is its significand (`low`) and the 16
// bits of sign and exponent (`high`), which a little-endian machine keeps
// behind the significand, as the x87 does, and a big-endian one before it;
// kind 16's is bits 127..64 (`high`) and 63..0 (`low`).
void store_pattern(unsigned char *out, int kind, uint64_t high, uint64_t low) {
  switch (kind) {
    case 4: put_word(out, low, 4); break;
    case 8: put_word(out, low, 8); break;
    case 10:
      put_word(out + (big_endian ? 2 : 0), low, 8);
      put_word(out + (big_endian ? 0 : 8), high, 2);
      break;
    default:
      put_word(out + (big_endian ? 8 : 0), low, 8);
      put_word(out + (big_endian ? 0 : 8), high, 8);
      break;
  }
}

// Eight digit values, one per byte lane (the first digit in the low lane),
// packed into 32 bits, the first digit most significant.
inline uint32_t pack8(uint64_t v) {
  v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFull;   // pairs of digits
  v = ((v << 8) | (v >> 16)) & 0x0000FFFF0000FFFFull;  // groups of four
  return static_cast<uint32_t>((v << 16) | (v >> 32));
}

// Eight hexadecimal digits at s, most significant first, as 32 bits; false
// when one of them is not a hex digit.  All eight bytes are classified and
// converted at once, each byte a lane of one 64-bit word.
inline __attribute__((always_inline)) bool hex8(const char *s, uint32_t *out) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t high = 0x80 * ones;
  uint64_t x;  // s[0] in the low lane
  std::memcpy(&x, s, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  if (x & high) return false;
  // A lane's top bit is set where the byte lies in the range: adding 0x80 - lo
  // sets it from lo on, adding 0x80 - (hi + 1) from hi + 1 on; no lane
  // carries into the next, every byte being below 0x80.
  const uint64_t digit = (x + (0x80 - '0') * ones) & ~(x + (0x80 - '9' - 1) * ones) & high;
  const uint64_t lower = x | 0x20 * ones;
  const uint64_t alpha = (lower + (0x80 - 'a') * ones) & ~(lower + (0x80 - 'f' - 1) * ones) & high;
  if ((digit | alpha) != high) return false;
  *out = pack8((x & 0x0F * ones) + (alpha >> 7) * 9);  // one digit value per lane
  return true;
}

// Sixteen hexadecimal digits at s, most significant first, as 64 bits; false
// when one of them is not a hex digit.  The bytes are classified, converted
// and packed as the lanes of one 16-byte vector (a vector register where the
// target has one).  Each range test is one signed comparison: the byte is
// first moved so that the range's lowest byte lands on -128, and only the
// range's bytes then lie below -128 + its size (SSE2 compares bytes as
// signed only).
typedef uint8_t bytes16 __attribute__((vector_size(16)));
typedef int8_t signed16 __attribute__((vector_size(16)));
typedef uint16_t words8 __attribute__((vector_size(16)));
typedef uint16_t words16 __attribute__((vector_size(32)));
typedef uint8_t bytes8 __attribute__((vector_size(8)));

// The 16 bytes at s classified: 0xFF in `valid` where a byte is a hex digit,
// in `alpha` where it is one of a-f or A-F.
struct hex_lanes {
  bytes16 x, valid, alpha;
};

inline __attribute__((always_inline)) hex_lanes classify16(const char *s) {
  hex_lanes l;
  std::memcpy(&l.x, s, 16);
  const signed16 from_0 = (signed16)(l.x + (0x80 - '0'));
  const signed16 from_a = (signed16)((l.x | 0x20) + (0x80 - 'a'));
  l.alpha = (bytes16)(from_a < -128 + 6);  // 0xFF where a-f or A-F
  l.valid = (bytes16)(from_0 < -128 + 10) | l.alpha;  // or 0-9
  return l;
}

// Whether every lane of a classification is 0xFF: the lanes' top bits in
// one mask where the target gathers them in one instruction (SSE2).
inline __attribute__((always_inline)) bool all_lanes(bytes16 valid) {
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &valid, 16);
  return _mm_movemask_epi8(v) == 0xFFFF;
#else
  uint64_t ok[2];
  std::memcpy(ok, &valid, 16);
  return (ok[0] & ok[1]) == ~0ull;
#endif
}

// The sixteen digits of classified lanes, most significant first, as 64
// bits.  Each pair of digit values, as one 16-bit lane, becomes the byte
// they spell; the eight bytes then lie in the order of the digits.
inline __attribute__((always_inline)) words8 digit_pairs(const hex_lanes &l) {
  words8 pairs = (words8)((l.x & 0x0F) + (l.alpha & 9));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return ((pairs >> 4) | pairs) & 0xFF;  // the first digit in the high byte
#else
  return ((pairs << 4) | (pairs >> 8)) & 0xFF;  // the first digit in the low byte
#endif
}

// The eight bytes of a word in the order of the digits they came from, as
// a number: the first byte the most significant.
inline uint64_t digits_word(uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return __builtin_bswap64(v);
#endif
}

inline __attribute__((always_inline)) uint64_t pack16(const hex_lanes &l) {
  const bytes8 packed = __builtin_convertvector(digit_pairs(l), bytes8);
  uint64_t v;
  std::memcpy(&v, &packed, 8);
  return digits_word(v);
}

inline __attribute__((always_inline)) bool hex16(const char *s, uint64_t *out) {
  const hex_lanes l = classify16(s);
  if (!all_lanes(l.valid)) return false;
  *out = pack16(l);
  return true;
}

// Thirty-two digits, kind 16's: both halves classified before the one check.
inline __attribute__((always_inline)) bool hex32(const char *s, uint64_t *high, uint64_t *low) {
  const hex_lanes h = classify16(s), l = classify16(s + 16);
  if (!all_lanes(h.valid & l.valid)) return false;
  // Both halves' bytes narrowed together (one pack instruction where the
  // target has one): the first eight bytes are the high word's.
  const words8 ph = digit_pairs(h), pl = digit_pairs(l);
  const words16 both = __builtin_shufflevector(ph, pl, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const bytes16 packed = __builtin_convertvector(both, bytes16);
  uint64_t v[2];
  std::memcpy(v, &packed, 16);
  *high = digits_word(v[0]);
  *low = digits_word(v[1]);
  return true;
}

// The value of one hexadecimal digit, -1 for any other byte.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// "0x" and the bit pattern, most significant digit first, eight or sixteen
// digits per step.  Kind 10's first four digits are the sign and exponent;
// they are read as the top half of the first eight digits, the other four
// being read again with the significand.
inline __attribute__((always_inline)) parse_status parse_bits(const char *s, size_t len, int kind,
                                                              unsigned char *out) {
  const size_t digits = static_cast<size_t>(hex_digits(kind));
  if (len != 2 + digits) return PARSE_BAD_HEX;
  s += 2;
  if (kind == 4) {
    uint32_t g;
    if (!hex8(s, &g)) return PARSE_BAD_HEX;
    store_pattern(out, 4, 0, g);
    return PARSE_OK;
  }
  if (kind == 10) {
    uint32_t top;
    uint64_t significand;
    if (!hex8(s, &top) || !hex16(s + 4, &significand)) return PARSE_BAD_HEX;
    store_pattern(out, 10, top >> 16, significand);
    return PARSE_OK;
  }
  uint64_t high = 0, low;
  if (kind == 16 ? !hex32(s, &high, &low) : !hex16(s, &low)) return PARSE_BAD_HEX;
  store_pattern(out, kind, high, low);
  return PARSE_OK;
}

bool same_word(const char *s, size_t len, const char *lower_word) {
  const size_t n = std::strlen(lower_word);
  if (len != n) return false;
  for (size_t k = 0; k < n; ++k) {
    const char c = s[k] >= 'A' && s[k] <= 'Z' ? static_cast<char>(s[k] + ('a' - 'A')) : s[k];
    if (c != lower_word[k]) return false;
  }
  return true;
}

// The payload of "nan(...)": the characters read as an unsigned number
// (0x... hexadecimal, 0... octal, else decimal), as large as it gets when it
// does not fit in 64 bits; 0 when they are not such a number as a whole.
uint64_t nan_payload(const char *s, size_t len) {
  unsigned base = 10;
  if (len >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
    base = 16, s += 2, len -= 2;
    if (len == 0) return 0;
  } else if (len >= 1 && s[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  bool saturated = false;
  for (size_t k = 0; k < len; ++k) {
    const int d = hex_value(s[k]);
    if (d < 0 || static_cast<unsigned>(d) >= base) return 0;
    if (v > (UINT64_MAX - static_cast<unsigned>(d)) / base) saturated = true;
    v = v * base + static_cast<unsigned>(d);
  }
  return saturated ? UINT64_MAX : v;
}

// Infinity ("inf", "infinity") and quiet NaN ("nan", "nan(chars)", chars
// letters, digits and '_', the payload in the significand below the quiet
// bit), any case, after an optional sign.  False for any other text.
bool parse_special(const char *s, size_t len, int kind, unsigned char *out) {
  bool negative = false;
  if (len > 0 && (s[0] == '+' || s[0] == '-')) negative = s[0] == '-', ++s, --len;
  bool nan = false;
  uint64_t payload = 0;
  if (same_word(s, len, "inf") || same_word(s, len, "infinity")) {
  } else if (same_word(s, len, "nan")) {
    nan = true;
  } else if (len >= 5 && same_word(s, 4, "nan(") && s[len - 1] == ')') {
    for (size_t k = 4; k + 1 < len; ++k) {
      const char c = s[k];
      const char lower = static_cast<char>(c | 0x20);
      if (!((c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z') || c == '_')) return false;
    }
    nan = true;
    payload = nan_payload(s + 4, len - 5);
  } else {
    return false;
  }
  const uint64_t sign = negative ? 1 : 0;
  switch (kind) {
    case 4: {
      const uint64_t quiet = nan ? 1u << 22 | (payload & ((1u << 22) - 1)) : 0;
      store_pattern(out, 4, 0, sign << 31 | 0xFFull << 23 | quiet);
      break;
    }
    case 8: {
      const uint64_t fraction = (1ull << 51) - 1;
      const uint64_t quiet = nan ? 1ull << 51 | (payload & fraction) : 0;
      store_pattern(out, 8, 0, sign << 63 | 0x7FFull << 52 | quiet);
      break;
    }
    case 10: {
      const uint64_t quiet = nan ? 1ull << 62 | (payload & ((1ull << 62) - 1)) : 0;
      store_pattern(out, 10, sign << 15 | 0x7FFF, 1ull << 63 | quiet);
      break;
    }
    default:
      store_pattern(out, 16, sign << 63 | 0x7FFFull << 48 | (nan ? 1ull << 47 : 0),
                    nan ? payload : 0);
      break;
  }
  return true;
}

// A decimal number, converted directly in the kind: the whole text must be
// the number, with no blank before or after it.  "0x" is kept for bit
// patterns, so a signed "0x" form is rejected rather than read.  A value
// beyond the kind's range gives infinity or zero, rounded like any other.
parse_status parse_decimal(const char *s, size_t len, int kind, unsigned char *out) {
  const size_t sign = len > 0 && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (has_hex_prefix(s + sign, len - sign)) return PARSE_BAD_NUMBER;
  // Infinity and NaN have rules of their own (parse_special).
  if (sign < len && (s[sign] | 0x20) >= 'a' && (s[sign] | 0x20) <= 'z')
    return parse_special(s, len, kind, out) ? PARSE_OK : PARSE_BAD_NUMBER;
  // The public parser takes no '+': it is skipped (a '-' after it stays bad).
  const size_t skip = sign == 1 && s[0] == '+' ? 1 : 0;
  if (skip == 1 && len > 1 && s[1] == '-') return PARSE_BAD_NUMBER;
  const char *end = s;
  const int error = quadlist_from_chars(
      s + skip, s + len, out, kind, QUADLIST_CHARS_GENERAL | QUADLIST_CHARS_STORE_OUT_OF_RANGE, &end);
  if ((error != 0 && error != ERANGE) || end != s + len) return PARSE_BAD_NUMBER;
  return PARSE_OK;
}

parse_status parse_value(const char *s, size_t len, int kind, unsigned char *out) {
  if (has_hex_prefix(s, len)) return parse_bits(s, len, kind, out);
  return parse_decimal(s, len, kind, out);
}

// "4:", "8:", "10:" or "16:" at s; returns the kind and the prefix length.
inline __attribute__((always_inline)) int parse_kind(const char *s, size_t len, size_t *used) {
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
  const size_t part = real_storage(kind);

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

namespace {

// Up to eight characters as one word, the first in the low byte: how they
// lie in memory on a little-endian target.
constexpr uint64_t word_of(const char *s) {
  uint64_t w = 0;
  for (int k = 0; s[k] != '\0'; ++k) w |= uint64_t(static_cast<unsigned char>(s[k])) << 8 * k;
  return w;
}

// The bit pattern behind a prefix of `prefix` bytes, "rK:0x", the kind known.
template <int kind>
inline __attribute__((always_inline)) size_t real_bits_of(const char *tok, size_t avail,
                                                          size_t prefix, real_bits *out) {
  const size_t len = prefix + 2 * kind;  // two digits a byte, 20 for kind 10's 10 bytes
  if (len > avail) return 0;
  // A pattern of `kind` bytes: kind 16's fills every byte, the others leave
  // bytes behind them, which are to be zero.
  if (size_t(kind) < sizeof out->value) std::memset(out->value, 0, sizeof out->value);
  if (parse_bits(tok + prefix - 2, 2 + 2 * kind, kind, out->value) != PARSE_OK) return 0;
  out->kind = kind;
  return len;
}

}  // namespace

size_t parse_real_bits(const char *tok, size_t avail, real_bits *out) {
  // The shortest such token ("r4:0x" and 8 digits) has 13 bytes, so its
  // first eight can be read as one word and the prefix compared whole, its
  // "x" made lower case (only 'X' and 'x' become 'x' when 0x20 is set).
  if (avail < 13) return 0;
  uint64_t head;
  std::memcpy(&head, tok, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  head = __builtin_bswap64(head);
#endif
  const uint64_t five = (head & 0xFFFFFFFFFFull) | 0x20ull << 32;
  const uint64_t six = (head & 0xFFFFFFFFFFFFull) | 0x20ull << 40;
  if (six == word_of("r16:0x")) return real_bits_of<16>(tok, avail, 6, out);
  if (five == word_of("r8:0x")) return real_bits_of<8>(tok, avail, 5, out);
  if (five == word_of("r4:0x")) return real_bits_of<4>(tok, avail, 5, out);
  if (six == word_of("r10:0x")) return real_bits_of<10>(tok, avail, 6, out);
  return 0;
}

const char *parse_status_text(parse_status status) {
  switch (status) {
    case PARSE_OK: return "no error";
    case PARSE_UNKNOWN_TYPE:
      return "unknown item type (expected a:, r4:, r8:, r10:, r16:, c4:, c8:, c10: or c16:)";
    case PARSE_BAD_HEX: return "a bit pattern needs 0x and exactly the kind's number of hex digits";
    case PARSE_BAD_NUMBER: return "not a number";
    case PARSE_NO_COMMA: return "a complex value needs two parts separated by ','";
  }
  return "unknown error";
}
