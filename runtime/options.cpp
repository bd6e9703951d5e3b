// The two option records.  Both are zero until start-up fills them (static
// storage, constant-initialised, so they are valid even for initialisers that
// run before start-up's).
#include "runtime/options.h"

extern "C" {
constinit compile_options_t compile_options{};
constinit options_t options{};
}
