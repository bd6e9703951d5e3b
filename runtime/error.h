// Error codes and the reports that end the program or warn on standard error.
// Reports are written unbuffered, piece by piece, straight to descriptor 2.
#pragma once

#include "runtime/libquadlist.h"

#include <cstdarg>

enum {
  LIBERROR_FIRST = -3,
  LIBERROR_EOR = -2,
  LIBERROR_END = -1,
  LIBERROR_OK = 0,
  LIBERROR_OS = 5000,
  LIBERROR_OPTION_CONFLICT,
  LIBERROR_BAD_OPTION,
  LIBERROR_MISSING_OPTION,
  LIBERROR_ALREADY_OPEN,
  LIBERROR_BAD_UNIT,
  LIBERROR_FORMAT,
  LIBERROR_BAD_ACTION,
  LIBERROR_ENDFILE,
  LIBERROR_BAD_US,
  LIBERROR_READ_VALUE,
  LIBERROR_READ_OVERFLOW,
  LIBERROR_INTERNAL,
  LIBERROR_INTERNAL_UNIT,
  LIBERROR_ALLOCATION,
  LIBERROR_DIRECT_EOR,
  LIBERROR_SHORT_RECORD,
  LIBERROR_CORRUPT_FILE,
  LIBERROR_INQUIRE_INTERNAL_UNIT,
  LIBERROR_BAD_WAIT_ID,
  LIBERROR_NO_MEMORY,
  LIBERROR_RECURSIVE_IO,
  LIBERROR_LAST
};

enum notification { NOTIFICATION_SILENT = 0, NOTIFICATION_WARNING = 1, NOTIFICATION_ERROR = 2 };

struct str_piece {
  const char *str;
  size_t len;
};

extern "C" {
// Writers to descriptor 2 (runtime/error.cpp).  No allocation, no buffering.
ptrdiff_t estr_write(const char *str) QL_INTERNAL(estr_write);
ptrdiff_t estr_writev(const str_piece *pieces, int count) QL_INTERNAL(estr_writev);
int st_printf(const char *format, ...) QL_INTERNAL(st_printf) QL_PRINTF(1, 2);

const char *translate_error(int code) QL_INTERNAL(translate_error);

// Statement errors: record in the block, or report and end with status 2.
void generate_error(st_parameter_common *cmp, int family, const char *message)
    QL_INTERNAL(generate_error);
void generate_warning(st_parameter_common *cmp, const char *message)
    QL_INTERNAL(generate_warning);
bool notify_std(st_parameter_common *cmp, int std, const char *message)
    QL_INTERNAL(notify_std);
notification notification_std(int std) QL_INTERNAL(notification_std);

void os_error(const char *message) QL_INTERNAL(os_error) QL_NORETURN;
// An operating-system failure met by the exit handlers (a write-out at
// process end): reported like os_error, ending with status 1.  When a
// terminating report is already in progress on this thread, the process is
// ending after it with its own status, and this returns without a word.
void os_error_at_exit(const char *message) QL_INTERNAL(os_error_at_exit);
void os_error_at(const char *where, const char *format, ...) QL_INTERNAL(os_error_at)
    QL_NORETURN QL_PRINTF(2, 3);
void runtime_error(const char *format, ...) QL_INTERNAL(runtime_error) QL_NORETURN
    QL_PRINTF(1, 2);
void runtime_error_at(const char *where, const char *format, ...) QL_INTERNAL(runtime_error_at)
    QL_NORETURN QL_PRINTF(2, 3);
void runtime_warning_at(const char *where, const char *format, ...)
    QL_INTERNAL(runtime_warning_at) QL_PRINTF(2, 3);
void internal_error(st_parameter_common *cmp, const char *message) QL_INTERNAL(internal_error)
    QL_NORETURN;

void show_locus(st_parameter_common *cmp) QL_INTERNAL(show_locus);

// The name of the file connected to unit n, or null, for the locus line.  It
// runs while a report is written, so it may take no lock and allocate
// nothing.  The unit layer registers its lookup at start-up; until then the
// locus line names no file.
using unit_name_lookup = const char *(*)(int n);
void set_unit_name_lookup(unit_name_lookup lookup) QL_INTERNAL(set_unit_name_lookup);

void recursion_check() QL_INTERNAL(recursion_check);
void exit_error(int status) QL_INTERNAL(exit_error) QL_NORETURN;
void sys_abort() QL_INTERNAL(sys_abort) QL_NORETURN;

// Start-up and exit hooks of the per-thread recursion flag.  The flag is a
// thread_local, usable from the first moment of start-up and still during the
// exit handlers, so these have nothing to create or delete.
void init_recursion_key() QL_INTERNAL(init_recursion_key);
void free_recursion_key() QL_INTERNAL(free_recursion_key);
}
