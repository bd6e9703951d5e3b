// The ordinary write call of the platform layer (the bounded one that
// fatal-signal reports use is in platform_posix_write_bounded.cpp, so that a
// program may link its own plat_write in place of this file's).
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
