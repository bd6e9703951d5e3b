// The platform layer on POSIX systems.  The write call lives alone in
// platform_posix_write.cpp.
//
// Descriptors have no text mode here, so nothing translates the CR LF record
// ends, and processor faults arrive as signals by themselves.
#include "runtime/platform.h"

#include <cerrno>
#include <cstdint>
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
  int flags;
};

int open_call(void *request) {
  const open_request *r = static_cast<open_request *>(request);
  int fd;
  do fd = open(r->path, r->flags, 0666);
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

namespace {
int open_retrying(const char *path, int flags) {
  open_request request{path, flags};
  return plat_cancellable(open_call, &request);
}
}  // namespace

int plat_open_rw(const char *path) {
  // Created only by this call (O_EXCL), so that a failure below can take
  // back the empty file it made, and only that.
  bool created = false;
  int fd = open_retrying(path, O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open_retrying(path, O_RDWR | O_CREAT | O_CLOEXEC);
  }
  if (fd < 0 || fd > 2) return fd;
  // A standard descriptor was closed when the process started.  The file
  // must not take its place: reports and the program's own output on that
  // number would go into the file.
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  if (high < 0) {
    // F_DUPFD refuses a lowest number at or above the descriptor limit with
    // EINVAL: then no number above 2 can be had, which is EMFILE's case.
    if (err == EINVAL) err = EMFILE;
    if (created) unlink(path);
  }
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

// The signals this copy of the run-time registered its handler for, bit
// n - 1 for signal n, so that only those are put back when it goes away.
std::atomic<uint64_t> registered_signals{0};

// The length of an alternate stack with its guard page.
size_t signal_stack_length() {
  const size_t page = static_cast<size_t>(getpagesize());
  size_t size = handler_stack_size;
#ifdef _SC_SIGSTKSZ
  // What the kernel's signal frame takes on this processor (large with the
  // wider vector registers).
  long frame = sysconf(_SC_SIGSTKSZ);
  if (frame > 0) size += static_cast<size_t>(frame);
#endif
  return page + (size + page - 1) / page * page;
}

// Maps an alternate signal stack for the calling thread and registers it,
// unless the thread has one (ours from an earlier call, or the program's
// own).  An inaccessible page below the stack turns an overflow of the
// handler itself into a SIGSEGV with no stack left to handle it, which ends
// the process, instead of a write into whatever mapping lies below.  Returns
// the mapping (signal_stack_length() bytes), or null.
void *map_signal_stack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return nullptr;
  const size_t page = static_cast<size_t>(getpagesize());
  const size_t length = signal_stack_length();
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_STACK
  flags |= MAP_STACK;
#endif
  void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (base == MAP_FAILED) return nullptr;  // the handler runs on the ordinary stack
  mprotect(base, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char *>(base) + page;
  stack.ss_size = length - page;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(base, length);
    return nullptr;
  }
  return base;
}

// The stacks of threads other than the one that registered the handlers are
// switched off and unmapped when their thread ends, by the destructor of a
// thread-specific key whose value is the mapping.  (A key rather than a
// thread_local with a destructor, which would bring the C++ exception
// support along.)  The key is deleted when the run-time goes away, so that
// no thread's end calls into unmapped code; the stacks of threads still
// running then stay mapped.
pthread_key_t stack_key;
pthread_once_t stack_key_once = PTHREAD_ONCE_INIT;
bool stack_key_made;

void release_thread_stack(void *base) {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(base, signal_stack_length());
}

void make_stack_key() { stack_key_made = pthread_key_create(&stack_key, release_thread_stack) == 0; }

bool is_handled_by(const struct sigaction &a, void (*handler)(int)) {
  return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == handler;
}

}  // namespace

// As signal() registers, with the alternate stack: the handler stays
// installed, interrupted system calls restart, and the signal is blocked
// while its handler runs.  The stack is looked for (and set up) once and the
// request built once for the whole series.
void plat_catch_signals(const int signums[], int count, void (*handler)(int)) {
  map_signal_stack();  // kept: this thread's, for the rest of the run
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESTART;
  for (int i = 0; i < count; i++) {
    int signum = signums[i];
    if (signum <= 0 || signum > 64) continue;
    struct sigaction old;
    if (sigaction(signum, nullptr, &old) != 0) continue;
    // Ignored, or the program's own: left as it is.  Ours already: nothing
    // to do.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    if (sigaction(signum, &action, nullptr) == 0)
      registered_signals.fetch_or(uint64_t{1} << (signum - 1), std::memory_order_relaxed);
  }
}

void plat_release_signals(void (*handler)(int)) {
  uint64_t mask = registered_signals.exchange(0, std::memory_order_relaxed);
  for (int signum = 1; mask != 0; ++signum, mask >>= 1) {
    if (!(mask & 1)) continue;
    struct sigaction current;
    if (sigaction(signum, nullptr, &current) != 0 || !is_handled_by(current, handler)) continue;
    signal(signum, SIG_DFL);
  }
  if (stack_key_made) {
    pthread_key_delete(stack_key);
    stack_key_made = false;
  }
}

const bool plat_has_signal_stacks = true;

void plat_thread_signal_stack() {
  pthread_once(&stack_key_once, make_stack_key);
  if (!stack_key_made) return;
  void *base = map_signal_stack();
  if (base != nullptr && pthread_setspecific(stack_key, base) != 0) release_thread_stack(base);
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
