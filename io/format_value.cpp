// One real or complex value edited into the caller's buffer, outside any
// output statement: the same editing core as a record's items, driven by a
// statement block on the stack that carries only what editing reads (sign
// mode, decimal mode, compact editing).  No unit, no lock, no locale and no
// heap: the core converts with integer arithmetic of its own, and of the
// settings records it reads only sign_zero and allow_std, which are fixed
// after start-up.

#include "io/write.h"

#include "runtime/real_formats.h"

#include <cstring>

namespace {

// Editing asks the statement's unit for nothing but its decimal mode, and
// takes no unit as the decimal point.  This unit, never connected, locked or
// written, carries the decimal comma; its other members are value-initialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
gfc_unit comma_unit{.decimal_status = DECIMAL_COMMA};
#pragma GCC diagnostic pop

// A statement block for editing alone.  Only `common` (read by an internal
// error report) and the editing fields of the working area are set.
void begin_edit(st_parameter_dt *dt, unsigned flags) {
  dt->common.flags = LIST_FORMAT;
  dt->common.unit = -1;
  dt->common.filename = "quadlist_format";
  dt->common.line = 0;
  dt_private &priv = dt_priv(dt);
  priv = dt_private{};
  priv.current_unit = flags & QUADLIST_DECIMAL_COMMA ? &comma_unit : nullptr;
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

// The layout of a complex list item: the two parts in compact editing, each
// with one more significant digit in E layout than a real item, as
// "(re,im)" right-aligned in 2w + 3 characters.
int quadlist_format_complex(char *buf, size_t size, const void *value, int kind, unsigned flags) {
  fnode f;
  if (!list_edit_params(kind, &f)) return no_kind(buf, size);
  st_parameter_dt dt;
  begin_edit(&dt, flags);
  dt_priv(&dt).g0_no_blanks = true;
  const char *source = static_cast<const char *>(value);
  const char separator = flags & QUADLIST_DECIMAL_COMMA ? ';' : ',';

  char buffer[edit_buffer_size];
  char item[edit_buffer_size];
  size_t width = 2 * size_t(f.w) + 3;
  // The pair goes to the end of the item; each part is at most w characters.
  char pair[edit_buffer_size];
  size_t re_len, im_len;
  pair[0] = '(';
  get_float_string(&dt, &f, source, kind, 0, buffer, conversion_size(f), pair + 1, &re_len);
  pair[1 + re_len] = separator;
  get_float_string(&dt, &f, source + real_storage(kind), kind, 0, buffer, conversion_size(f),
                   pair + 2 + re_len, &im_len);
  size_t used = re_len + im_len + 3;
  pair[used - 1] = ')';
  size_t blanks = width > used ? width - used : 0;
  std::memset(item, ' ', blanks);
  std::memcpy(item + blanks, pair, used);
  return deliver(buf, size, item, blanks + used, flags);
}

}  // extern "C"
