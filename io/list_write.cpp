// List formatting: the items of a record, with the record's leading blank,
// the separators between items and the editing of character items.  Reals
// and complex values are edited by io/write_float.cpp.
#include "io/list_write.h"

#include "convert/real_formats.h"
#include "io/fbuf.h"
#include "io/write.h"
#include "runtime/error.h"
#include "runtime/options.h"

#include <cstring>

extern "C" {

void write_separator(st_parameter_dt *dtp) {
  size_t len = static_cast<size_t>(options.separator_len);
  char *p = write_block(dtp, len);
  if (p == nullptr) return;
  // Nearly always the one blank: no call to copy one byte.
  if (len == 1)
    *p = *options.separator;
  else
    memcpy(p, options.separator, len);
}

// Character items are of kind 1, one byte per character.
void write_character(st_parameter_dt *dtp, const char *source, int, size_t length, int mode) {
  char d = 0;
  if (mode == DELIM) {
    switch (dt_priv(dtp).current_unit->delim_status) {
      case DELIM_APOSTROPHE: d = '\''; break;
      case DELIM_QUOTE: d = '"'; break;
      default: break;
    }
  }
  if (d == 0) {
    if (length == 0) return;
    char *p = write_block(dtp, length);
    if (p != nullptr) memcpy(p, source, length);
    return;
  }
  // Delimited: a delimiter inside the text is doubled.
  size_t doubled = 0;
  for (size_t i = 0; i < length; i++) doubled += source[i] == d;
  char *p = write_block(dtp, length + 2 + doubled);
  if (p == nullptr) return;
  *p++ = d;
  for (size_t i = 0; i < length; i++) {
    if (source[i] == d) *p++ = d;
    *p++ = source[i];
  }
  *p = d;
}

// The editing of one element by its type.  A real whose kind the caller
// knows as a constant (real_kind, else 0) goes straight to its kind's
// editing, into the field reserved for it at `field`.
__attribute__((always_inline)) static inline void edit_item(st_parameter_dt *dtp, bt type, void *p,
                                                            int kind, size_t size,
                                                            int real_kind = 0,
                                                            char *field = nullptr) {
  const char *source = static_cast<const char *>(p);
  switch (real_kind) {
    case 4: return place_real_4(dtp, source, field);
    case 8: return place_real_8(dtp, source, field);
    case 10: return place_real_10(dtp, source, field);
    case 16: return place_real_16(dtp, source, field);
    default: break;
  }
  switch (type) {
    case BT_CHARACTER: return write_character(dtp, source, kind, size, DELIM);
    case BT_REAL: return write_real(dtp, source, kind);
    case BT_COMPLEX: return write_complex(dtp, source, kind, size);
    default: internal_error(&dtp->common, "list_formatted_write(): Bad type");
  }
}

// A record that has grown past the early-flush size: its content so far
// goes out now, which bounds the record buffer.  When that write fails the
// statement fails, so the record grows no further.
__attribute__((noinline, cold)) static void write_record_part(st_parameter_dt *dtp, gfc_unit *u) {
  if (fbuf_flush_list(u, LIST_WRITING) != 0) {
    fbuf_cut(u, 0);
    write_failed(dtp);
  }
}

// After an element: nearly every record is short, so the size is looked at
// first.
__attribute__((always_inline)) static inline void end_element(st_parameter_dt *dtp, gfc_unit *u) {
  if (__builtin_expect(u->fbuf->pos >= list_flush_threshold, 0)) write_record_part(dtp, u);
}

// A real of a known kind whose field takes the record to the early-flush
// size: edited, then the record's content so far goes out.  Out of line, so
// that the usual real item keeps nothing for after its editing.
__attribute__((noinline, cold)) static void place_real_and_write_part(st_parameter_dt *dtp,
                                                                      void *p, int real_kind,
                                                                      char *field) {
  edit_item(dtp, BT_REAL, p, real_kind, 0, real_kind, field);
  end_element(dtp, dt_priv(dtp).current_unit);
}

// Undelimited character items touch: no separator goes between such an item
// and a character item before it.  Everything else is separated.
inline bool touches_previous(const dt_private &priv, const gfc_unit *u, bt type) {
  return type == BT_CHARACTER && priv.char_flag &&
         (u->delim_status == DELIM_NONE || u->delim_status == DELIM_UNSPECIFIED);
}

// One element, any record: the leading blank or the separator, the item's
// editing, and the early write of a very long record.
__attribute__((noinline)) static void write_element_general(st_parameter_dt *dtp, bt type, void *p,
                                                            int kind, size_t size) {
  dt_private &priv = dt_priv(dtp);
  gfc_unit *u = priv.current_unit;
  if (u == nullptr) return;

  if (priv.first_item) {
    priv.first_item = false;
    // The record's leading blank; only first-character carriage control
    // would take that column for itself.
    if (u->flags.cc != CC_FORTRAN) {
      char *b = write_block(dtp, 1);
      if (b != nullptr) *b = ' ';
    }
  } else if (!touches_previous(priv, u, type)) {
    write_separator(dtp);
  }
  if (dtp->common.flags & RETURN_MASK) return;
  edit_item(dtp, type, p, kind, size);
  end_element(dtp, u);
  priv.char_flag = type == BT_CHARACTER;
}

// One element; in line in list_formatted_write, which every item passes.
// The usual element (a one-character lead or none, that fits the record
// buffer and the record's length) takes its lead here, with no call that
// would need the arguments kept; everything else goes the general way.  A
// real of a kind the caller knows (real_kind) has its field reserved with
// its lead, in one step.
__attribute__((always_inline)) static inline void write_element(st_parameter_dt *dtp, bt type,
                                                                void *p, int kind, size_t size,
                                                                int real_kind = 0) {
  dt_private &priv = dt_priv(dtp);
  gfc_unit *u = priv.current_unit;
  if (__builtin_expect(u != nullptr, 1)) {
    struct fbuf *f = u->fbuf;
    size_t pos = f->pos;
    bool has_lead = true;  // one byte goes before the item: `lead`
    char lead = ' ';
    bool usual = true;
    if (priv.first_item) {
      usual = u->flags.cc != CC_FORTRAN;
    } else if (touches_previous(priv, u, type)) {
      has_lead = false;
    } else {
      usual = options.separator_len == 1;
      lead = *options.separator;
    }
    // The lead and, for a real of a known kind, its field: pos never passes
    // len, so the room left cannot overflow.
    const size_t field = list_real_width(real_kind);
    if (has_lead) usual = usual && f->len - pos > field && u->bytes_left > int64_t(field);
    else usual = usual && field == 0;
    if (__builtin_expect(usual, 1)) {
      if (has_lead) {
        f->buf[pos] = lead;
        const size_t end = pos + 1 + field;
        f->pos = end;
        if (f->act < end) f->act = end;
        u->bytes_left -= int64_t(1 + field);
      }
      priv.first_item = false;
      priv.char_flag = type == BT_CHARACTER;
      // A real's field is reserved already, so the record's size after it is
      // known before it is edited: below the early-flush size, the editing
      // is the last step (a jump, with nothing kept for after it).
      if (real_kind != 0) {
        if (__builtin_expect(f->pos < list_flush_threshold, 1))
          return edit_item(dtp, type, p, kind, size, real_kind, f->buf + pos + 1);
        return place_real_and_write_part(dtp, p, real_kind, f->buf + pos + 1);
      }
      edit_item(dtp, type, p, kind, size, real_kind, f->buf + pos + 1);
      end_element(dtp, u);
      return;
    }
  }
  write_element_general(dtp, type, p, kind, size);
}

void list_formatted_write_scalar(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size) {
  write_element(dtp, type, p, kind, size);
}

// Several elements of one item, in order, each as an item of its own.
void list_formatted_write_elements(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size,
                                   size_t nelems) QL_INTERNAL(list_formatted_write_elements)
    __attribute__((noinline));
void list_formatted_write_elements(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size,
                                   size_t nelems) {
  size_t stride = type == BT_CHARACTER ? static_cast<size_t>(kind) * size : size;
  char *elem = static_cast<char *>(p);
  for (size_t i = 0; i < nelems; i++, elem += stride) {
    if (dtp->common.flags & RETURN_MASK) return;
    write_element(dtp, type, elem, kind, size);
  }
}

void list_formatted_write_real16(st_parameter_dt *dtp, const void *p) {
  if ((dtp->common.flags & RETURN_MASK) == 0)
    write_element(dtp, BT_REAL, const_cast<void *>(p), 16, real_storage(16), 16);
}

void list_formatted_write_real(st_parameter_dt *dtp, const void *p, int kind) {
  if (dtp->common.flags & RETURN_MASK) return;
  void *v = const_cast<void *>(p);
  switch (kind) {
    case 4: return write_element(dtp, BT_REAL, v, 4, real_storage(4), 4);
    case 8: return write_element(dtp, BT_REAL, v, 8, real_storage(8), 8);
    case 10: return write_element(dtp, BT_REAL, v, 10, real_storage(10), 10);
    case 16: return list_formatted_write_real16(dtp, p);
    default: return write_element(dtp, BT_REAL, v, kind, real_storage(kind));
  }
}

void list_formatted_write(st_parameter_dt *dtp, bt type, void *p, int kind, size_t size,
                          size_t nelems) {
  // Every transfer call passes one element: straight on, without the loop.
  if (nelems != 1) return list_formatted_write_elements(dtp, type, p, kind, size, nelems);
  if ((dtp->common.flags & RETURN_MASK) == 0) write_element(dtp, type, p, kind, size);
}

}  // extern "C"
