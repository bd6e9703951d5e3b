// The record buffer of a unit and the records assembled in it (io/fbuf.cpp).
#pragma once

#include "io/io.h"
#include "io/stream.h"

#include <cstring>

extern "C" {
void fbuf_init(gfc_unit *u, size_t len) QL_INTERNAL(fbuf_init);
void fbuf_destroy(gfc_unit *u) QL_INTERNAL(fbuf_destroy);
// A record buffer in the caller's storage (the standard units' static one):
// `f` and the first `len` bytes at `buf` stay the caller's; a record that
// outgrows them moves to the heap.  fbuf_destroy_fixed releases only that.
void fbuf_init_fixed(gfc_unit *u, struct fbuf *f, char *buf, size_t len) QL_INTERNAL(fbuf_init_fixed);
void fbuf_destroy_fixed(gfc_unit *u) QL_INTERNAL(fbuf_destroy_fixed);
// Reserves len bytes at the write position, growing the buffer to a whole
// multiple of its size; returns their address.
char *fbuf_alloc(gfc_unit *u, size_t len) QL_INTERNAL(fbuf_alloc);
// With WRITING: writes the buffer from its start to the write position to the
// stream in one call and drops those bytes.  Returns -1 with errno set when
// the stream write failed; the bytes are then still there, for the caller to
// drop.
int fbuf_flush(gfc_unit *u, unit_mode mode) QL_INTERNAL(fbuf_flush);
// The same during a list record with LIST_WRITING, but only once the buffer
// holds list_flush_threshold bytes or more.
int fbuf_flush_list(gfc_unit *u, fbuf_mode mode) QL_INTERNAL(fbuf_flush_list);
// Moves the write position to the end of the content.
void fbuf_seek_end(gfc_unit *u) QL_INTERNAL(fbuf_seek_end);
// Drops content from byte `at` on (a failed statement's partial record).
void fbuf_cut(gfc_unit *u, size_t at) QL_INTERNAL(fbuf_cut);

// write_block's reservations that do not fit as they are: a record that
// outgrows its buffer or its length.
char *write_block_slow(st_parameter_dt *dtp, size_t length) QL_INTERNAL(write_block_slow)
    __attribute__((noinline));
// The record end where the buffer has no room for it (next_record): the
// buffer grows.  Returns the record's new length.
size_t end_record_growing(gfc_unit *u, bool lf) QL_INTERNAL(end_record_growing)
    __attribute__((noinline, cold));
// Fails the statement for a write that the stream refused (errno set).
void write_failed(st_parameter_dt *dtp) QL_INTERNAL(write_failed);
}

// Completes the open record: terminator (CR LF, or LF alone when the unit
// says so), then the whole record to the stream in one swrite_record.  A
// failed write fails the statement (LIBERROR_OS with the platform's text).
// The record's content ends where the statement moved last; the record end
// goes behind it (in place when the buffer has room, as it nearly always
// does).  In line: every statement, and every record of a run of them,
// ends here.
__attribute__((always_inline)) inline void next_record(st_parameter_dt *dtp) {
  gfc_unit *u = dt_priv(dtp).current_unit;
  struct fbuf *f = u->fbuf;
  u->current_record = 0;
  if (f == nullptr) return;
  size_t end = f->act;
  if (u->flags.cc != CC_NONE) {
    bool lf = u->flags.record_end == RECORD_END_LF;
    if (__builtin_expect(f->len - end >= 2, 1)) {
      char *p = f->buf + end;
      if (lf) {
        *p = '\n';
        end += 1;
      } else {
        std::memcpy(p, "\r\n", 2);
        end += 2;
      }
    } else {
      end = end_record_growing(u, lf);
    }
  }
  // The write may fail; the stream then holds nothing of this record.  The
  // buffer holds the record only (its content ends at its end), so it is
  // simply emptied after the write.
  f->act = f->pos = 0;
  if (swrite_record(u->s, f->buf, static_cast<ptrdiff_t>(end)) != 0) write_failed(dtp);
}

// Reserves length bytes in the statement's current record; null after
// reporting an error.  The editing writes every byte of a record through it,
// a few times per item, so the reservation that fits, nearly every one, is
// made in line.
inline char *write_block(st_parameter_dt *dtp, size_t length) {
  gfc_unit *u = dt_priv(dtp).current_unit;
  struct fbuf *f = u->fbuf;
  // pos never passes len, so the room left cannot overflow.
  if (__builtin_expect(length <= f->len - f->pos && u->bytes_left >= static_cast<int64_t>(length),
                       1)) {
    u->bytes_left -= static_cast<int64_t>(length);
    char *p = f->buf + f->pos;
    size_t end = f->pos + length;
    f->pos = end;
    if (f->act < end) f->act = end;
    return p;
  }
  return write_block_slow(dtp, length);
}
