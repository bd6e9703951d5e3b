// quadfmt's token parser: item types, bit patterns, decimal rounding in the
// kind itself, infinity and NaN, and every kind of bad token.
#include "tools/quadfmt_parse.h"

#include "convert/real_formats.h"
#include "tests/support/decimal_reference.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes a value of `kind` has in memory, from its bit pattern written most
// significant digit first; kind 10 occupies the storage of its platform, the
// bytes behind its 10 zero.
std::vector<unsigned char> bytes_of(const std::string &hex, int kind) {
  std::vector<unsigned char> out(real_storage(kind), 0);
  const size_t n = hex.size() / 2;
  for (size_t i = 0; i < n; ++i)
    out[n - 1 - i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

struct good_case {
  std::string token;
  item_type type;
  int kind;
  std::string re, im;  // expected bit patterns (im only for complex)
};

const std::vector<good_case> good_cases = {
    {"r4:0x3F800000", ITEM_REAL, 4, "3F800000", ""},
    {"r4:0x3f800001", ITEM_REAL, 4, "3F800001", ""},
    {"r8:0x3FB999999999999A", ITEM_REAL, 8, "3FB999999999999A", ""},
    {"r10:0xBFFF8000000000000001", ITEM_REAL, 10, "BFFF8000000000000001", ""},
    {"r16:0x3FFB999999999999999999999999999A", ITEM_REAL, 16,
     "3FFB999999999999999999999999999A", ""},
    // decimal text, rounded to nearest in the kind
    {"r4:0.1", ITEM_REAL, 4, "3DCCCCCD", ""},
    {"r8:0.1", ITEM_REAL, 8, "3FB999999999999A", ""},
    {"r10:0.1", ITEM_REAL, 10, "3FFBCCCCCCCCCCCCCCCD", ""},
    {"r16:0.1", ITEM_REAL, 16, "3FFB999999999999999999999999999A", ""},
    {"r16:1", ITEM_REAL, 16, "3FFF0000000000000000000000000000", ""},
    // just above the midpoint of 1 and the next binary32: read through double
    // it would become the midpoint itself and round down to 1
    {"r4:1.0000000596046448", ITEM_REAL, 4, "3F800001", ""},
    {"r4:1.00000005960464477539062500000000000000000000001", ITEM_REAL, 4, "3F800001", ""},
    {"r4:1.000000059604644775390625", ITEM_REAL, 4, "3F800000", ""},
    {"r8:-inf", ITEM_REAL, 8, "FFF0000000000000", ""},
    {"r4:Infinity", ITEM_REAL, 4, "7F800000", ""},
    {"r4:1e39", ITEM_REAL, 4, "7F800000", ""},
    {"r8:1e-400", ITEM_REAL, 8, "0000000000000000", ""},
    {"r16:-0", ITEM_REAL, 16, "80000000000000000000000000000000", ""},
    {"r16:6.475175119438025110924438958227646552e-4966", ITEM_REAL, 16,
     "00000000000000000000000000000001", ""},
    {"r8:+1.5E+2", ITEM_REAL, 8, "4062C00000000000", ""},
    // infinity and NaN, with a payload below the quiet bit; the sign is kept
    {"r4:nan", ITEM_REAL, 4, "7FC00000", ""},
    {"r8:-NaN", ITEM_REAL, 8, "FFF8000000000000", ""},
    {"r8:nan(123)", ITEM_REAL, 8, "7FF800000000007B", ""},
    {"r8:nan(0x7fffffffffffffffff)", ITEM_REAL, 8, "7FFFFFFFFFFFFFFF", ""},
    {"r4:nan(010)", ITEM_REAL, 4, "7FC00008", ""},
    {"r4:NAN(abc_1)", ITEM_REAL, 4, "7FC00000", ""},
    {"r10:nan(0x10)", ITEM_REAL, 10, "7FFFC000000000000010", ""},
    {"r16:-nan()", ITEM_REAL, 16, "FFFF8000000000000000000000000000", ""},
    {"r16:+INFINITY", ITEM_REAL, 16, "7FFF0000000000000000000000000000", ""},
    {"r10:-inf", ITEM_REAL, 10, "FFFF8000000000000000", ""},
    // bit patterns with digits of both cases in every group of eight
    {"r16:0xaBcDeF0123456789AbCdEf0123456789", ITEM_REAL, 16,
     "ABCDEF0123456789ABCDEF0123456789", ""},
    {"r10:0xfFfF0123456789aBcDeF", ITEM_REAL, 10, "FFFF0123456789ABCDEF", ""},
    // complex values, real part first
    {"c4:0x3F800000,0x40000000", ITEM_COMPLEX, 4, "3F800000", "40000000"},
    {"c8:0.1,-0.1", ITEM_COMPLEX, 8, "3FB999999999999A", "BFB999999999999A"},
    {"c10:1,-2", ITEM_COMPLEX, 10, "3FFF8000000000000000", "C0008000000000000000"},
    {"c16:1,0x40008000000000000000000000000000", ITEM_COMPLEX, 16,
     "3FFF0000000000000000000000000000", "40008000000000000000000000000000"},
};

TEST(QuadfmtParse, ValuesInMemoryLayout) {
  for (const auto &c : good_cases) {
    SCOPED_TRACE(c.token);
    item_t item;
    ASSERT_EQ(parse_item(c.token.data(), c.token.size(), &item), PARSE_OK);
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.kind, c.kind);
    std::vector<unsigned char> want = bytes_of(c.re, c.kind);
    if (c.type == ITEM_COMPLEX) {
      const auto im = bytes_of(c.im, c.kind);
      want.insert(want.end(), im.begin(), im.end());
    }
    ASSERT_EQ(item.size, want.size());
    EXPECT_EQ(std::vector<unsigned char>(item.value, item.value + item.size), want);
  }
}

TEST(QuadfmtParse, CharacterItemsKeepTheirText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a:", ""}, {"a:x", "x"}, {"a:r8:1,2", "r8:1,2"}, {"a:a:", "a:"}, {"a:two words", "two words"},
      {std::string("a:n\0l", 5), std::string("n\0l", 3)}};
  for (const auto &[token, text] : cases) {
    SCOPED_TRACE(token);
    item_t item;
    ASSERT_EQ(parse_item(token.data(), token.size(), &item), PARSE_OK);
    EXPECT_EQ(item.type, ITEM_CHARACTER);
    EXPECT_EQ(std::string(item.text, item.len), text);
    EXPECT_EQ(item.text, token.data() + 2);  // points into the token, nothing copied
  }
}

