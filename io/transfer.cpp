// Output statements: st_write, one transfer call per item, st_write_done.
//
// A statement holds its unit's lock from st_write to st_write_done, so one
// statement's items and terminator are never mixed with another's.  The
// record is assembled in the unit's record buffer and handed to the stream in
// one write when the statement ends.
//
// The numeric locale is left alone: the editing makes every digit and the
// decimal character itself and asks the C library for no conversion, and a
// switch of the locale would change it for every thread of the process
// under the host's feet.
#include "io/transfer.h"

#include "io/fbuf.h"
#include "io/list_write.h"
#include "io/stream.h"
#include "io/unit.h"
#include "runtime/error.h"
#include "runtime/main.h"
#include "convert/real_formats.h"
#include "runtime/platform.h"
#include "runtime/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define QL_HAVE_FPENDING 1
#endif

namespace {

bool has_outcome(const st_parameter_dt *dtp) { return (dtp->common.flags & RETURN_MASK) != 0; }

// The flush writes, so it is a cancellation point, reached with the unit
// held (plat_cancellable).
int flush_c_stream(void *f) { return fflush(static_cast<FILE *>(f)); }

// The C stream holds text written after the unit's pending records (if it
// held text when they were made, it was flushed then): the records go out
// first, so both reach the file in the order the program wrote them.  A
// write-out that fails leaves the records pending, for the next one.
__attribute__((noinline, cold)) void flush_behind_records(stream *s, FILE *f) {
  sflush(s);
  plat_cancellable(flush_c_stream, f);
}

// Flushes a C stream only when it holds output: fflush locks the stream and
// asks its buffer even when there is nothing to write, a cost every statement
// would pay.  Where the C library cannot say how much is pending, it flushes.
inline void flush_pending(stream *s, FILE *f) {
#if defined(__GLIBC__)
  // glibc's FILE is public, and a byte-oriented stream holds output exactly
  // when its write pointer has moved past the buffer's start (what
  // __fpending computes, asked here without the call).
  if (f->_mode <= 0 && f->_IO_write_ptr == f->_IO_write_base) return;
#endif
#ifdef QL_HAVE_FPENDING
  if (__fpending(f) == 0) return;
#endif
  flush_behind_records(s, f);
}

// Before a statement on descriptor 1 or 2: flush the C library's own
// stream for it, so text written through stdio earlier comes first.  Every
// statement passes here: in line in st_write.
__attribute__((always_inline)) inline void flush_if_preconnected(stream *s) {
  // A unit on descriptor 0 is connected for reading, so no output statement
  // gets here for it.
  int fd = stream_fd(s);
  if (fd == 1 || fd == 2) flush_pending(s, fd == 1 ? stdout : stderr);
}

}  // namespace

