// Byte streams over descriptors.
//
// The raw stream hands every write straight to the descriptor.  The buffered
// stream collects writes in a write-behind buffer and writes them out in
// larger pieces; it is used for regular files only, where nobody waits for an
// individual record.
//
// Failed writes: a write either sends all its bytes or fails with errno set
// (-1).  Interrupted writes are repeated and short ones continued; a
// descriptor that is not ready is waited for below, in the platform layer.
// On a regular file, what a failed write had sent of a record is taken back
// out of the file (plat_take_back), so that the file ends after whole
// records; pending records whose write-out was cut back go again with the
// next one.  Elsewhere (a pipe, a device, or a file that another writer has
// written behind us) what went out stays out, and nothing is ever sent
// twice; the rest is the caller's to drop.
#include "io/stream.h"

#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/platform.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Buffer of a formatted unit on a regular file unless the settings name one.
constexpr int64_t default_formatted_buffer_size = 8192;

unix_stream *as_unix(stream *s) { return reinterpret_cast<unix_stream *>(s); }

}  // namespace

extern "C" {

// Writes n bytes in pieces of at most max_chunk, repeating a piece that a
// signal interrupted and going on after a short write.  Returns 0 when all
// went out, else -1 with errno set; *sent is the count that did go out.
int write_all(int fd, const char *buf, size_t n, size_t *sent) QL_INTERNAL(write_all);
int write_all(int fd, const char *buf, size_t n, size_t *sent) {
  *sent = 0;
  while (*sent < n) {
    size_t piece = n - *sent < max_chunk ? n - *sent : max_chunk;
    ptrdiff_t w = plat_write(fd, buf + *sent, piece);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return -1;
    // A device that takes nothing without saying why would be asked for ever.
    if (w == 0) {
      errno = EIO;
      return -1;
    }
    *sent += static_cast<size_t>(w);
  }
  return 0;
}

// The run-time has no input statements: no stream is ever read.
static ptrdiff_t no_read(stream *, void *, ptrdiff_t) {
  errno = EBADF;
  return -1;
}

// ---- raw stream -----------------------------------------------------------

// What raw_write does when the first write call did not take the whole
// record: a short or interrupted write, a failure, a record larger than one
// piece.  `w` is that call's result (0 when there was none).
__attribute__((noinline, cold)) static ptrdiff_t raw_write_rest(unix_stream *s, const char *bytes,
                                                                ptrdiff_t n, ptrdiff_t w) {
  size_t sent = 0;
  int r = 0;
  if (w < 0 && errno != EINTR) {
    r = -1;
  } else if (w == 0 && static_cast<size_t>(n) <= max_chunk) {
    errno = EIO;  // as write_all: a device that takes nothing is not asked again
    r = -1;
  } else {
    size_t first = w > 0 ? static_cast<size_t>(w) : 0;
    r = write_all(s->fd, bytes + first, static_cast<size_t>(n) - first, &sent);
    sent += first;
  }
  if (r == 0) {
    s->logical_offset += n;
    s->record_out += n;
  } else if (plat_take_back(s->fd, static_cast<int64_t>(sent) + s->record_out)) {
    s->logical_offset -= s->record_out;  // the record's parts are out of the file again
    s->record_out = 0;
  } else {
    s->logical_offset += static_cast<int64_t>(sent);
    s->record_out = 0;
  }
  if (s->logical_offset > s->file_length) s->file_length = s->logical_offset;
  return r == 0 ? n : -1;
}

ptrdiff_t raw_write(stream *st, const void *buf, ptrdiff_t n) QL_INTERNAL(raw_write);
ptrdiff_t raw_write(stream *st, const void *buf, ptrdiff_t n) {
  unix_stream *s = as_unix(st);
  if (n <= 0) return 0;
  const char *bytes = static_cast<const char *>(buf);
  // Nearly every record goes out whole in its first write call.
  ptrdiff_t w = static_cast<size_t>(n) <= max_chunk ? plat_write(s->fd, bytes, static_cast<size_t>(n)) : 0;
  if (__builtin_expect(w != n, 0)) return raw_write_rest(s, bytes, n, w);
  s->logical_offset += n;
  s->record_out += n;
  if (s->logical_offset > s->file_length) s->file_length = s->logical_offset;
  return n;
}

static int raw_markeor(stream *st) {
  as_unix(st)->record_out = 0;
  return 0;
}

// A raw stream has nothing pending, so a complete record is simply written.
static int raw_write_record(stream *st, const void *buf, ptrdiff_t n) {
  return raw_write(st, buf, n) < 0 ? -1 : raw_markeor(st);
}

static int64_t raw_seek(stream *st, int64_t offset, int whence) {
  unix_stream *s = as_unix(st);
  int64_t r = plat_seek(s->fd, offset, whence);
  if (r >= 0) s->logical_offset = r;
  return r;
}

// The descriptor's own position where it has one: the file may have been
// written through the same descriptor by others (stdio on a standard
// descriptor), and a cut at this position must keep their bytes.
static int64_t raw_tell(stream *st) {
  unix_stream *s = as_unix(st);
  int64_t at = s->fd >= 0 ? plat_seek(s->fd, 0, SEEK_CUR) : -1;
  if (at >= 0) s->logical_offset = at;
  return s->logical_offset;
}
static int64_t raw_size(stream *st) { return as_unix(st)->file_length; }

static int raw_trunc(stream *st, int64_t length) {
  unix_stream *s = as_unix(st);
  if (plat_truncate(s->fd, length) != 0) return -1;
  s->file_length = length;
  return 0;
}

static int raw_flush(stream *) { return 0; }

static int raw_close(stream *st) {
  unix_stream *s = as_unix(st);
  int r = s->fd >= 0 ? plat_close(s->fd) : 0;
  if (!s->fixed) free(s);
  return r;
}

const stream_vtable raw_vtable = {no_read,   raw_write, raw_seek,  raw_tell,   raw_size,
                                  raw_trunc, raw_flush, raw_close, raw_markeor, raw_write_record};

// ---- buffered stream ------------------------------------------------------

constexpr int max_record_ends = sizeof(unix_stream::record_ends) / sizeof(int64_t);

// Notes the end of the record just completed, which the countdown chose;
// where no room is left, keeps every other noted end first and notes only
// every 2^end_shift-th record from then on.  A cut inside the pending bytes
// then loses at most a few records that did fit, wherever it falls.
void stream_note_chosen_record_end(unix_stream *s) {
  if (__builtin_expect(s->nends == max_record_ends, 0)) {
    int kept = 0;
    for (int i = 1; i < s->nends; i += 2) s->record_ends[kept++] = s->record_ends[i];
    s->nends = kept;
    ++s->end_shift;
  }
  s->record_ends[s->nends++] = s->ndirty;
  s->end_countdown = 1 << s->end_shift;
}

// Notes that a whole record ends at the end of the pending bytes.
inline void note_record_end(unix_stream *s) {
  if (--s->end_countdown <= 0) stream_note_chosen_record_end(s);
}

// Forgets every noted record end: nothing is pending.
inline void clear_record_ends(unix_stream *s) {
  s->nends = 0;
  s->end_shift = 0;
  s->end_countdown = 0;
}

// The last end of a whole pending record at or before `at` (0: none known).
static int64_t record_end_before(const unix_stream *s, int64_t at) {
  for (int i = s->nends; i-- > 0;)
    if (s->record_ends[i] <= at) return s->record_ends[i];
  return 0;
}

// A write-out that failed after `sent` bytes.  On a regular file the file
// is to end after whole records: what went out behind the last whole record
// is taken back, so that it goes again with the next write-out, and what
// went out of the record not yet complete goes with that record.  Where
// nothing can be taken back, the bytes that went out leave the buffer and
// the rest stay pending for the next write-out: they are records of
// statements that succeeded.
__attribute__((noinline, cold)) static void writeout_failed(unix_stream *s, int64_t sent) {
  int err = errno;
  int64_t settled = s->ndirty - s->unsettled;
  // Parts of the record written before mean that nothing was pending before
  // it (settled is 0).
  int64_t whole = sent >= settled ? settled : record_end_before(s, sent);
  int64_t back = sent - whole + s->record_out;
  if (back > 0 && plat_take_back(s->fd, back)) {
    sent = whole;
    s->buffer_offset -= s->record_out;
    s->logical_offset -= s->record_out;
    s->record_out = 0;
  }
  s->buffer_offset += sent;
  memmove(s->buffer, s->buffer + sent, static_cast<size_t>(s->ndirty - sent));
  s->ndirty -= sent;
  s->unsettled = s->unsettled < s->ndirty ? s->unsettled : s->ndirty;
  int kept = 0;
  for (int i = 0; i < s->nends; ++i)
    if (s->record_ends[i] > sent) s->record_ends[kept++] = s->record_ends[i] - sent;
  s->nends = kept;
  errno = err;
}

// Writes the pending bytes out; on failure see writeout_failed.
int buf_writeout(unix_stream *s) QL_INTERNAL(buf_writeout);
int buf_writeout(unix_stream *s) {
  if (s->ndirty == 0) return 0;
  size_t sent;
  if (write_all(s->fd, s->buffer, static_cast<size_t>(s->ndirty), &sent) != 0) {
    writeout_failed(s, static_cast<int64_t>(sent));
    return -1;
  }
  s->buffer_offset += s->ndirty;
  s->ndirty = 0;
  s->unsettled = 0;
  clear_record_ends(s);
  return 0;
}

// Takes the bytes of the record that failed back out of the buffer.
static void drop_unsettled(unix_stream *s) {
  s->ndirty -= s->unsettled;
  s->logical_offset -= s->unsettled;
  s->unsettled = 0;
  s->record_out = 0;
}

ptrdiff_t buf_write(stream *st, const void *buf, ptrdiff_t n) QL_INTERNAL(buf_write);
ptrdiff_t buf_write(stream *st, const void *buf, ptrdiff_t n) {
  unix_stream *s = as_unix(st);
  if (n <= 0) return 0;
  int64_t half = s->buffer_size / 2;
  bool fits = s->ndirty > 0 ? s->ndirty + n <= s->buffer_size : n <= half;
  if (!fits) {
    // A failure here leaves the new bytes out of the buffer, and the record
    // they belong to fails: what of it came before goes too.
    if (buf_writeout(s) != 0) {
      drop_unsettled(s);
      return -1;
    }
    if (n > half) {
      size_t sent;
      int r = write_all(s->fd, static_cast<const char *>(buf), static_cast<size_t>(n), &sent);
      // Nothing is pending, so buffer_offset is the descriptor's position.
      int64_t moved = static_cast<int64_t>(sent);
      if (r == 0) {
        s->record_out += n;
      } else {
        if (plat_take_back(s->fd, moved + s->record_out)) moved = -s->record_out;
        s->record_out = 0;
      }
      s->buffer_offset = s->logical_offset = s->buffer_offset + moved;
      if (s->logical_offset > s->file_length) s->file_length = s->logical_offset;
      return r == 0 ? n : -1;
    }
  }
  if (s->ndirty == 0) s->buffer_offset = s->logical_offset;
  memcpy(s->buffer + s->ndirty, buf, static_cast<size_t>(n));
  s->ndirty += n;
  s->unsettled += n;
  s->logical_offset += n;
  if (s->logical_offset > s->file_length) s->file_length = s->logical_offset;
  return n;
}

int buf_flush(stream *st) QL_INTERNAL(buf_flush);
int buf_flush(stream *st) { return buf_writeout(as_unix(st)); }

// The record is complete: its bytes are settled in the buffer, or, when the
// write-out they now take part in fails, dropped again (the statement fails,
// so nothing of its record may reach the file later).
int buf_markeor(stream *st) QL_INTERNAL(buf_markeor);
int buf_markeor(stream *st) {
  unix_stream *s = as_unix(st);
  int r = 0;
  if (s->unbuffered || s->ndirty >= s->buffer_size / 2) {
    r = buf_writeout(s);
    if (r != 0) drop_unsettled(s);
  }
  if (s->unsettled > 0) note_record_end(s);
  s->unsettled = 0;
  s->record_out = 0;
  return r;
}

// A complete record that swrite_record does not settle in line (one that
// reaches half the buffer, or any on an unbuffered stream): the two steps.
static int buf_write_record(stream *st, const void *buf, ptrdiff_t n) {
  return buf_write(st, buf, n) < 0 ? -1 : buf_markeor(st);
}

// The room swrite_record settles records in: half the buffer while the
// stream is buffered.
static void set_record_room(unix_stream *s) {
  s->record_room = s->unbuffered ? 0 : s->buffer_size / 2;
}

static int64_t buf_seek(stream *st, int64_t offset, int whence) {
  unix_stream *s = as_unix(st);
  if (buf_writeout(s) != 0) return -1;
  int64_t r = plat_seek(s->fd, offset, whence);
  if (r >= 0) s->logical_offset = s->buffer_offset = r;
  return r;
}

// As raw_tell: the descriptor's position, behind which the pending bytes
// will land.
static int64_t buf_tell(stream *st) {
  unix_stream *s = as_unix(st);
  int64_t at = plat_seek(s->fd, 0, SEEK_CUR);
  if (at >= 0) {
    s->buffer_offset = at;
    s->logical_offset = at + s->ndirty;
  }
  return s->logical_offset;
}
static int64_t buf_size(stream *st) { return as_unix(st)->file_length; }

// Cuts the file at `length`.  Pending bytes below the cut will be written
// over the old bytes later, so they need not be written out first: the file
// is cut at the start of the pending bytes instead, which removes the same old
// content and leaves no hole of zero bytes should the process die before the
// write-out.  Pending bytes above the cut are dropped.
static int buf_trunc(stream *st, int64_t length) {
  unix_stream *s = as_unix(st);
  int64_t physical = length < s->buffer_offset ? length : s->buffer_offset;
  if (plat_truncate(s->fd, physical) != 0) return -1;
  if (s->buffer_offset + s->ndirty > length) {
    s->ndirty = length > s->buffer_offset ? length - s->buffer_offset : 0;
    while (s->nends > 0 && s->record_ends[s->nends - 1] > s->ndirty) --s->nends;
  }
  s->file_length = length;
  return 0;
}

int buf_close(stream *st) QL_INTERNAL(buf_close);
int buf_close(stream *st) {
  unix_stream *s = as_unix(st);
  // The write-out's failure is the one to report; the close's comes second.
  int r = buf_writeout(s);
  int err = errno;
  if (plat_close(s->fd) != 0 && r == 0) {
    r = -1;
    err = errno;
  }
  errno = err;
  free(s->buffer);
  if (!s->fixed) free(s);
  return r;
}

const stream_vtable buf_vtable = {no_read,   buf_write, buf_seek,  buf_tell,   buf_size,
                                  buf_trunc, buf_flush, buf_close, buf_markeor, buf_write_record};

// Gives a stream a write-behind buffer also where its descriptor is not a
// regular file, for a program that writes the buffer out itself before it
// waits for anything (quadfmt on a pipe).  The settings still decide: no
// buffer when they ask for none, their size when they name one.  A buffer
// only ever grows.
bool stream_gather(stream *st, int64_t size) {
  unix_stream *s = as_unix(st);
  if (s->fd < 0 || options.all_unbuffered || (options.unbuffered_preconnected && s->fd <= 2))
    return false;
  if (options.formatted_buffer_size > 0) size = options.formatted_buffer_size;
  if (s->st.vptr == &buf_vtable) {
    if (size <= s->buffer_size) return true;
    if (buf_writeout(s) != 0) return false;
    s->buffer = static_cast<char *>(xrealloc(s->buffer, static_cast<size_t>(size)));
  } else {
    s->buffer = static_cast<char *>(xmalloc(static_cast<size_t>(size)));
    s->buffer_offset = s->logical_offset;
    s->ndirty = 0;
    s->unbuffered = 0;
    s->st.vptr = &buf_vtable;
  }
  s->buffer_size = size;
  set_record_room(s);
  return true;
}

// ---- construction ---------------------------------------------------------

// Sets up the zeroed stream record `s` on fd.  The write-behind buffer's
// allocation may report, hence the run-time's symbol.
stream *init_stream(unix_stream *s, int fd) QL_INTERNAL(init_stream);
stream *init_stream(unix_stream *s, int fd) {
  plat_file_info info = plat_fstat(fd);
  // A descriptor that is not open is not kept: a file opened later could get
  // its number, and the unit's records would land in that file.
  if (!info.valid) fd = -1;
  s->fd = fd;
  s->file_length = info.size;
  if (info.valid) {
    int64_t at = plat_seek(fd, 0, SEEK_CUR);
    if (at > 0) s->logical_offset = s->buffer_offset = at;
  }
  bool buffered = info.valid && info.regular && !options.all_unbuffered &&
                  !(options.unbuffered_preconnected && fd <= 2);
  if (!buffered) {
    s->st.vptr = &raw_vtable;
    s->unbuffered = 1;
    s->record_room = 0;
    return &s->st;
  }
  s->buffer_size = options.formatted_buffer_size > 0 ? options.formatted_buffer_size
                                                     : default_formatted_buffer_size;
  s->buffer = static_cast<char *>(xmalloc(static_cast<size_t>(s->buffer_size)));
  s->st.vptr = &buf_vtable;
  set_record_room(s);
  return &s->st;
}

stream *fd_to_stream(int fd) {
  return init_stream(static_cast<unix_stream *>(xcalloc(1, sizeof(unix_stream))), fd);
}

stream *fd_to_stream_in(int fd, unix_stream *storage) {
  // Every field zero but the record ends, which are read only below nends.
  std::memset(static_cast<void *>(storage), 0, offsetof(unix_stream, record_ends));
  storage->unbuffered = 0;
  storage->fixed = true;
  return init_stream(storage, fd);
}

stream *open_external(const char *path) {
  int fd = plat_open_rw(path);
  if (fd < 0) return nullptr;
  return fd_to_stream(fd);
}

void stream_drop_pending(stream *st) {
  unix_stream *s = as_unix(st);
  if (st->vptr != &buf_vtable) return;
  s->logical_offset -= s->ndirty;
  s->ndirty = 0;
  s->unsettled = 0;
  clear_record_ends(s);
}

void stream_set_unbuffered(stream *s) {
  as_unix(s)->unbuffered = 1;
  as_unix(s)->record_room = 0;
}

}  // extern "C"
