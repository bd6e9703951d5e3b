// The two option records.  Both are zero until start-up fills them (static
// storage, constant-initialised, so they are valid even for initialisers that
// run before start-up's); a program's own settings may follow before its
// first statement.
#include "runtime/options.h"

extern "C" {
constinit compile_options_t compile_options{};
constinit options_t options{};

void set_list_separator(const char *text, int32_t len) {
  options.separator = text;
  options.separator_len = len;
}

void set_optional_plus(int32_t on) { options.optional_plus = on != 0; }
}
