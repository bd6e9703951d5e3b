// The platform's write call as a test seam: linked into the test program
// ahead of the library, it replaces the library's own and makes chosen writes
// to descriptor 1 fail or come up short, and logs every write to descriptor 1.
//
//   QL_FAULT_PLAN  comma-separated "N:ACTION" for the N-th write to descriptor
//                  1 (counted from 1); ACTION is EINTR, EAGAIN, EPIPE or ENOSPC
//                  (nothing written, that error), or short=K (only the first
//                  K bytes written); "*:ACTION" applies to every write
//   QL_FAULT_LOG   file that receives one line per write to descriptor 1:
//                  "write REQUESTED RESULT ERRNO HEX-OF-THE-REQUESTED-BYTES"
//                  (ERRNO 0 when the write succeeded), and
//                  the lines of fault_mark
#include "fault_seam.h"
#include "runtime/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int calls;

struct action {
  int error;     // errno to fail with, or 0
  size_t limit;  // bytes to write at most (SIZE_MAX: all)
};

action parse_action(const char *text) {
  static const struct { const char *name; int error; } errors[] = {
      {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EPIPE", EPIPE}, {"ENOSPC", ENOSPC}};
  for (const auto &e : errors)
    if (strncmp(text, e.name, strlen(e.name)) == 0) return {e.error, 0};
  if (strncmp(text, "short=", 6) == 0) return {0, strtoul(text + 6, nullptr, 10)};
  fprintf(stderr, "fault_seam: unknown action %s\n", text);
  abort();
}

// The action planned for write n.
action planned(int n) {
  const char *p = getenv("QL_FAULT_PLAN");
  while (p != nullptr && *p != '\0') {
    char *end;
    bool every = *p == '*';
    long at = every ? 0 : strtol(p, &end, 10);
    const char *colon = every ? p + 1 : end;
    if (*colon != ':') break;
    if (every || at == n) return parse_action(colon + 1);
    p = strchr(colon, ',');
    if (p != nullptr) p++;
  }
  return {0, SIZE_MAX};
}

void log_text(const char *text, size_t n) {
  static int fd = -2;
  if (fd == -2) {
    const char *path = getenv("QL_FAULT_LOG");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (fd >= 0 && write(fd, text, n) != static_cast<ptrdiff_t>(n)) abort();
}

}  // namespace

ptrdiff_t plat_write(int fd, const void *buf, size_t n) {
  if (fd != 1) return write(fd, buf, n);
  action a = planned(++calls);
  ptrdiff_t r;
  if (a.error != 0) {
    r = -1;
  } else {
    r = write(fd, buf, a.limit < n ? a.limit : n);
  }
  int saved = r < 0 && a.error == 0 ? errno : a.error;

  char head[64];
  int len = snprintf(head, sizeof head, "write %zu %td %d ", n, r, r < 0 ? saved : 0);
  log_text(head, size_t(len));
  static const char hex[] = "0123456789abcdef";
  const unsigned char *b = static_cast<const unsigned char *>(buf);
  for (size_t i = 0; i < n; i++) {
    char pair[2] = {hex[b[i] >> 4], hex[b[i] & 15]};
    log_text(pair, 2);
  }
  log_text("\n", 1);
  errno = saved;
  return r;
}

void fault_mark(const char *what) {
  log_text("mark ", 5);
  log_text(what, strlen(what));
  log_text("\n", 1);
}
