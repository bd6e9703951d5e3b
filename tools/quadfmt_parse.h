// One quadfmt token turned into one output item.
//
//   a:TEXT                           a character item (TEXT may be empty)
//   r4:V  r8:V  r10:V  r16:V         a real of that kind
//   c4:V,V c8:V,V c10:V,V c16:V,V    a complex of that kind, real part first
//
// V is "0x" and the bit pattern in exactly 8, 16, 20 or 32 hexadecimal digits
// (most significant first; kind 10: the 16 bits of sign and exponent, then the
// 64-bit significand with its explicit integer bit), or a decimal number
// ([+|-] digits [. digits] [e [+|-] digits], the digits also only after the
// point, any number of them) correctly rounded to nearest, ties to even, in the kind itself, or
// inf, infinity, nan, nan(chars) in any case and with an optional sign
// (chars: letters, digits and '_'; read as a number, 0x hexadecimal or 0
// octal, they give the NaN's payload below its quiet bit).
//
// The parser works on (pointer, length) so that a token need not be
// terminated, and it keeps no state: a fuzzer can drive it directly.
#pragma once

#include <cstddef>

enum item_type { ITEM_CHARACTER, ITEM_REAL, ITEM_COMPLEX };

enum parse_status {
  PARSE_OK,
  PARSE_UNKNOWN_TYPE,  // no known "type:" prefix
  PARSE_BAD_HEX,       // "0x" without exactly the kind's number of hex digits
  PARSE_BAD_NUMBER,    // not a decimal number, or trailing characters after it
  PARSE_NO_COMMA,      // a complex value without the "," between its parts
};

struct item_t {
  item_type type;
  int kind;          // 4, 8, 10 or 16; 1 for a character item
  const char *text;  // character item: the text after "a:" (points into the token)
  size_t len;        // character item: its length
  size_t size;       // real or complex item: bytes of `value` in use
  // The value as the run-time reads it: in the machine's byte order, kind 10
  // in the storage real_formats.h gives it (10 significant bytes, the rest
  // zero); a complex value is the real part followed by the imaginary part at size / 2.
  alignas(16) unsigned char value[32];
};

// Parses tok[0, len).  On success fills *item.  On failure *item holds the
// type and kind as far as the prefix told them (kind 0 for an unknown type).
parse_status parse_item(const char *tok, size_t len, item_t *item);

// The commonest token, a real given as its bit pattern: "rK:0x" and the
// kind's number of hex digits.
struct real_bits {
  int kind;
  // As item_t's value, in the machine's byte order; the bytes behind the
  // kind's are zero.
  alignas(16) unsigned char value[16];
};

// Reads the real bit-pattern token that tok[0, avail) begins with, its end
// told by its prefix rather than searched for: returns the token's length,
// or 0 when tok does not begin with such a token (it may still be one that
// parse_item takes, or rejects).  Whether the token ends there, what follows
// it is for the caller to judge; nothing beyond it is read.
size_t parse_real_bits(const char *tok, size_t avail, real_bits *out);

// Number of hexadecimal digits of a bit pattern of the kind (0 if none).
int hex_digits(int kind);

// A short English description of a failure, without the token.
const char *parse_status_text(parse_status status);
