// List editing of real and complex items into the current record.  The text
// of each value comes from get_float_string (io/write_float.cpp); every byte
// goes into the record through write_block.

#include "io/write.h"

#include "io/fbuf.h"
#include "runtime/error.h"

#include <cstring>

void write_real(st_parameter_dt *dtp, const char *source, int kind) {
  fnode f;
  if (!list_edit_params(kind, &f)) internal_error(&dtp->common, "bad real kind");
  char buffer[edit_buffer_size];
  char result[edit_buffer_size];
  size_t len;
  get_float_string(dtp, &f, source, kind, 1, buffer, conversion_size(f), result, &len);
  if (char *p = write_block(dtp, len)) std::memcpy(p, result, len);
}

void write_complex(st_parameter_dt *dtp, const char *source, int kind, size_t size) {
  fnode f;
  if (!list_edit_params(kind, &f)) internal_error(&dtp->common, "bad real kind");
  dt_private &priv = dt_priv(dtp);
  gfc_unit *u = priv.current_unit;
  const char separator = u && u->decimal_status == DECIMAL_COMMA ? ';' : ',';

  priv.g0_no_blanks = true;  // compact editing: the parts carry no blanks
  // "(re,im)" is assembled in `pair`; each part is at most w characters.
  char buffer[edit_buffer_size];
  char pair[edit_buffer_size];
  size_t re_len, im_len;
  pair[0] = '(';
  get_float_string(dtp, &f, source, kind, 0, buffer, conversion_size(f), pair + 1, &re_len);
  pair[1 + re_len] = separator;
  get_float_string(dtp, &f, source + size / 2, kind, 0, buffer, conversion_size(f),
                   pair + 2 + re_len, &im_len);
  size_t used = re_len + im_len + 3;
  pair[used - 1] = ')';

  // The item is always 2w + 3 characters: blanks, then the pair.
  size_t width = 2 * size_t(f.w) + 3;
  size_t blanks = width > used ? width - used : 0;
  if (char *p = write_block(dtp, blanks + used)) {
    std::memset(p, ' ', blanks);
    std::memcpy(p + blanks, pair, used);
  }

  priv.g0_no_blanks = false;
}
