// A host program with threads, for test_threads.py: what happens to
// statements when the process ends, a thread is cancelled or the process
// forks while other threads are inside statements, and what statements cost
// as threads are added.  One scenario per run, named by the first argument:
//
//   exit-own     8 threads, each writing records "T<i> <seq>" to unit 10+i,
//                while main returns
//   exit-six     the same, all 8 on unit 6
//   cancel       a thread blocked in a write to a full pipe on unit 6 is
//                cancelled; main then writes to unit 6 and ends
//   fork         a thread keeps writing to unit 6 while main forks 20 times;
//                each child writes one record (or none) and exits; the
//                count of the parent's records goes to standard error
//   fork-nested  the same, 5 forks, while the thread's statements on unit 6
//                each have one on unit 10 inside them
//   scale T N S  T threads (0: main alone), N statements each of one r8 item,
//                on units 10, 11, ... (S = "shared": all on unit 10); prints
//                "cpu_ns_per_statement <x>"
//   locale N     setlocale(LC_ALL, "") as a host program does, then N
//                statements on unit 10; prints the CPU time per statement
//                and how often setlocale was called during them
//
// In the exit scenarios each thread counts its completed statements in
// memory shared with the parent process, which waits for the scenario's
// process and prints, after a marker line, "completed <i> <count>" for each
// thread: the driver checks that at least these records arrived, whole and
// in order.
#include <quadlist/runtime.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t options_array[7] = QUADLIST_DEFAULT_OPTIONS;

// The start of a statement on `unit`.
void begin(st_parameter_dt *dt, int unit, int line) {
  memset(dt, 0, sizeof *dt);
  dt->common.flags = LIST_FORMAT;
  dt->common.unit = unit;
  dt->common.filename = "threads_child.cpp";
  dt->common.line = line;
  st_write(dt);
}

// One statement of one character item.
void record_text(int unit, const char *text) {
  st_parameter_dt dt;
  begin(&dt, unit, __LINE__);
  transfer_character_write(&dt, text, strlen(text));
  st_write_done(&dt);
}

void record_real(int unit, double x) {
  st_parameter_dt dt;
  begin(&dt, unit, __LINE__);
  transfer_real_write(&dt, &x, 8);
  st_write_done(&dt);
}

// ---- exit with threads running -----------------------------------------------

constexpr int exit_threads = 8;
std::atomic<long> *completed;  // per thread, in memory shared with the parent
const char parent_marker[] = "--- the parent's count";

struct writer {
  int index;
  int unit;
};

void *write_forever(void *arg) {
  const writer *w = static_cast<const writer *>(arg);
  char text[32];
  for (long seq = 0;; ++seq) {
    snprintf(text, sizeof text, "T%d %ld", w->index, seq);
    record_text(w->unit, text);
    completed[w->index].store(seq + 1, std::memory_order_release);
  }
  return nullptr;
}

