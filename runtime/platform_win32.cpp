// The platform layer on 32-bit Windows, through the C run-time's descriptor
// calls (_fstat64, _setmode, _open, _chsize_s, _lseeki64, _close).  The write
// call lives alone in platform_win32_write.cpp.
//
// Descriptors of the C run-time start in text mode, where every "\n" written
// becomes CR LF.  The run-time builds its own CR LF record ends, so standard
// output and standard error are switched to binary mode and files it opens are
// opened in binary mode: no byte is translated below the record buffer.
//
// The x87 unit is used as process start-up leaves it (control word 037F), and
// processor faults reach the signal handlers through the start-up's exception
// filter; neither needs code here.
#include "runtime/platform.h"

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

plat_file_info plat_fstat(int fd) {
  plat_file_info info{};
  struct _stat64 st;
  // Negative descriptors are refused here: some versions of the C run-time
  // end the process on them instead of failing the call.
  if (fd < 0 || _fstat64(fd, &st) != 0) return info;
  info.valid = true;
  info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  info.size = info.regular ? st.st_size : 0;
  return info;
}

void plat_set_binary(int fd) {
  if (fd >= 0) _setmode(fd, _O_BINARY);
}

// No thread cancellation and no fork here.
void plat_on_cancel(void (*)()) {}
int plat_cancellable(int (*fn)(void *), void *arg) { return fn(arg); }
void plat_at_fork(void (*)(), void (*)(), void (*)()) {}

int plat_close(int fd) {
  if (fd <= 2) return 0;
  return _close(fd);
}

int plat_open_rw(const char *path) {
  int fd = _open(path, _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  // A standard descriptor was closed when the process started: the file must
  // not take its place.  _dup hands out the lowest free number, so the
  // numbers at or below 2 are kept busy until one above them comes.
  int low[3];
  int nlow = 0;
  while (fd >= 0 && fd <= 2) {
    low[nlow++] = fd;
    fd = _dup(fd);
  }
  int err = errno;
  while (nlow > 0) _close(low[--nlow]);
  errno = err;
  return fd;
}

int plat_truncate(int fd, int64_t length) {
  errno_t e = _chsize_s(fd, length);
  if (e == 0) return 0;
  errno = e;
  return -1;
}

int64_t plat_seek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

bool plat_take_back(int fd, int64_t count) {
  int err = errno;
  struct _stat64 st;
  int64_t at = fd >= 0 ? _lseeki64(fd, 0, SEEK_CUR) : -1;
  bool done = count > 0 && at >= count && _fstat64(fd, &st) == 0 &&
              (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size == at &&
              _chsize_s(fd, at - count) == 0 && _lseeki64(fd, at - count, SEEK_SET) == at - count;
  errno = err;
  return done;
}

// A write to a pipe whose reader is gone fails with EPIPE here without any
// signal, whatever the program does.  Standard error goes into binary mode at once, not only when its
// unit is connected: an error report can come before that (a clash of unit
// numbers while the units are created) or with no unit on standard error at
// all, and its lines must still end in a single line feed.
void plat_init() { _setmode(2, _O_BINARY); }

// The C run-time knows SIGILL, SIGABRT, SIGFPE and SIGSEGV of the reported
// signals; SIGQUIT, SIGBUS, SIGSYS and SIGTRAP do not exist.
plat_signals plat_signal_numbers() {
  static const plat_signals numbers = {
      -1, SIGILL, SIGABRT, SIGFPE, SIGSEGV, -1, -1, -1,
  };
  return numbers;
}

// There are no alternate signal stacks: plain registrations, each taken
// back at once where the signal had a disposition other than the default.
// The signals registered are remembered for plat_release_signals.
namespace {
unsigned registered_signals;  // bit n for signal n (all below 32 here)
}

void plat_catch_signals(const int signums[], int count, void (*handler)(int)) {
  for (int i = 0; i < count; i++) {
    int signum = signums[i];
    if (signum <= 0 || signum >= 32) continue;
    void (*old)(int) = signal(signum, handler);
    if (old == SIG_ERR || old == handler) continue;
    if (old != SIG_DFL) {
      signal(signum, old);
      continue;
    }
    registered_signals |= 1u << signum;
  }
}

void plat_release_signals(void (*handler)(int)) {
  for (int signum = 1; signum < 32; ++signum) {
    if (!(registered_signals & (1u << signum))) continue;
    void (*current)(int) = signal(signum, SIG_DFL);
    if (current != handler && current != SIG_ERR) signal(signum, current);
  }
  registered_signals = 0;
}

const bool plat_has_signal_stacks = false;
void plat_thread_signal_stack() {}

void plat_wait(std::atomic<int> *word, int expected) { word->wait(expected, std::memory_order_relaxed); }
// Only fork() waits with a limit, and there is no fork here: a short sleep,
// after which the caller looks again.
void plat_wait_for(std::atomic<int> *, int, int ms) { Sleep(static_cast<DWORD>(ms)); }
void plat_wake_one(std::atomic<int> *word) { word->notify_one(); }
void plat_wake_all(std::atomic<int> *word) { word->notify_all(); }

// strerror of this C run-time writes into a per-thread buffer, so copying its
// text right away is thread-safe.
const char *plat_strerror(int errnum, char *buf, size_t size) {
  if (size == 0) return buf;
  const char *text = strerror(errnum);
  if (text == nullptr) text = "Unknown error";
  size_t n = strlen(text);
  if (n >= size) n = size - 1;
  memcpy(buf, text, n);
  buf[n] = '\0';
  return buf;
}
