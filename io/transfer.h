// Statement internals shared by the statement, item and editing layers
// (io/transfer.cpp, io/list_write.cpp).
#pragma once

#include "io/io.h"

// Modes of write_character: with or without the unit's delimiters.
enum { NODELIM = 0, DELIM = 1 };

extern "C" {
// The per-item handler of list formatting.
void list_formatted_write(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size,
                          size_t nelems) QL_INTERNAL(list_formatted_write);
void list_formatted_write_scalar(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size)
    QL_INTERNAL(list_formatted_write_scalar);

// Completes the open record: terminator, one stream write, markeor.
void next_record(st_parameter_dt *dtp, int done) QL_INTERNAL(next_record);

// Before a statement on descriptor 0, 1 or 2: flush the C library's own stream
// for it, so text written through stdio earlier comes first.
void flush_if_preconnected(stream *s) QL_INTERNAL(flush_if_preconnected);

// Recursion check at the start of a statement: raises LIBERROR_RECURSIVE_IO
// when the lookup of the statement's unit found it held by the calling thread,
// which already has a statement open on it.
void check_for_recursive(st_parameter_dt *dtp, bool held_here) QL_INTERNAL(check_for_recursive);
}
