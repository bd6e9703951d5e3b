// The platform layer on POSIX systems.  The write call lives alone in
// platform_posix_write.cpp.
//
// Descriptors have no text mode here, so nothing translates the CR LF record
// ends, and processor faults arrive as signals by themselves.
#include "runtime/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

plat_file_info plat_fstat(int fd) {
  plat_file_info info{};
  struct stat st;
  if (fstat(fd, &st) != 0) return info;
  info.valid = true;
  info.regular = S_ISREG(st.st_mode);
  info.size = info.regular ? static_cast<int64_t>(st.st_size) : 0;
  return info;
}

void plat_set_binary(int) {}

int plat_close(int fd) {
  if (fd <= 2) return 0;
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  return close(fd);
}

int plat_open_rw(const char *path) {
  int fd;
  do fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int plat_truncate(int fd, int64_t length) {
  int r;
  do r = ftruncate(fd, static_cast<off_t>(length));
  while (r != 0 && errno == EINTR);
  return r;
}

int64_t plat_seek(int fd, int64_t offset, int whence) {
  return static_cast<int64_t>(lseek(fd, static_cast<off_t>(offset), whence));
}

// A write to a pipe without reader raises SIGPIPE, whose default action ends
// the process.  Lost records are to be dropped silently and the program to
// end normally, so the write must fail with EPIPE instead.  A disposition the
// program's environment chose on purpose (a handler, or ignoring) is kept.
void plat_init() {
  struct sigaction old;
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
      !(old.sa_flags & SA_SIGINFO))
    signal(SIGPIPE, SIG_IGN);
}

plat_signals plat_signal_numbers() {
  static const plat_signals numbers = {
      SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGSYS, SIGTRAP,
  };
  return numbers;
}

// strerror_r comes in two shapes: the XSI one returns a status and fills buf,
// the GNU one returns the text (which may or may not be buf).
[[maybe_unused]] static const char *strerror_text(int status, char *buf) { return status == 0 ? buf : "Unknown error"; }
[[maybe_unused]] static const char *strerror_text(const char *text, char *) { return text; }

const char *plat_strerror(int errnum, char *buf, size_t size) {
  if (size == 0) return "";
  buf[0] = '\0';
  return strerror_text(strerror_r(errnum, buf, size), buf);
}
