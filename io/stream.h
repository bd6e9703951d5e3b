// Byte streams over descriptors (io/stream.cpp): a raw stream that writes
// straight to the descriptor and a buffered stream with a write-behind buffer.
#pragma once

#include "io/io.h"

#include <cstring>

struct stream_vtable {
  ptrdiff_t (*read)(stream *, void *, ptrdiff_t);
  ptrdiff_t (*write)(stream *, const void *, ptrdiff_t);
  int64_t (*seek)(stream *, int64_t, int);
  int64_t (*tell)(stream *);
  int64_t (*size)(stream *);
  int (*trunc)(stream *, int64_t);
  int (*flush)(stream *);
  int (*close)(stream *);
  int (*markeor)(stream *);
  // write and markeor in one: a complete record; 0, or -1 with errno set.
  int (*write_record)(stream *, const void *, ptrdiff_t);
};

struct stream {
  const stream_vtable *vptr;
};

struct unix_stream {
  stream st;
  int fd;
  int64_t buffer_offset;   // file position of buffer[0], where the descriptor is
  int64_t logical_offset;  // position of the next byte the caller writes
  int64_t file_length;
  char *buffer;
  int64_t buffer_size;
  int64_t ndirty;  // pending bytes in buffer
  // The last of them that belong to the record not yet marked complete
  // (markeor): dropped again if that record's write-out fails.
  int64_t unsettled;
  // Bytes of that record that reached the descriptor already (the parts of
  // a long record): taken back out of a regular file if the record fails.
  int64_t record_out;
  // Where pending whole records end in buffer, in order: a write-out that
  // fails inside them is cut back to one.  When more records are pending
  // than there is room for, every other end is forgotten and from then on
  // only every 2^end_shift-th record's end is noted (end_countdown counts
  // down the records to the next noted one), so the ends stay spread evenly.
  int nends;
  int end_shift;
  int end_countdown;
  int64_t record_ends[64];
  // A complete record joins the pending bytes in line while they stay below
  // this (half the buffer of a buffered stream that is not unbuffered; 0
  // for every other stream, which then always takes its vtable's way).
  int64_t record_room;
  int unbuffered;
  bool fixed;  // the record is the caller's static storage: close keeps it
};

// Platform writes are issued in pieces of at most this size.
constexpr size_t max_chunk = 0x7FFFF000;

inline ptrdiff_t swrite(stream *s, const void *buf, ptrdiff_t n) { return s->vptr->write(s, buf, n); }
inline int64_t sseek(stream *s, int64_t off, int whence) { return s->vptr->seek(s, off, whence); }
inline int64_t stell(stream *s) { return s->vptr->tell(s); }
inline int struncate(stream *s, int64_t len) { return s->vptr->trunc(s, len); }
inline int sflush(stream *s) { return s->vptr->flush(s); }
inline int smarkeor(stream *s) { return s->vptr->markeor(s); }
extern "C" {
// Notes the end of a pending record where the countdown says so (below).
void stream_note_chosen_record_end(unix_stream *s) QL_INTERNAL(stream_note_chosen_record_end)
    __attribute__((noinline));
}

// A complete record: 0, or -1 with errno set.  Every statement ends here.
// The usual record joins the pending bytes of a buffered stream below half
// its buffer, where nothing needs writing out: it is settled there in line
// (its end noted when the countdown chooses it), with no call.  Everything
// else goes to the stream's own write_record.
inline int swrite_record(stream *st, const void *buf, ptrdiff_t n) {
  unix_stream *s = reinterpret_cast<unix_stream *>(st);
  if (__builtin_expect(n > 0 && s->ndirty + n < s->record_room, 1)) {
    if (s->ndirty == 0) s->buffer_offset = s->logical_offset;
    std::memcpy(s->buffer + s->ndirty, buf, static_cast<size_t>(n));
    s->ndirty += n;
    if (--s->end_countdown <= 0) stream_note_chosen_record_end(s);
    s->unsettled = 0;
    s->record_out = 0;
    s->logical_offset += n;
    if (s->logical_offset > s->file_length) s->file_length = s->logical_offset;
    return 0;
  }
  return st->vptr->write_record(st, buf, n);
}
inline int sclose(stream *s) { return s->vptr->close(s); }
// The descriptor under a stream (-1 when it has none).
inline int stream_fd(stream *s) { return reinterpret_cast<unix_stream *>(s)->fd; }

extern "C" {
// A stream on an open descriptor; the kind follows from the file type and the
// buffering settings (descriptors 0, 1 and 2 count as the standard ones,
// however the unit came to be connected to them).
stream *fd_to_stream(int fd) QL_INTERNAL(fd_to_stream);
// The same in the caller's storage (a standard unit's), which close leaves
// alone; only a write-behind buffer comes from the heap.
stream *fd_to_stream_in(int fd, unix_stream *storage) QL_INTERNAL(fd_to_stream_in);
// Opens "path" for a unit that is not connected yet; null with errno set.
stream *open_external(const char *path) QL_INTERNAL(open_external);
// Forgets the bytes a write-behind buffer holds, unwritten: in the child
// of a fork they are the parent's to write.
void stream_drop_pending(stream *s) QL_INTERNAL(stream_drop_pending);
// From now on every record end writes out what the stream holds.
void stream_set_unbuffered(stream *s) QL_INTERNAL(stream_set_unbuffered);
// Turns a stream into a buffered one with a write-behind buffer of at least
// `size` bytes, whatever its descriptor; the owner then flushes it before it
// waits.  False when the settings ask for no buffer (or the stream has no
// descriptor), and the stream stays as it was.
bool stream_gather(stream *s, int64_t size) QL_INTERNAL(stream_gather);
}
