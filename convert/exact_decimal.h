// The exact decimal expansion of a finite binary magnitude, produced digit
// by digit for layouts that ask for more digits than the table-driven
// conversion gives (convert/binary_to_decimal.h stops at 37): any number of
// significant or fraction digits, rounded to nearest, ties to even, in
// fixed memory (no allocation) and in time linear in the digits asked for.
#pragma once

#include "convert/big_natural.h"
#include "convert/formats.h"
#include "convert/symbols.h"

#include <cstddef>
#include <cstdint>

// The integer part of M x 2^e for M < 2^113 and e <= 16384 - 113 has at most
// 4933 decimal digits (binary128's largest finite value is 1.19e4932); the
// fraction part F / 2^s (s <= 16494 + 64) fills at most 260 words.  The
// integer part is below 2^16384 (256 words), with a word to spare for the
// shift that makes it.
constexpr int exact_integer_digits_max = 4940;
constexpr int exact_integer_words_max = 258;
constexpr int exact_fraction_words_max = 262;

// The expansion's state: the integer part's digits, kept whole, and the
// fraction as F / 2^(64 x words) with F's lowest nonzero word at `low`;
// fraction digits are made 19 at a time into `chunk`.
struct exact_decimal {
  char integer[exact_integer_digits_max];
  int integer_count;  // 0 when the integer part is zero
  int integer_next;   // the next integer digit to hand out
  big_natural<exact_fraction_words_max> fraction;
  int low;            // fraction.word[low .. fraction.n - 1] may be nonzero; F = 0 when low == n
  int words;          // F < 2^(64 x words)
  char chunk[19];
  int chunk_next;     // 19: the chunk is used up
};

// The fixed layout's digits of a short expansion: m (not zero) with an
// integer part below 2^126 and at most 256 fraction bits, rounded to
// `count` digits after the point (nearest, ties to even) in a few words,
// without the state above.  Writes the integer digits at out ("0" below
// 1) and the count fraction digits from out + integer + 1 on (the byte
// between is the caller's point), when integer + tail bytes fit in room;
// tail is what the caller places after the integer digits (the point and
// the fraction digits, or nothing when count is 0).  Returns the number of
// integer digits; 0 when the expansion is not short (nothing written), -1
// when the text does not fit.
int exact_decimal_fixed(const binary_value &m, int count, char *out, long long room, long long tail)
    QL_INTERNAL(exact_decimal_fixed);

// Sets up the expansion of m (high x 2^64 + low below 2^113, exponent at
// most 16384 - 113).
void exact_decimal_start(exact_decimal &x, const binary_value &m) QL_INTERNAL(exact_decimal_start);

// The next n digits of the expansion (integer digits, then fraction digits,
// then zeros forever) into out.
void exact_decimal_take(exact_decimal &x, char *out, size_t n) QL_INTERNAL(exact_decimal_take);

// Skips the fraction's leading zeros of a value below 1 and returns how many
// there were (the value is not zero).
int exact_decimal_skip_zeros(exact_decimal &x) QL_INTERNAL(exact_decimal_skip_zeros);

// Whether the digits taken so far, the last of them `last` ('0' to '9'),
// round up: the next digit and whether anything nonzero follows it decide,
// ties to even.
bool exact_decimal_rounds_up(exact_decimal &x, char last) QL_INTERNAL(exact_decimal_rounds_up);
