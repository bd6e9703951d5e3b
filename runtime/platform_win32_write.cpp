// The write calls of the platform layer.  Consoles, files and anonymous
// pipes of the C run-time block until they take the bytes: there is no
// "not ready" result to wait out here, unlike on POSIX systems.
#include "runtime/platform.h"

#include <cerrno>
#include <climits>
#include <io.h>

ptrdiff_t plat_write(int fd, const void *buf, size_t n) {
  // A unit whose descriptor was closed at start-up writes to -1; some
  // versions of the C run-time end the process on a negative descriptor
  // instead of failing the call.
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  // _write takes and returns an int-sized count.
  if (n > INT_MAX) n = INT_MAX;
  return _write(fd, buf, static_cast<unsigned>(n));
}

// There is no wait with a time limit on an anonymous pipe of this C run-time:
// the bounded write is the ordinary one.
ptrdiff_t plat_write_bounded(int fd, const void *buf, size_t n, int) { return plat_write(fd, buf, n); }
