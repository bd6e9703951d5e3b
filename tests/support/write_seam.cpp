/*
 * Stands in for write so that chosen calls fail or fall short, and records each watched one. A
 * watched write takes the next number, looks it up in the plan, which is read from the environment
 * again each time, and makes the real call unless an error is planned. The outcome is then logged
 * and errno set for the caller.
 */
#include "write_seam.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t __real_write(int fd, const void *buf, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t n);

namespace {

long calls;

struct action {
  int error;     // errno to fail with, or 0
  size_t limit;  // bytes to write at most
};

action parse_action(const char *text) {
  static const struct {
    const char *name;
    int error;
  } errors[] = {{"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EPIPE", EPIPE}, {"ENOSPC", ENOSPC},
                {"EIO", EIO},     {"EBADF", EBADF},   {"EFBIG", EFBIG}};
  for (const auto &e : errors) {
    size_t len = strlen(e.name);
    // The name must be followed by a comma or the end, so a longer word that merely begins with
    // EIO is not taken for it.
    if (strncmp(text, e.name, len) == 0 && (text[len] == ',' || text[len] == '\0'))
      return {e.error, 0};
  }
  if (strncmp(text, "short=", 6) == 0) return {0, strtoul(text + 6, nullptr, 10)};
  fprintf(stderr, "write_seam: unknown action %s\n", text);
  abort();
}

// The action planned for watched write n.
action planned(long n) {
  for (const char *p = getenv("QL_SEAM_PLAN"); p != nullptr && *p != '\0';) {
    long from, to;
    const char *colon;
    if (*p == '*') {
      from = 1;
      to = LONG_MAX;
      colon = p + 1;
    } else {
      char *end;
      from = to = strtol(p, &end, 10);
      // For 3-5 the first strtol stops at the dash and the second reads 5; a plain 3 leaves both
      // ends at 3.
      if (*end == '-') to = strtol(end + 1, &end, 10);
      colon = end;
    }
    if (*colon != ':') {
      fprintf(stderr, "write_seam: bad plan at %s\n", p);
      abort();
    }
    if (from <= n && n <= to) return parse_action(colon + 1);
    p = strchr(colon, ',');
    if (p != nullptr) p++;
  }
  return {0, SIZE_MAX};
}

int log_fd() {
  // -2 means not tried yet and -1 no log, so the file is opened at most once.
  static int fd = -2;
  if (fd == -2) {
    const char *path = getenv("QL_SEAM_LOG");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    // Out of the way of the descriptors a test closes and the run-time opens.
    if (fd >= 0 && fd < 20) {
      int high = fcntl(fd, F_DUPFD_CLOEXEC, 20);
      close(fd);
      fd = high;
    }
  }
  return fd;
}

void log_text(const char *text, size_t n) {
  int fd = log_fd();
  if (fd >= 0 && __real_write(fd, text, n) != static_cast<ssize_t>(n)) abort();
}

void log_write(int fd, const void *buf, size_t n, ssize_t r, int err) {
  if (log_fd() < 0) return;
  char head[96];
  int len = snprintf(head, sizeof head, "write %d %zu %zd %d ", fd, n, r, r < 0 ? err : 0);
  log_text(head, static_cast<size_t>(len));
  static const char hex[] = "0123456789abcdef";
  const unsigned char *b = static_cast<const unsigned char *>(buf);
  char line[4096];
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    line[used++] = hex[b[i] >> 4];
    line[used++] = hex[b[i] & 15];
    // Digits go in by twos and the size is even, so the buffer fills exactly; flushing here also
    // leaves room for the final newline.
    if (used == sizeof line) {
      log_text(line, used);
      used = 0;
    }
  }
  line[used++] = '\n';
  log_text(line, used);
}

}  // namespace

ssize_t __wrap_write(int fd, const void *buf, size_t n) {
  // These writes pass straight through without using up a number of the plan.
  if (fd == 2 || (log_fd() >= 0 && fd == log_fd())) return __real_write(fd, buf, n);
  action a = planned(++calls);
  ssize_t r = a.error != 0 ? -1 : __real_write(fd, buf, a.limit < n ? a.limit : n);
  // Taken before logging, whose own system calls may change errno.
  int err = a.error != 0 ? a.error : errno;
  log_write(fd, buf, n, r, err);
  errno = err;
  return r;
}

void seam_mark(const char *what) {
  log_text("mark ", 5);
  log_text(what, strlen(what));
  log_text("\n", 1);
}
