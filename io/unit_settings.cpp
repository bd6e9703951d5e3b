// The public entry points for a program's own unit settings, its FLUSH
// statement and a statement it gives up: what a tool such as quadfmt needs
// beyond the statements themselves, on the run-time's internal hooks.
#include <quadlist/runtime.h>

#include <cerrno>
#include <cstdint>

#include "io/flush.h"
#include "io/unit.h"
#include "runtime/error.h"
#include "runtime/options.h"

static_assert(list_flush_threshold == QUADLIST_LONG_RECORD,
              "the public header tells when a long record starts going out");

extern "C" {

int quadlist_set_list_separator(const char *text, size_t len) {
  if (text == nullptr || len == 0 || len > INT32_MAX) return -1;
  set_list_separator(text, static_cast<int32_t>(len));
  return 0;
}

size_t quadlist_list_separator_length(void) {
  return static_cast<size_t>(options.separator_len);
}

void quadlist_set_optional_plus(int on) { set_optional_plus(on != 0); }

int quadlist_set_unit_decimal_comma(int unit, int on) {
  return set_unit_decimal(unit, on ? DECIMAL_COMMA : DECIMAL_POINT) ? 0 : -1;
}

int quadlist_set_unit_record_end(int unit, int end) {
  if (end != QUADLIST_RECORD_END_CRLF && end != QUADLIST_RECORD_END_LF) return -1;
  return set_unit_record_end(unit, end == QUADLIST_RECORD_END_LF ? RECORD_END_LF : RECORD_END_CRLF)
             ? 0
             : -1;
}

int quadlist_gather_unit_output(int unit, size_t buffer_size) {
  if (buffer_size == 0 || buffer_size > INT64_MAX) return -1;
  return gather_unit_output(unit, static_cast<int64_t>(buffer_size)) ? 0 : -1;
}

void quadlist_flush(st_parameter_common *cmp) { st_flush(cmp); }

void quadlist_fail_statement(st_parameter_dt *dtp, int error) {
  errno = error;
  generate_error(&dtp->common, LIBERROR_OS, nullptr);
}

}  // extern "C"
