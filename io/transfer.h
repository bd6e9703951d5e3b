// Output statements (io/transfer.cpp): the entry points themselves are
// public (<quadlist/runtime.h>); these are the statement's own steps.
#pragma once

#include "io/io.h"

extern "C" {
// Recursion check at the start of a statement: raises LIBERROR_RECURSIVE_IO
// when the lookup of the statement's unit found it held by the calling thread,
// which already has a statement open on it.
void check_for_recursive(st_parameter_dt *dtp, bool held_here) QL_INTERNAL(check_for_recursive);

// Hands one item to the statement's handler, unless the statement already
// failed.
void transfer_item(st_parameter_dt *dtp, bt type, const void *p, int kind, size_t size)
    QL_INTERNAL(transfer_item);
}
