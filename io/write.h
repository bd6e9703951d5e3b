// Editing of items into the current record (io/write.cpp).
#pragma once

#include "io/io.h"

enum format_token { FMT_F = 28, FMT_E = 29, FMT_G = 32 };

// The edit record of one value: only the format and its three integers matter
// to list output.
struct fnode {
  format_token format;
  int w;  // field width
  int d;  // digits
  int e;  // exponent digits
};

// Size of each of the two stack buffers an item is edited in.
constexpr size_t edit_buffer_size = 384;

extern "C" {
// Reserves length bytes in the current record; null after reporting an error.
char *write_block(st_parameter_dt *dtp, size_t length) QL_INTERNAL(write_block);

void write_character(st_parameter_dt *dtp, const char *source, int kind, size_t length, int mode)
    QL_INTERNAL(write_character);
void write_real(st_parameter_dt *dtp, const char *source, int kind) QL_INTERNAL(write_real);
void write_complex(st_parameter_dt *dtp, const char *source, int kind, size_t size)
    QL_INTERNAL(write_complex);

// The editing core: the characters of one field into `result`, their count
// into *len.  comp_d 1: real item; 0: a part of a complex item (one more
// significant digit in E layout).  `buffer` of `size` bytes is the conversion's
// working storage.
void get_float_string(st_parameter_dt *dtp, const fnode *f, const char *source, int kind,
                      int comp_d, char *buffer, size_t size, char *result, size_t *len) QL_INTERNAL(get_float_string);
}