extern "C" {

void check_for_recursive(st_parameter_dt *dtp, bool held_here) {
  if (held_here) generate_error(&dtp->common, LIBERROR_RECURSIVE_IO, nullptr);
}

void st_write(st_parameter_dt *dtp) {
  ensure_started();
  ensure_thread_signal_stack();  // so that an overflow of this thread reports too
  st_parameter_common *cmp = &dtp->common;
  if ((cmp->flags & 1) == 0) cmp->flags &= ~RETURN_MASK;  // RETURN_ERROR and RETURN_EOR stand

  // The working area is cleared as far as the run-time uses it: the rest of
  // the block's reserve is never read, and clearing all of it would cost
  // every statement a string store of its whole size.
  dt_private &p = dt_priv(dtp);
  p = dt_private{};
  p.mode = WRITING;
  if (has_outcome(dtp)) {
    // Kept from an earlier statement: the statement goes no further, but a
    // recursive one is still an error.
    gfc_unit *u = find_unit(cmp->unit);
    check_for_recursive(dtp, u != nullptr && unit_held_here(u));
    return;
  }

  // The unit is looked up once; the recursion check is part of the lookup.
  bool held_here;
  gfc_unit *u = find_or_create_unit(cmp->unit, &held_here);
  check_for_recursive(dtp, held_here);
  if (held_here) return;  // the error is recorded; the unit is the open statement's
  if (u == nullptr) {
    generate_error(cmp, LIBERROR_BAD_OPTION,
                   "Unit number is negative and unit was not already opened with OPEN(NEWUNIT=...)");
    return;
  }
  // From here on st_write_done releases the unit, also after an error.
  p.current_unit = u;
  if (u->s == nullptr && !connect_unit(cmp, u)) return;
  if (u->flags.action == ACTION_READ) {
    generate_error(cmp, LIBERROR_BAD_ACTION, "Cannot write to file opened for READ");
    return;
  }

  p.first_item = true;
  u->decimal_status = u->flags.decimal;
  p.decimal_comma = u->decimal_status == DECIMAL_COMMA;
  p.sign_status = u->flags.sign;
  u->delim_status = u->flags.delim;
  p.transfer = list_formatted_write;

  if (u->mode != WRITING) {
    // Give back whatever was read ahead into the record buffer.
    struct fbuf *f = u->fbuf;
    if (f->act > f->pos) {
      sseek(u->s, -static_cast<int64_t>(f->act - f->pos), SEEK_CUR);
      f->act = f->pos;
    }
    sflush(u->s);
    u->mode = WRITING;
  }
  flush_if_preconnected(u->s);

  if (u->current_record == 0) {
    u->bytes_left = u->recl;
    u->current_record = 1;
  }
}

void st_write_done(st_parameter_dt *dtp) {
  dt_private &p = dt_priv(dtp);
  gfc_unit *u = p.current_unit;
  if (u == nullptr) return;
  if (!has_outcome(dtp)) {
    p.transfer = nullptr;
    next_record(dtp);  // which first moves to the end of the record's content
  } else if (u->current_record != 0) {
    // A failed statement's record is dropped, so that no later write sends
    // its fragment.
    fbuf_cut(u, 0);
    u->current_record = 0;
  }
  // A read-only connection is never cut: a statement refused for it must not
  // destroy the data it was refused for.
  // Once at the end of the file a unit stays there, so every statement after
  // the first is done with one comparison.
  if (u->endfile != AT_ENDFILE && u->s != nullptr && u->flags.access == ACCESS_SEQUENTIAL &&
      u->flags.action != ACTION_READ) {
    if (u->endfile == NO_ENDFILE) struncate(u->s, stell(u->s));
    u->endfile = AT_ENDFILE;
  }
  p.current_unit = nullptr;
  unlock_unit(u);
}

void quadlist_next_record(st_parameter_dt *dtp) {
  dt_private &p = dt_priv(dtp);
  gfc_unit *u = p.current_unit;
  if (u == nullptr || has_outcome(dtp)) return;
  next_record(dtp);  // a failed write fails the statement: nothing more goes out
  // The next record as st_write begins one.
  p.first_item = true;
  p.char_flag = false;
  u->bytes_left = u->recl;
  u->current_record = 1;
}

// ---- items ----------------------------------------------------------------

// On the stack while an item is edited, hence not file-local.
void transfer_item(st_parameter_dt *dtp, bt type, const void *p, int kind, size_t size) {
  dt_private &priv = dt_priv(dtp);
  if (has_outcome(dtp) || priv.transfer == nullptr) return;
  priv.transfer(dtp, type, const_cast<void *>(p), kind, size, 1);
}

void transfer_character_write(st_parameter_dt *dtp, const void *p, size_t len) {
  static const char empty[1] = "";
  if (p == nullptr) {
    p = empty;
    len = 0;
  }
  transfer_item(dtp, BT_CHARACTER, p, 1, len);
}

// A character item that neither touches a character item before it nor one
// after it: the flag that makes them touch is clear on both sides.
void quadlist_transfer_text_write(st_parameter_dt *dtp, const char *p, size_t len) {
  dt_priv(dtp).char_flag = false;
  transfer_character_write(dtp, p, len);
  dt_priv(dtp).char_flag = false;
}

// A real item of list formatting goes straight to its kind's editing.
void transfer_real_write(st_parameter_dt *dtp, const void *p, int kind) {
  if (dt_priv(dtp).transfer == list_formatted_write) return list_formatted_write_real(dtp, p, kind);
  transfer_item(dtp, BT_REAL, p, kind, real_storage(kind));
}

void transfer_real128_write(st_parameter_dt *dtp, const void *p, int kind) {
  if (kind == 16 && dt_priv(dtp).transfer == list_formatted_write)
    return list_formatted_write_real16(dtp, p);
  transfer_real_write(dtp, p, kind);
}

void transfer_complex_write(st_parameter_dt *dtp, const void *p, int kind) {
  transfer_item(dtp, BT_COMPLEX, p, kind, 2 * real_storage(kind));
}

void transfer_complex128_write(st_parameter_dt *dtp, const void *p, int kind) {
  transfer_item(dtp, BT_COMPLEX, p, kind, 2 * real_storage(kind));
}

}  // extern "C"
