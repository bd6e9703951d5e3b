// The compiled-in run-time options (runtime/compile_options.cpp); set_options,
// which registers them, is public (<quadlist/runtime.h>).
#pragma once

#include "runtime/options.h"

extern "C" {
// Start-up: the defaults of `compile_options`, before `main` registers its own.
void init_compile_options() QL_INTERNAL(init_compile_options);
}