TEST(QuadfmtParse, BadTokens) {
  const std::vector<std::pair<std::string, parse_status>> cases = {
      {"", PARSE_UNKNOWN_TYPE},
      {"a", PARSE_UNKNOWN_TYPE},
      {"A:x", PARSE_UNKNOWN_TYPE},
      {"x:1", PARSE_UNKNOWN_TYPE},
      {"r8", PARSE_UNKNOWN_TYPE},
      {"r5:1", PARSE_UNKNOWN_TYPE},
      {"r32:1", PARSE_UNKNOWN_TYPE},
      {"r16", PARSE_UNKNOWN_TYPE},
      {"z8:1,2", PARSE_UNKNOWN_TYPE},
      {"--help", PARSE_UNKNOWN_TYPE},
      {"r8:0x3FB999999999999", PARSE_BAD_HEX},    // 15 digits
      {"r8:0x3FB999999999999AB", PARSE_BAD_HEX},  // 17 digits
      {"r4:0x3F80000G", PARSE_BAD_HEX},
      {"r10:0x3FFF800000000000000", PARSE_BAD_HEX},  // 19 digits
      {"r16:0x3FFB999999999999A", PARSE_BAD_HEX},
      {"r4:0x", PARSE_BAD_HEX},
      {"r4:0x3F800000 ", PARSE_BAD_HEX},
      {"c4:0x3F800000,0x1", PARSE_BAD_HEX},
      {"r16:0x3FFB999999999999999999999999999G", PARSE_BAD_HEX},
      {"r16:0x3FFB9999999999999999999G99999999", PARSE_BAD_HEX},
      {"r16:0x3FFB99999999999G9999999999999999", PARSE_BAD_HEX},
      {"r16:0x3FFB999G999999999999999999999999", PARSE_BAD_HEX},
      {"r10:0x3FG98000000000000000", PARSE_BAD_HEX},
      {"r8:0x3FB99999999999\xC3\xA9", PARSE_BAD_HEX},  // bytes above 0x7F
      {"r4:0x3F80:000", PARSE_BAD_HEX},
      {"r4:0x3F80/000", PARSE_BAD_HEX},
      {"r4:0x3F80@000", PARSE_BAD_HEX},
      {"r4:0x3F80`000", PARSE_BAD_HEX},
      {"r4:0x3F80g000", PARSE_BAD_HEX},
      {"r8:", PARSE_BAD_NUMBER},
      {"r8:1.5x", PARSE_BAD_NUMBER},
      {"r8:1.5 ", PARSE_BAD_NUMBER},
      {"r8: 1.5", PARSE_BAD_NUMBER},
      {"r8:one", PARSE_BAD_NUMBER},
      {"r8:-0x1p3", PARSE_BAD_NUMBER},  // hexadecimal floating constants are not values
      {std::string("r8:1\0", 5), PARSE_BAD_NUMBER},
      {"c8:1", PARSE_NO_COMMA},
      {"c16:", PARSE_NO_COMMA},
      {"c8:1;2", PARSE_NO_COMMA},
      {"c8:1,", PARSE_BAD_NUMBER},
      {"c8:,1", PARSE_BAD_NUMBER},
      {"c8:1,2,3", PARSE_BAD_NUMBER},
      {"c8:1,x", PARSE_BAD_NUMBER},
      {std::string(100001, '1'), PARSE_UNKNOWN_TYPE},  // untyped, whatever its length
      {"r8:+-1", PARSE_BAD_NUMBER},
      {"r8:-+1", PARSE_BAD_NUMBER},
      {"r4:nan\b)", PARSE_BAD_NUMBER},  // a control character is no '('
      {"r8:nan(", PARSE_BAD_NUMBER},
      {"r8:nan(1 )", PARSE_BAD_NUMBER},
      {"r8:nan(-1)", PARSE_BAD_NUMBER},
      {"r8:nan()x", PARSE_BAD_NUMBER},
      {"r8:infin", PARSE_BAD_NUMBER},
      {"r8:in", PARSE_BAD_NUMBER},
      {"r8:+-inf", PARSE_BAD_NUMBER},
      {"r8:1e", PARSE_BAD_NUMBER},
      {"r8:.", PARSE_BAD_NUMBER},
  };
  for (const auto &[token, status] : cases) {
    SCOPED_TRACE(token.substr(0, 40));
    item_t item;
    EXPECT_EQ(parse_item(token.data(), token.size(), &item), status);
  }
}

