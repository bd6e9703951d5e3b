// The record buffer: a record is assembled here and handed to the stream in
// one write when it is complete.  The buffer grows to whole multiples of its
// size and is reused from record to record without shrinking.  The record
// operations on top of it (write_block for the editing, next_record for the
// statement's end) call down into the stream only.
#include "io/fbuf.h"

#include "io/stream.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {

void fbuf_init(gfc_unit *u, size_t len) {
  if (len == 0) len = 512;
  struct fbuf *f = static_cast<struct fbuf *>(xmalloc(sizeof(struct fbuf)));
  f->buf = static_cast<char *>(xmalloc(len));
  f->len = len;
  f->act = f->pos = 0;
  f->fixed = false;
  u->fbuf = f;
}

void fbuf_init_fixed(gfc_unit *u, struct fbuf *f, char *buf, size_t len) {
  f->buf = buf;
  f->len = len;
  f->act = f->pos = 0;
  f->fixed = true;
  u->fbuf = f;
}

void fbuf_destroy(gfc_unit *u) {
  if (u->fbuf == nullptr) return;
  free(u->fbuf->buf);
  free(u->fbuf);
  u->fbuf = nullptr;
}

void fbuf_destroy_fixed(gfc_unit *u) {
  struct fbuf *f = u->fbuf;
  if (f == nullptr) return;
  if (!f->fixed) free(f->buf);  // grown beyond the first buffer
  u->fbuf = nullptr;
}

// Grows the buffer to hold `end` bytes: the next whole multiple of the
// current size above the end.  A size that does not fit is left to the
// allocator to refuse.  Out of line, so that the reservation that fits, the
// one nearly every item makes, stays a few instructions.  It may report an
// allocation failure, hence the run-time's symbol.
void fbuf_grow(struct fbuf *f, size_t end) QL_INTERNAL(fbuf_grow) __attribute__((noinline));
void fbuf_grow(struct fbuf *f, size_t end) {
  size_t newlen;
  if (__builtin_mul_overflow(f->len, end / f->len + 1, &newlen)) newlen = SIZE_MAX;
  if (f->fixed) {
    // The first growth leaves the static buffer for the heap: a growth all
    // the same, which fails with the growth's message, as every other does.
    char *grown = static_cast<char *>(xrealloc(nullptr, newlen));
    memcpy(grown, f->buf, f->act);
    f->buf = grown;
    f->fixed = false;
  } else {
    f->buf = static_cast<char *>(xrealloc(f->buf, newlen));
  }
  f->len = newlen;
}

char *fbuf_alloc(gfc_unit *u, size_t len) {
  struct fbuf *f = u->fbuf;
  size_t end;
  if (__builtin_add_overflow(f->pos, len, &end)) end = SIZE_MAX;
  if (end > f->len) fbuf_grow(f, end);
  char *p = f->buf + f->pos;
  f->pos = end;
  if (f->act < f->pos) f->act = f->pos;
  return p;
}

int fbuf_flush(gfc_unit *u, unit_mode mode) {
  struct fbuf *f = u->fbuf;
  if (f == nullptr || mode != WRITING || f->pos == 0) return 0;
  if (swrite(u->s, f->buf, static_cast<ptrdiff_t>(f->pos)) < 0) return -1;
  if (f->act > f->pos) memmove(f->buf, f->buf + f->pos, f->act - f->pos);
  f->act -= f->pos;
  f->pos = 0;
  return 0;
}

int fbuf_flush_list(gfc_unit *u, fbuf_mode mode) {
  struct fbuf *f = u->fbuf;
  if (f == nullptr || mode != LIST_WRITING || f->pos < list_flush_threshold) return 0;
  return fbuf_flush(u, WRITING);
}

void fbuf_seek_end(gfc_unit *u) {
  if (u->fbuf != nullptr) u->fbuf->pos = u->fbuf->act;
}

void fbuf_cut(gfc_unit *u, size_t at) {
  struct fbuf *f = u->fbuf;
  if (f == nullptr) return;
  if (at < f->act) f->act = at;
  if (f->pos > f->act) f->pos = f->act;
}

// ---- records ---------------------------------------------------------------

char *write_block_slow(st_parameter_dt *dtp, size_t length) {
  gfc_unit *u = dt_priv(dtp).current_unit;
  int64_t n = static_cast<int64_t>(length);
  if (u->bytes_left < n) {
    // The standard units never break a record.
    if ((u->unit_number == options.stdout_unit || u->unit_number == options.stderr_unit) &&
        u->recl == default_recl) {
      u->bytes_left = u->recl;
    } else {
      generate_error(&dtp->common, LIBERROR_EOR, nullptr);
      return nullptr;
    }
  }
  u->bytes_left -= n;
  return fbuf_alloc(u, length);
}

void write_failed(st_parameter_dt *dtp) {
  // The platform's error number describes the failure (generate_error takes
  // it from errno); the record is dropped whole when the statement ends.
  generate_error(&dtp->common, LIBERROR_OS, nullptr);
}

size_t end_record_growing(gfc_unit *u, bool lf) {
  struct fbuf *f = u->fbuf;
  f->pos = f->act;
  char *p = fbuf_alloc(u, lf ? 1 : 2);
  p[0] = lf ? '\n' : '\r';
  if (!lf) p[1] = '\n';
  return f->act;
}

}  // extern "C"
