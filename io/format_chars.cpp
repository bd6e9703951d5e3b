// quadlist_to_chars: the layouts of io/real_chars.h behind the C entry
// point, with std::to_chars' contract.

#include "io/real_chars.h"

#include <quadlist/quadlist.h>

#include <cerrno>

extern "C" {

quadlist_to_chars_result quadlist_to_chars(char *first, char *last, const void *value, int kind,
                                           int format, int precision) {
  bool known_kind = kind == 4 || kind == 8 || kind == 10 || kind == 16;
  bool known_format = format >= QUADLIST_CHARS_SHORTEST && format <= QUADLIST_CHARS_HEX &&
                      !(format == QUADLIST_CHARS_SHORTEST && precision >= 0);
  if (!known_kind || !known_format) return {first, EINVAL};
  chars_spec spec{chars_layout(format), precision < 0 ? -1 : precision, false, false, false};
  char *end = real_to_chars(first, last, value, kind, spec);
  if (end == nullptr) return {last, EOVERFLOW};
  return {end, 0};
}

}  // extern "C"
