// The one write call of the platform layer.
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

ptrdiff_t plat_write(int fd, const void *buf, size_t n) {
  for (;;) {
    ptrdiff_t w = ::write(fd, buf, n);
    if (w >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return w;
    // A descriptor that reports an error or a hang-up is writable as far as
    // poll goes: the next write then fails with the real reason.
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = poll(&p, 1, -1);
    while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
  }
}