TEST(QuadfmtParse, LongExactDecimalIsReadWhole) {
  // 1 + 2^-24 (the binary32 midpoint) followed by zeros, 100,000 digits in
  // all, and then a final 1 that decides the rounding upwards; without it
  // the tie goes to even.
  const std::string midpoint = "1.000000059604644775390625";
  std::string token = "r4:" + midpoint + std::string(100000 - midpoint.size(), '0');
  item_t item;
  ASSERT_EQ(parse_item(token.data(), token.size(), &item), PARSE_OK);
  EXPECT_EQ(std::vector<unsigned char>(item.value, item.value + 4), bytes_of("3F800000", 4));
  token += "1";
  ASSERT_EQ(parse_item(token.data(), token.size(), &item), PARSE_OK);
  EXPECT_EQ(std::vector<unsigned char>(item.value, item.value + 4), bytes_of("3F800001", 4));
}

TEST(QuadfmtParse, TieAtHalfTheSmallestBinary128Subnormal) {
  // 2^-16495 exactly, its 11530 significant digits: ties to even give 0;
  // a digit above it gives the smallest subnormal.
  const std::string half = reference::text(reference::exact_decimal(1, -16495), 1, false);
  const struct {
    std::string token;
    const char *bits;
  } cases[] = {{"r16:" + half, "00000000000000000000000000000000"},
               {"r16:-" + half, "80000000000000000000000000000000"},
               {"r16:" + half.substr(0, half.find('e')) + "1" + half.substr(half.find('e')),
                "00000000000000000000000000000001"}};
  for (const auto &c : cases) {
    item_t item;
    ASSERT_EQ(parse_item(c.token.data(), c.token.size(), &item), PARSE_OK);
    EXPECT_EQ(std::vector<unsigned char>(item.value, item.value + 16), bytes_of(c.bits, 16))
        << c.token.substr(0, 40);
  }
}

TEST(QuadfmtParse, BadBitPatternKeepsKindForTheMessage) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"r4:0x1", 8}, {"r8:0x1", 16}, {"c10:0x1,0x2", 20}, {"r16:0x1", 32}};
  for (const auto &[token, digits] : cases) {
    item_t item;
    ASSERT_EQ(parse_item(token.data(), token.size(), &item), PARSE_BAD_HEX);
    EXPECT_EQ(hex_digits(item.kind), digits) << token;
  }
}

}  // namespace

