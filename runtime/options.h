// The two process-wide option records (runtime/options.cpp): the compiled-in
// options that `main` registers through set_options, and the settings read
// from the environment.  Both are written during start-up only (`options`
// also by a program's own settings made before its first statement) and read
// without locks afterwards.
#pragma once

#include "runtime/libquadlist.h"

struct compile_options_t {
  int32_t warn_std;
  int32_t allow_std;
  int32_t pedantic;
  int32_t convert;
  int32_t backtrace;
  int32_t sign_zero;
  uint32_t record_marker;
  int32_t max_subrecord_length;
  int32_t bounds_check;
  int32_t fpe_summary;
};

struct options_t {
  int32_t stdin_unit, stdout_unit, stderr_unit;
  int32_t optional_plus;
  int32_t locus;
  int32_t separator_len;
  const char *separator;
  int32_t all_unbuffered, unbuffered_preconnected;
  int32_t fpe;
  int32_t backtrace;  // 1 on, 0 off, -1 not set: compile_options decides
  int32_t unformatted_buffer_size, formatted_buffer_size;
};

extern "C" {
extern compile_options_t compile_options QL_INTERNAL(compile_options);
extern options_t options QL_INTERNAL(options);

// A program's own choice in place of the environment's, made once after
// start-up and before its first statement (quadfmt's command-line options).
// The separator text is not copied: it must stay valid for the whole run.
void set_list_separator(const char *text, int32_t len) QL_INTERNAL(set_list_separator);
void set_optional_plus(int32_t on) QL_INTERNAL(set_optional_plus);
}
