// List formatting of the items of a record (io/list_write.cpp).
#pragma once

#include "io/io.h"

// Modes of write_character: with or without the unit's delimiters.
enum { NODELIM = 0, DELIM = 1 };

extern "C" {
// The per-item handler of list formatting: nelems elements of one item.
void list_formatted_write(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size,
                          size_t nelems) QL_INTERNAL(list_formatted_write);
// list_formatted_write of one real item of the kind: no dispatch on the
// type, and each real kind edited by its own function.
void list_formatted_write_real(st_parameter_dt *dtp, const void *p, int kind)
    QL_INTERNAL(list_formatted_write_real);
// The same for kind 16 (binary128), the kind of transfer_real128_write.
void list_formatted_write_real16(st_parameter_dt *dtp, const void *p)
    QL_INTERNAL(list_formatted_write_real16);
// One element: the record's leading blank or the separator, then its editing.
void list_formatted_write_scalar(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size)
    QL_INTERNAL(list_formatted_write_scalar);
// The separator between two items.
void write_separator(st_parameter_dt *dtp) QL_INTERNAL(write_separator);
// A character item of kind 1, delimited with DELIM when the unit asks for it.
void write_character(st_parameter_dt *dtp, const char *source, int kind, size_t length, int mode)
    QL_INTERNAL(write_character);
}