int exit_scenario(bool own_units) {
  void *shared = mmap(nullptr, sizeof(std::atomic<long>) * exit_threads, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 90;
  completed = new (shared) std::atomic<long>[exit_threads]();
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    static writer writers[exit_threads];
    for (int i = 0; i < exit_threads; ++i) {
      writers[i] = {i, own_units ? 10 + i : 6};
      pthread_t t;
      if (pthread_create(&t, nullptr, write_forever, &writers[i]) != 0) _exit(91);
    }
    // Every thread has its unit connected and records under way.
    for (int i = 0; i < exit_threads; ++i)
      while (completed[i].load() == 0) sched_yield();
    usleep(20000);
    return 0;  // main returns with every thread inside or between statements
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) return 92;
  // After a line of its own: the scenario's output may end in the first
  // bytes of a record that never completed, with no line end.
  printf("\n%s\n", parent_marker);
  for (int i = 0; i < exit_threads; ++i) printf("completed %d %ld\n", i, completed[i].load());
  printf("status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}

// ---- cancellation ------------------------------------------------------------

std::atomic<long> cancel_records;

void *write_until_cancelled(void *) {
  for (long i = 0;; ++i) {
    record_text(6, "a record that fills the pipe, again and again");
    cancel_records.store(i + 1);
  }
  return nullptr;
}

void *drain(void *arg) {
  int fd = *static_cast<int *>(arg);
  char buf[65536];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  return nullptr;
}

int cancel_scenario() {
  // Unit 6 writes to descriptor 1, which becomes a pipe that nobody reads
  // yet: the writer thread blocks in a write once it is full.
  int p[2];
  if (pipe(p) != 0 || dup2(p[1], 1) < 0) return 90;
  close(p[1]);
  pthread_t t;
  if (pthread_create(&t, nullptr, write_until_cancelled, nullptr) != 0) return 91;
  // Wait until the count stops growing: the writer is blocked.
  long last = -1;
  while (cancel_records.load() != last) {
    last = cancel_records.load();
    usleep(50000);
  }
  pthread_cancel(t);
  void *result;
  pthread_join(t, &result);
  if (result != PTHREAD_CANCELED) return 93;
  pthread_t reader;
  if (pthread_create(&reader, nullptr, drain, &p[0]) != 0) return 94;
  record_text(6, "after the cancellation");
  return 0;
}

// ---- fork ----------------------------------------------------------------------

std::atomic<bool> stop_writing;
long parent_records;

void *write_until_stopped(void *) {
  while (!stop_writing.load()) {
    record_text(6, "parent record");
    ++parent_records;
  }
  return nullptr;
}

// Each statement on unit 6 has a statement on unit 10 inside it: while the
// thread holds unit 6 it waits for unit 10.
void *write_nested_until_stopped(void *) {
  while (!stop_writing.load()) {
    st_parameter_dt outer;
    begin(&outer, 6, __LINE__);
    transfer_character_write(&outer, "parent", 6);
    record_text(10, "inner record");
    transfer_character_write(&outer, " record", 7);
    st_write_done(&outer);
    ++parent_records;
  }
  return nullptr;
}

int fork_scenario(bool nested, int forks) {
  pthread_t t;
  if (nested) record_text(10, "unit 10 exists");  // made after unit 6: the fork takes it first
  if (pthread_create(&t, nullptr, nested ? write_nested_until_stopped : write_until_stopped,
                     nullptr) != 0)
    return 90;
  int failed = 0;
  for (int i = 0; i < forks; ++i) {
    pid_t pid = fork();
    if (pid < 0) return 91;
    if (pid == 0) {
      if (i % 2 == 0) record_text(6, "child record");
      exit(0);  // through the exit hooks, which close the units
    }
    // A child that hangs is killed after 5 s and counts as failed.
    int status = 0;
    pid_t r = 0;
    for (int waited = 0; waited < 500 && (r = waitpid(pid, &status, WNOHANG)) == 0; ++waited)
      usleep(10000);
    if (r == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (r != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "fork: child %d %s, status %#x\n", i, r == 0 ? "hung" : "ended", status);
      ++failed;
    }
  }
  stop_writing.store(true);
  pthread_join(t, nullptr);
  fprintf(stderr, "fork: %d of %d children failed, %ld parent records\n", failed, forks,
          parent_records);
  return failed == 0 ? 0 : 1;
}

// ---- cost per statement ----------------------------------------------------------

double cpu_seconds() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

struct run_of {
  int unit;
  long count;
};

void *write_reals(void *arg) {
  const run_of *r = static_cast<const run_of *>(arg);
  for (long i = 0; i < r->count; ++i) record_real(r->unit, 1.0 / (3 + i % 7));
  return nullptr;
}

int scale_scenario(int threads, long count, bool shared) {
  double start = cpu_seconds();
  if (threads == 0) {
    run_of r{10, count};
    write_reals(&r);
  } else {
    pthread_t t[64];
    run_of r[64];
    if (threads > 64) return 90;
    for (int i = 0; i < threads; ++i) {
      r[i] = {shared ? 10 : 10 + i, count};
      if (pthread_create(&t[i], nullptr, write_reals, &r[i]) != 0) return 91;
    }
    for (int i = 0; i < threads; ++i) pthread_join(t[i], nullptr);
  }
  double used = cpu_seconds() - start;
  long statements = count * (threads == 0 ? 1 : threads);
  printf("cpu_ns_per_statement %.2f\n", used * 1e9 / statements);
  return 0;
}

// setlocale as the C library has it, counting the calls while counting is on.
std::atomic<bool> counting;
std::atomic<long> setlocale_calls;

}  // namespace

extern "C" char *setlocale(int category, const char *locale) {
  using fn = char *(*)(int, const char *);
  static fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "setlocale"));
  if (counting.load()) setlocale_calls.fetch_add(1);
  return real(category, locale);
}

namespace {

int locale_scenario(long count) {
  if (std::setlocale(LC_ALL, "") == nullptr) return 90;
  counting.store(true);
  double start = cpu_seconds();
  run_of r{10, count};
  write_reals(&r);
  double used = cpu_seconds() - start;
  counting.store(false);
  printf("cpu_ns_per_statement %.2f\nsetlocale_calls %ld\nnumeric_locale %s\n",
         used * 1e9 / count, setlocale_calls.load(), std::setlocale(LC_NUMERIC, nullptr));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  set_args(argc, argv);
  set_options(7, options_array);
  if (argc < 2) return 64;
  const char *what = argv[1];
  if (strcmp(what, "exit-own") == 0) return exit_scenario(true);
  if (strcmp(what, "exit-six") == 0) return exit_scenario(false);
  if (strcmp(what, "cancel") == 0) return cancel_scenario();
  if (strcmp(what, "fork") == 0) return fork_scenario(false, 20);
  if (strcmp(what, "fork-nested") == 0) return fork_scenario(true, 5);
  if (strcmp(what, "scale") == 0 && argc >= 4)
    return scale_scenario(atoi(argv[2]), atol(argv[3]), argc > 4 && strcmp(argv[4], "shared") == 0);
  if (strcmp(what, "locale") == 0 && argc >= 3) return locale_scenario(atol(argv[2]));
  return 64;
}
