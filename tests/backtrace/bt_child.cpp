// A program linked with the run-time that ends in the ways the backtrace
// reports cover.  argv[1] picks the way:
//   full            prints a full backtrace through helper -> MAIN__ -> main,
//                   after telling on standard output the lines of those calls
//   fault NAME      registers the fatal-signal handlers and then makes the
//                   processor raise NAME (segv, fpe, ill, trap, bus), or raises
//                   it itself (abrt through abort(), sys, int)
//   wait            registers the handlers, says "ready" and waits for a signal
//   record          writes one record to unit 6, then SIGSEGV
//   reentry         a fatal signal while a report is marked in progress
//   doublefree      registers the handlers, starts a second thread that keeps
//                   allocating, then frees a block twice: the C library finds
//                   the corruption and aborts from inside free, holding its
//                   heap lock
//   overflow        registers the handlers and recurses without bound
//   sigpipe         registers the handlers, tells SIGPIPE's disposition
//                   ("SIGPIPE default", "SIGPIPE ignored" or "SIGPIPE caught")
//                   and execs cat on /proc/self/status, whose SigIgn line
//                   shows what a program it starts inherits
// Before a signal it writes the addresses of show_backtrace and
// backtrace_handler on standard output, so the driver can place the first
// frames of the simple backtrace.
#include <quadlist/runtime.h>

#include "runtime/backtrace.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Set in a thread whose heap calls are no concern of heap_watch.cpp.
// Volatile: the compiler knows that malloc and free read no memory of the
// program's and would otherwise drop a store that only they could see.
thread_local volatile bool heap_unwatched = false;

namespace {

const int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};

void say(const char *text) {
  if (write(1, text, strlen(text)) < 0) _exit(90);
}

void say_line(const char *what, int line) {
  char buf[256];
  snprintf(buf, sizeof buf, "%s %s:%d\n", what, __FILE__, line);
  say(buf);
}

void say_addresses() {
  char buf[128];
  snprintf(buf, sizeof buf, "show_backtrace 0x%lx\nbacktrace_handler 0x%lx\n",
           reinterpret_cast<unsigned long>(&show_backtrace),
           reinterpret_cast<unsigned long>(&backtrace_handler));
  say(buf);
}

// The faults are made in assembly, so that no compiler transformation or
// sanitizer check stands between the program and the processor.
#if defined(__x86_64__)
void segv() { __asm__ volatile("movl $1, (%0)" : : "r"(0L) : "memory"); }
void fpe() {  // integer division by zero
  __asm__ volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx"
                   :
                   :
                   : "eax", "ecx", "edx");
}
void ill() { __asm__ volatile("ud2"); }
void trap() { __asm__ volatile("int3"); }
#elif defined(__aarch64__)
void segv() { __asm__ volatile("str wzr, [%0]" : : "r"(0L) : "memory"); }
// Integer division by zero gives 0 here and trapping floating-point
// exceptions are optional (and not emulated), so no instruction makes
// SIGFPE: it is raised, from a frame of its own (no tail call).
void fpe() {
  raise(SIGFPE);
  __asm__ volatile("");
}
void ill() { __asm__ volatile("udf #0"); }
void trap() { __asm__ volatile("brk #0"); }
#endif

void bus() {
  // Reading a mapped page that lies wholly beyond the end of its file.
  char path[] = "/tmp/bt_child_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) _exit(91);
  unlink(path);
  void *page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) _exit(92);
  std::printf("%d\n", *static_cast<volatile char *>(page));
}

void abrt() { abort(); }
void sys() { raise(SIGSYS); }
void interrupt() { raise(SIGINT); }

int fault(const char *name) {
  const struct {
    const char *name;
    void (*make)();
  } faults[] = {{"segv", segv}, {"fpe", fpe}, {"ill", ill},   {"trap", trap},
                {"bus", bus},   {"abrt", abrt}, {"sys", sys}, {"int", interrupt}};
  for (const auto &f : faults)
    if (!strcmp(name, f.name)) {
      f.make();
      return 94;  // the signal did not end the process
    }
  return 93;
}

void write_record(const char *text) {
  st_parameter_dt dt;
  memset(&dt, 0, sizeof dt);
  dt.common.flags = LIST_FORMAT;
  dt.common.unit = 6;
  dt.common.filename = __FILE__;
  dt.common.line = __LINE__;
  st_write(&dt);
  transfer_character_write(&dt, text, strlen(text));
  st_write_done(&dt);
}

// Keeps the heap busy from a second thread; only the main thread's abort
// ends the process.
void *allocate_forever(void *) {
  heap_unwatched = true;
  for (unsigned i = 0;; ++i) {
    void *volatile p = malloc(16 + i % 4096);
    free(p);
  }
  return nullptr;
}

int double_free() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, allocate_forever, nullptr) != 0) return 91;
  // Too big for the per-thread cache, so both frees take the arena's lock;
  // the second block keeps the first from merging into the top chunk.
  char *volatile block = static_cast<char *>(malloc(4096));
  char *volatile fence = static_cast<char *>(malloc(64));
  free(block);
  free(block);
  free(fence);
  return 94;
}

// Each level holds a page of its own, written so that the stack really grows.
__attribute__((noinline)) int recurse(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  page[sizeof page - 1] = static_cast<char>(depth);
  return recurse(depth + 1) + page[0];
}

int tell_sigpipe() {
  struct sigaction sa;
  if (sigaction(SIGPIPE, nullptr, &sa) != 0) return 91;
  say(sa.sa_handler == SIG_DFL ? "SIGPIPE default\n"
      : sa.sa_handler == SIG_IGN ? "SIGPIPE ignored\n"
                                 : "SIGPIPE caught\n");
  execl("/bin/cat", "cat", "/proc/self/status", static_cast<char *>(nullptr));
  return 92;
}

}  // namespace

namespace bt_child {
__attribute__((noinline)) void helper(int depth) {
  say_line("helper", __LINE__ + 1);
  quadlist_backtrace();
  __asm__ volatile("" : : "r"(depth));  // keeps the call out of tail position
}
}  // namespace bt_child

extern "C" __attribute__((noinline)) void MAIN__() {
  say_line("MAIN__", __LINE__ + 1);
  bt_child::helper(1);
  __asm__ volatile("");
}

int main(int argc, char **argv) {
  set_args(argc, argv);
  if (argc < 2) return 95;
  const char *mode = argv[1];
  say_addresses();

  if (!strcmp(mode, "full")) {
    say_line("main", __LINE__ + 1);
    MAIN__();
    return 0;
  }

  set_options(7, compiled_options);
  if (!strcmp(mode, "fault") && argc > 2) return fault(argv[2]);
  if (!strcmp(mode, "wait")) {
    say("ready\n");
    for (;;) pause();
  }
  if (!strcmp(mode, "record")) {
    write_record("before the signal");
    raise(SIGSEGV);
    return 94;
  }
  if (!strcmp(mode, "doublefree")) return double_free();
  if (!strcmp(mode, "overflow")) return recurse(0);
  if (!strcmp(mode, "sigpipe")) return tell_sigpipe();
  if (!strcmp(mode, "reentry")) {
    fatal_error_in_progress = 1;
    raise(SIGQUIT);
    return 94;
  }
  return 95;
}
