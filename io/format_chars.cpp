// quadlist_to_chars: the layouts of io/real_chars.h behind the C entry
// point, with std::to_chars' contract.

#include "io/real_chars.h"

#include <quadlist/quadlist.h>

#include <cerrno>

namespace {

// Every request but the ones the entry point sends straight to their writers.
__attribute__((noinline)) quadlist_to_chars_result any_to_chars(char *first, char *last,
                                                                const void *value, int kind,
                                                                int format, int precision) {
  constexpr unsigned kinds = 1u << 4 | 1u << 8 | 1u << 10 | 1u << 16;  // one bit each
  if (unsigned(kind) > 16 || (kinds >> kind & 1) == 0 || unsigned(format) > QUADLIST_CHARS_HEX ||
      (format == QUADLIST_CHARS_SHORTEST && precision >= 0))
    return {first, EINVAL};
  chars_spec spec{chars_layout(format), precision < 0 ? -1 : precision, false, false, false};
  return chars_result(real_to_chars(first, last, value, kind, spec), last);
}

// binary64 in scientific layout without the general dispatch, out of line
// so that the entry point only chooses and jumps.
__attribute__((noinline)) quadlist_to_chars_result binary64_scientific(char *first, char *last,
                                                                      const void *value,
                                                                      int precision) {
  return chars_result(binary64_scientific_to_chars(first, last, value, precision), last);
}

}  // namespace

extern "C" {

quadlist_to_chars_result quadlist_to_chars(char *first, char *last, const void *value, int kind,
                                           int format, int precision) {
  // binary64 in scientific layout at a precision: straight to its writer;
  // so are shortest digits of the wide kinds (whose writer returns the
  // result itself).
  if (kind == 8) {
    if (format == QUADLIST_CHARS_SCIENTIFIC && unsigned(precision) < 18)
      return binary64_scientific(first, last, value, precision);
  } else if (format == QUADLIST_CHARS_SHORTEST && precision < 0) {
    if (kind == 16) return binary128_shortest_to_chars(first, last, value);
    if (kind == 10) return extended_shortest_to_chars(first, last, value);
  }
  return any_to_chars(first, last, value, kind, format, precision);
}

}  // extern "C"