namespace {

// Every byte in every digit position of every kind's bit pattern: a pattern
// is read exactly when the byte is a hex digit, and then into the value the
// digits spell.  The digits are converted many at a time, so a byte that is
// misjudged or a digit that lands in the wrong place shows only in some lanes.
TEST(QuadfmtParse, EveryByteInEveryDigitPosition) {
  const std::string hexdigits = "0123456789ABCDEF";
  for (int kind : {4, 8, 10, 16}) {
    const int digits = hex_digits(kind);
    const std::string prefix = "r" + std::to_string(kind) + ":0x";
    std::string base;
    for (int i = 0; i < digits; ++i) base += hexdigits[(5 * i + 3) % 16];
    for (int pos = 0; pos < digits; ++pos) {
      for (int b = 1; b < 256; ++b) {
        std::string bits = base;
        bits[pos] = static_cast<char>(b);
        const std::string token = prefix + bits;
        const bool hex = std::isxdigit(b) != 0;
        item_t item;
        const parse_status st = parse_item(token.data(), token.size(), &item);
        ASSERT_EQ(st, hex ? PARSE_OK : PARSE_BAD_HEX) << "kind " << kind << " pos " << pos
                                                      << " byte " << b;
        real_bits rb;
        ASSERT_EQ(parse_real_bits(token.data(), token.size(), &rb), hex ? token.size() : 0)
            << "kind " << kind << " pos " << pos << " byte " << b;
        if (!hex) continue;
        for (char &c : bits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::vector<unsigned char> want = bytes_of(bits, kind);
        ASSERT_EQ(std::vector<unsigned char>(item.value, item.value + real_storage(kind)), want)
            << token;
        ASSERT_EQ(rb.kind, kind);
        ASSERT_EQ(std::vector<unsigned char>(rb.value, rb.value + real_storage(kind)), want)
            << token;
      }
    }
  }
}

}  // namespace

namespace {

// The bit pattern a buffer begins with: its length told by the prefix alone,
// whatever follows, and nothing taken that parse_item would not take as a
// real bit pattern.
TEST(QuadfmtParse, RealBitsAtTheStartOfABuffer) {
  const std::string r8 = "r8:0x3FB999999999999A";
  const struct {
    std::string buffer;
    size_t len;  // 0: no real bit pattern at its start
    int kind;
  } cases[] = {
      {r8, 21, 8},
      {r8 + "\n", 21, 8},
      {r8 + "0\n", 21, 8},  // a longer token: for the caller to see
      {r8 + " a:x", 21, 8},
      {"r8:0X3fb999999999999a", 21, 8},
      {"r4:0x3F800000", 13, 4},
      {"r10:0xBFFF8000000000000001\r\n", 26, 10},
      {"r16:0x3FFB999999999999999999999999999A", 38, 16},
      {r8.substr(0, 20), 0, 0},               // cut short by the buffer's end
      {r8.substr(0, 20) + "\n", 0, 0},        // 15 digits
      {"r4:0x3F80000", 0, 0},
      {"r4:0x3F80000\nr4:0x3F800000", 0, 0},  // a newline among the digits
      {"c8:0x3FB999999999999A,0x0", 0, 0},
      {"r8:0y3FB999999999999A", 0, 0},
      {"r8-0x3FB999999999999A", 0, 0},
      {"R8:0x3FB999999999999A", 0, 0},
      {"r8:1.5e10000000000000", 0, 0},
      {"r12:0x3FB999999999999A", 0, 0},
      {" r8:0x3FB999999999999A", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.buffer);
    real_bits rb;
    // Filled with what a previous line's pattern might have left: the bytes
    // behind a shorter kind's pattern must come out zero all the same.
    std::memset(&rb, 0xA5, sizeof rb);
    ASSERT_EQ(parse_real_bits(c.buffer.data(), c.buffer.size(), &rb), c.len);
    if (c.len == 0) continue;
    EXPECT_EQ(rb.kind, c.kind);
    item_t item;
    ASSERT_EQ(parse_item(c.buffer.data(), c.len, &item), PARSE_OK);
    EXPECT_EQ(std::vector<unsigned char>(rb.value, rb.value + sizeof rb.value),
              std::vector<unsigned char>(item.value, item.value + sizeof rb.value));
  }
}

}  // namespace
