// Editing of items into the current record (io/write_float.cpp).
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

// Size of the stack buffers an item is edited with: the conversion buffer,
// and for callers of get_float_string the result buffer.
constexpr size_t edit_buffer_size = 384;

// The edit record of a list item of a real kind (general editing, the kind's
// width, significant digits and exponent digits); false for any other kind.
constexpr bool list_edit_params(int kind, fnode *f) {
  switch (kind) {
    case 4: *f = {FMT_G, 16, 9, 2}; return true;
    case 8: *f = {FMT_G, 25, 17, 3}; return true;
    case 10: *f = {FMT_G, 30, 21, 4}; return true;
    case 16: *f = {FMT_G, 45, 36, 4}; return true;
    default: return false;
  }
}

// The width of a list item of a real kind (0 for any other kind).
constexpr size_t list_real_width(int kind) {
  fnode f{FMT_G, 0, 0, 0};
  list_edit_params(kind, &f);
  return size_t(f.w);
}

// Size of the conversion buffer passed to get_float_string for an edit record:
// holds the longest conversion output of the kind.
constexpr size_t conversion_size(const fnode &f) { return size_t(f.w + 1) + size_t(f.d + 1) + 2; }

extern "C" {
void write_real(st_parameter_dt *dtp, const char *source, int kind) QL_INTERNAL(write_real);
// The real item of one kind into `field`, the list_real_width(kind) bytes
// the caller reserved for it in the record: for a caller that knows the
// kind, each its own function with only its own kind's frame.
void place_real_4(st_parameter_dt *dtp, const char *source, char *field) QL_INTERNAL(place_real_4);
void place_real_8(st_parameter_dt *dtp, const char *source, char *field) QL_INTERNAL(place_real_8);
void place_real_10(st_parameter_dt *dtp, const char *source, char *field) QL_INTERNAL(place_real_10);
void place_real_16(st_parameter_dt *dtp, const char *source, char *field) QL_INTERNAL(place_real_16);
void write_complex(st_parameter_dt *dtp, const char *source, int kind, size_t size)
    QL_INTERNAL(write_complex);

// The editing core: the characters of one field into `result`, their count
// into *len.  comp_d 1: real item; 0: a part of a complex item (one more
// significant digit in E layout).  `buffer` of `size` bytes is the conversion's
// working storage.
void get_float_string(st_parameter_dt *dtp, const fnode *f, const char *source, int kind,
                      int comp_d, char *buffer, size_t size, char *result, size_t *len) QL_INTERNAL(get_float_string);

// The list item of a complex value of the kind, its parts `size` / 2 bytes
// apart: "(re,im)" right-aligned in 2w + 3 characters at `item`, the parts in
// compact editing with one more significant digit in E layout than a real
// item, separated by ';' under the decimal comma.  Returns 2w + 3.
size_t build_complex_item(st_parameter_dt *dtp, const char *source, int kind, size_t size,
                          char *item) QL_INTERNAL(build_complex_item);
}
