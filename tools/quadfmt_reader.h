// quadfmt's reads: the blocks of one input, read ahead of their use by a
// thread of their own where the platform has POSIX threads, so that the
// reading overlaps the records' editing (tools/quadfmt_reader.cpp).
#pragma once

#include <cstddef>

namespace quadfmt {

// Each block lies at `headroom` bytes into a buffer of block_room bytes, so
// that up to `headroom` bytes left over from the block before can be put in
// front of it and the two read as one.  8 more bytes behind the block may be
// loaded, never used.
constexpr size_t block_headroom = 4 * 1024;
constexpr size_t block_size = 252 * 1024;
constexpr size_t block_room = block_headroom + block_size + 8;

struct block {
  char *buffer;  // block_room bytes; the block is at buffer + block_headroom
  size_t size;   // 0 at the end of the input or after a failed read
  int error;     // the error number of the failed read, else 0
};

class reader {
 public:
  // Starts reading fd.  The object lives on the main thread's stack for as
  // long as one input is read, which is to its end.
  explicit reader(int fd);
  // Waits for the reading to end: the input has been read to its end (or
  // its failed read), so the thread has ended or is about to.
  ~reader();
  reader(const reader &) = delete;
  reader &operator=(const reader &) = delete;

  // Whether next() can return without waiting for the input: a block has
  // been read, or the descriptor has bytes to read (or an end or error to
  // tell).  Where that cannot be known, false.
  bool ready();
  // The next block in the order of the input, waited for.  After the block
  // of size 0 there is none.
  block next();
  // Gives back the buffer of a block that is no longer used.
  void release(char *buffer);

  // The buffers, the blocks read and what is shared with the thread.
  struct state;

 private:
  state *state_;
};

}  // namespace quadfmt
