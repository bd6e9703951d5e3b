// A replacement of the platform's write call, linked ahead of the library:
// counts and logs the writes to descriptor 1 and makes chosen ones misbehave.
//
//   QL_SEAM_PLAN  comma-separated "N:ACTION" for the N-th write to descriptor
//                 1 (from 1): "fail" (nothing written, EIO), "intr" (nothing
//                 written, EINTR), "part=K" (only the first K bytes written)
//   QL_SEAM_LOG   file that receives one line "requested result" per write
//                 to descriptor 1
#include "runtime/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int calls;

// The action planned for call n: 'f', 'i', 'p' (with *part) or 0.
char planned(int n, size_t *part) {
  const char *plan = getenv("QL_SEAM_PLAN");
  for (const char *p = plan; p != nullptr && *p != '\0';) {
    char *end;
    long at = strtol(p, &end, 10);
    if (*end != ':') return 0;
    const char *action = end + 1;
    if (at == n) {
      if (strncmp(action, "fail", 4) == 0) return 'f';
      if (strncmp(action, "intr", 4) == 0) return 'i';
      if (strncmp(action, "part=", 5) == 0) {
        *part = strtoul(action + 5, nullptr, 10);
        return 'p';
      }
      return 0;
    }
    p = strchr(action, ',');
    if (p != nullptr) p++;
  }
  return 0;
}

void log_call(size_t requested, ptrdiff_t result) {
  const char *path = getenv("QL_SEAM_LOG");
  if (path == nullptr) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  char line[64];
  int n = snprintf(line, sizeof line, "%zu %td\n", requested, result);
  if (write(fd, line, static_cast<size_t>(n)) != n) abort();
  close(fd);
}

}  // namespace

ptrdiff_t plat_write(int fd, const void *buf, size_t n) {
  if (fd != 1) return write(fd, buf, n);
  size_t part = 0;
  ptrdiff_t r;
  switch (planned(++calls, &part)) {
    case 'f': errno = EIO; r = -1; break;
    case 'i': errno = EINTR; r = -1; break;
    case 'p': r = write(fd, buf, part < n ? part : n); break;
    default: r = write(fd, buf, n); break;
  }
  int saved = errno;
  log_call(n, r);
  errno = saved;
  return r;
}
