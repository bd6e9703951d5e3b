// The bounded write of the platform layer, that fatal-signal reports use.
#include "runtime/platform.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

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
