// The FLUSH statement (io/flush.cpp).
#pragma once

#include "io/io.h"

extern "C" {
// Writes out whatever the stream of unit cmp->unit still holds of completed
// records.  A unit that is not connected has nothing to write out.  A failed
// write is the statement's failure (LIBERROR_OS with the platform's text),
// handled like any statement's: recorded in `cmp` when it has a status
// variable or an error branch, else reported and the program ended.
void st_flush(st_parameter_common *cmp) QL_INTERNAL(st_flush);
}
