// The platform layer on POSIX systems.  The write call lives alone in
// platform_posix_write.cpp.
//
// Descriptors have no text mode here, so nothing translates the CR LF record
// ends, and processor faults arrive as signals by themselves.
#include "runtime/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#endif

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

namespace {

void (*cancel_cleanup)();

void run_cancel_cleanup(void *) {
  if (cancel_cleanup != nullptr) cancel_cleanup();
}

int close_call(void *fd) { return close(*static_cast<int *>(fd)); }

struct open_request {
  const char *path;
};

int open_call(void *request) {
  int fd;
  do fd = open(static_cast<open_request *>(request)->path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void plat_on_cancel(void (*cleanup)()) { cancel_cleanup = cleanup; }

// The C library's cleanup frame (without C++ exceptions, a jump buffer that
// the cancellation's unwinding comes back to).  Out of line: only a process
// with threads gets here.
__attribute__((noinline)) static int cancellable_call(int (*fn)(void *), void *arg) {
  int r;
  pthread_cleanup_push(run_cancel_cleanup, nullptr);
  r = fn(arg);
  pthread_cleanup_pop(0);
  return r;
}

int plat_cancellable(int (*fn)(void *), void *arg) {
  if (__builtin_expect(plat_single_threaded(), 1)) return fn(arg);
  return cancellable_call(fn, arg);
}

void plat_at_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

int plat_close(int fd) {
  if (fd <= 2) return 0;
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  return plat_cancellable(close_call, &fd);
}

int plat_open_rw(const char *path) {
  open_request request{path};
  int fd = plat_cancellable(open_call, &request);
  if (fd < 0 || fd > 2) return fd;
  // A standard descriptor was closed when the process started.  The file
  // must not take its place: reports and the program's own output on that
  // number would go into the file.
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  close(fd);
  errno = err;
  return high;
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

bool plat_take_back(int fd, int64_t count) {
  int err = errno;
  struct stat st;
  off_t at = lseek(fd, 0, SEEK_CUR);
  bool done = count > 0 && at >= count && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              st.st_size == at && plat_truncate(fd, at - count) == 0 &&
              lseek(fd, at - count, SEEK_SET) == at - count;
  errno = err;
  return done;
}

// Nothing to prepare: descriptors need no mode switch, and every signal
// disposition stays as the program set it (SIGPIPE included: behind a pipe
// without reader a program ends by it, or gets EPIPE where it ignores it).
void plat_init() {}

plat_signals plat_signal_numbers() {
  static const plat_signals numbers = {
      SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGSYS, SIGTRAP,
  };
  return numbers;
}

namespace {

// Room for the report: the unwinder's context and frame state for the walk,
// st_printf's buffer and the C library's formatting, with plenty to spare.
constexpr size_t handler_stack_size = 64 * 1024;

// Gives the calling thread an alternate signal stack, unless it has one
// (ours from an earlier registration, or the program's own).  An
// inaccessible page below the stack turns an overflow of the handler itself
// into a SIGSEGV with no stack left to handle it, which ends the process,
// instead of a write into whatever mapping lies below.
void ensure_signal_stack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  const size_t page = static_cast<size_t>(getpagesize());
  size_t size = handler_stack_size;
#ifdef _SC_SIGSTKSZ
  // What the kernel's signal frame takes on this processor (large with the
  // wider vector registers).
  long frame = sysconf(_SC_SIGSTKSZ);
  if (frame > 0) size += static_cast<size_t>(frame);
#endif
  size = (size + page - 1) / page * page;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_STACK
  flags |= MAP_STACK;
#endif
  void *base = mmap(nullptr, page + size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (base == MAP_FAILED) return;  // the handler runs on the ordinary stack
  mprotect(base, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char *>(base) + page;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) munmap(base, page + size);
}

}  // namespace

// As signal() registers, with the alternate stack: the handler stays
// installed, interrupted system calls restart, and the signal is blocked
// while its handler runs.  The stack is looked for (and set up) once and the
// request built once for the whole series.
void plat_catch_signals(const int signums[], int count, void (*handler)(int)) {
  ensure_signal_stack();
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESTART;
  for (int i = 0; i < count; i++)
    if (signums[i] != -1) sigaction(signums[i], &action, nullptr);
}

#ifdef __linux__
// The futex calls themselves rather than std::atomic's wait and notify,
// whose error path throws: that alone would link the C++ exception support
// into every program, with an emergency exception pool set up on the heap at
// start-up.  The word is the atomic's own int.  A failure (EAGAIN: the value
// changed already; EINTR) is a return, after which the caller looks again.
void plat_wait(std::atomic<int> *word, int expected) {
  syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAIT_PRIVATE, expected, nullptr);
}

void plat_wait_for(std::atomic<int> *word, int expected, int ms) {
  struct timespec limit{ms / 1000, (ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAIT_PRIVATE, expected, &limit);
}

void plat_wake_one(std::atomic<int> *word) {
  syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAKE_PRIVATE, 1);
}

void plat_wake_all(std::atomic<int> *word) {
  syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAKE_PRIVATE, INT32_MAX);
}
#else
void plat_wait(std::atomic<int> *word, int expected) { word->wait(expected, std::memory_order_relaxed); }
// Without a timed wait: a short sleep, after which the caller looks again.
void plat_wait_for(std::atomic<int> *, int, int ms) {
  struct timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}
void plat_wake_one(std::atomic<int> *word) { word->notify_one(); }
void plat_wake_all(std::atomic<int> *word) { word->notify_all(); }
#endif

// strerror_r comes in two shapes: the XSI one returns a status and fills buf,
// the GNU one returns the text (which may or may not be buf).
[[maybe_unused]] static const char *strerror_text(int status, char *buf) { return status == 0 ? buf : "Unknown error"; }
[[maybe_unused]] static const char *strerror_text(const char *text, char *) { return text; }

const char *plat_strerror(int errnum, char *buf, size_t size) {
  if (size == 0) return "";
  buf[0] = '\0';
  return strerror_text(strerror_r(errnum, buf, size), buf);
}
