// The write calls of the platform layer: the ordinary one, and the bounded
// one that fatal-signal reports use.
//
// In a process with threads the write runs under the cancellation cleanup
// of plat_cancellable, as the thread may hold a unit while it waits here.
//
// A descriptor that is not ready (non-blocking, its pipe or socket full)
// refuses a write with EAGAIN.  That is no failure of the output: the call
// waits until the descriptor can take bytes again and goes on, so a slow
// reader gets every record, in order.  Every other result goes back to the
// caller as it came.
#include "runtime/platform.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace {

// The write that found its descriptor not ready, or failed: out of line, so
// that the write that succeeds, nearly every one, costs the call alone.
__attribute__((noinline, cold)) ptrdiff_t write_when_ready(int fd, const void *buf, size_t n,
                                                           ptrdiff_t w) {
  for (;;) {
    if (w >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return w;
    // A descriptor that reports an error or a hang-up is writable as far as
    // poll goes: the next write then fails with the real reason.
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = poll(&p, 1, -1);
    while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    w = ::write(fd, buf, n);
  }
}

ptrdiff_t write_now(int fd, const void *buf, size_t n) {
  ptrdiff_t w = ::write(fd, buf, n);
  if (__builtin_expect(w >= 0, 1)) return w;
  return write_when_ready(fd, buf, n, w);
}

struct write_request {
  int fd;
  const void *buf;
  size_t n;
  ptrdiff_t result;
};

int write_call(void *arg) {
  write_request *r = static_cast<write_request *>(arg);
  r->result = write_now(r->fd, r->buf, r->n);
  return 0;
}

// With threads, the write and its wait are cancellation points while a
// unit is held (plat_cancellable).
__attribute__((noinline)) ptrdiff_t write_cancellable(int fd, const void *buf, size_t n) {
  write_request r{fd, buf, n, 0};
  plat_cancellable(write_call, &r);
  return r.result;
}

}  // namespace

ptrdiff_t plat_write(int fd, const void *buf, size_t n) {
  if (__builtin_expect(!plat_single_threaded(), 0)) return write_cancellable(fd, buf, n);
  return write_now(fd, buf, n);
}

// The wait is poll's: the descriptor's own flags cannot be touched (setting
// O_NONBLOCK on it, or on a duplicate, which shares them, would change every
// other process's writes to the same pipe).  A pipe said to be writable has
// room for at least PIPE_BUF bytes, which a write of no more than that takes
// whole without blocking; a longer piece is written PIPE_BUF bytes at a time
// by the caller's loop.
ptrdiff_t plat_write_bounded(int fd, const void *buf, size_t n, int timeout_ms) {
  if (n > PIPE_BUF) n = PIPE_BUF;
  pollfd p{fd, POLLOUT, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r == 0) {
    errno = EAGAIN;
    return -1;
  }
  if (r < 0) return -1;
  // An error or a hang-up counts as writable: the write then says which.
  return ::write(fd, buf, n);
}
