// One real or complex value edited into the caller's buffer, outside any
// output statement: the same editing core as a record's items, driven by a
// statement block on the stack that carries only what editing reads (sign
// mode, decimal character, compact editing).  No unit, no lock, no locale and no
// heap: the core converts with integer arithmetic of its own, and of the
// settings records it reads only sign_zero and allow_std, which are fixed
// after start-up.

#include "io/write.h"

#include "convert/real_formats.h"

#include <cstring>

namespace {

// A statement block for editing alone.  Only `common` (read by an internal
// error report) and the editing fields of the working area are set.
void begin_edit(st_parameter_dt *dt, unsigned flags) {
  dt->common.flags = LIST_FORMAT;
  dt->common.unit = -1;
  dt->common.filename = "quadlist_format";
  dt->common.line = 0;
  dt_private &priv = dt_priv(dt);
  priv = dt_private{};
  priv.decimal_comma = (flags & QUADLIST_DECIMAL_COMMA) != 0;
  // Not the settings' optional_plus: the caller's flags alone decide.
  priv.sign_status = flags & QUADLIST_PLUS ? SIGN_PLUS : SIGN_SUPPRESS;
}

// A kind without a field: -1, and an empty string where there is room.
int no_kind(char *buf, size_t size) {
  if (size > 0) buf[0] = '\0';
  return -1;
}

// snprintf's contract for a finished text of n characters.
int deliver(char *buf, size_t size, const char *text, size_t n, unsigned flags) {
  if (flags & QUADLIST_TRIM) {
    while (n > 0 && *text == ' ') ++text, --n;
    while (n > 0 && text[n - 1] == ' ') --n;
  }
  if (size > 0) {
    size_t m = n < size ? n : size - 1;
    std::memcpy(buf, text, m);
    buf[m] = '\0';
  }
  return int(n);
}

}  // namespace

extern "C" {

int quadlist_format_real(char *buf, size_t size, const void *value, int kind, unsigned flags) {
  fnode f;
  if (!list_edit_params(kind, &f)) return no_kind(buf, size);
  st_parameter_dt dt;
  begin_edit(&dt, flags);
  char buffer[edit_buffer_size];
  char field[edit_buffer_size];
  size_t len;
  // A real field is at most w characters: with room for them and the NUL,
  // and nothing to trim, it is edited in place.
  bool in_place = size > size_t(f.w) && !(flags & QUADLIST_TRIM);
  get_float_string(&dt, &f, static_cast<const char *>(value), kind, 1, buffer,
                   conversion_size(f), in_place ? buf : field, &len);
  if (in_place) {
    buf[len] = '\0';
    return int(len);
  }
  return deliver(buf, size, field, len, flags);
}

// The complex list item, as a record holds it.
int quadlist_format_complex(char *buf, size_t size, const void *value, int kind, unsigned flags) {
  fnode f;
  if (!list_edit_params(kind, &f)) return no_kind(buf, size);
  st_parameter_dt dt;
  begin_edit(&dt, flags);
  char item[edit_buffer_size];
  size_t width = build_complex_item(&dt, static_cast<const char *>(value), kind,
                                    2 * real_storage(kind), item);
  return deliver(buf, size, item, width, flags);
}

}  // extern "C"
