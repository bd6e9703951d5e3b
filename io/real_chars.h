// A real value of any kind as text in the layouts of printf's e, f, g and a
// conversions and of std::to_chars (shortest digits included): the body
// that quadlist_to_chars, quadlist_snprintf and the C++ and {fmt} layers
// write, without width, padding or a sign for positive values.
#pragma once

#include "runtime/libquadlist.h"

#include <quadlist/quadlist.h>

#include <cerrno>

// The layouts (QUADLIST_CHARS_* in <quadlist/quadlist.h>).
enum chars_layout {
  CHARS_SHORTEST = 0,  // fixed or scientific, whichever is shorter (fixed on a tie)
  CHARS_SCIENTIFIC = 1,
  CHARS_FIXED = 2,
  CHARS_GENERAL = 3,
  CHARS_HEX = 4,
};

struct chars_spec {
  chars_layout layout;
  int precision;   // digits after the point (significant digits for general); -1: shortest
  bool upper;      // E, P, X, A to F, INF, NAN
  bool alternate;  // '#': a point always; general keeps its trailing zeros
  bool hex_prefix; // "0x" before hex digits
};

// The value of the kind (4, 8, 10, 16) at `value` in the layout, into
// [first, last): a '-' for negative values (negative NaNs and zeros
// included), then the text.  Returns its end, or nullptr when it does not
// fit (the range then holds unspecified characters; nothing is written
// outside it).  The kind must be one of the four.
char *real_to_chars(char *first, char *last, const void *value, int kind, const chars_spec &spec)
    QL_INTERNAL(real_to_chars);

// real_to_chars of a binary64 value in scientific layout, lower case, no
// '#', at a precision of 0 to 17: the precise layout asked for most, without
// the dispatch on kind and layout.
char *binary64_scientific_to_chars(char *first, char *last, const void *value, int precision)
    QL_INTERNAL(binary64_scientific_to_chars);

// A text's end as quadlist_to_chars reports it: {last, EOVERFLOW} when it
// did not fit (end == nullptr).
inline quadlist_to_chars_result chars_result(char *end, char *last) {
  if (end == nullptr) return {last, EOVERFLOW};
  return {end, 0};
}

// real_to_chars of an x87 (kind 10) or binary128 (kind 16) value in the
// shortest layout, lower case, no '#': shortest digits without the dispatch
// on kind and layout, the result as quadlist_to_chars returns it (so that
// it ends in this call).
quadlist_to_chars_result extended_shortest_to_chars(char *first, char *last, const void *value)
    QL_INTERNAL(extended_shortest_to_chars);
quadlist_to_chars_result binary128_shortest_to_chars(char *first, char *last, const void *value)
    QL_INTERNAL(binary128_shortest_to_chars);
