// Checks of the Windows platform layer and the stack-walking stand-in, run
// under Wine by tests/windows/run.py in an empty working directory.
//
//   win_platform_check            run the checks; prints "N passed, N failed"
//   win_platform_check segv|ill|fpe|abort
//                                 register the fatal-signal handlers the way
//                                 main does, then raise that signal through
//                                 a processor fault (or abort)
#include "runtime/platform.h"

#include <backtrace.h>
#include <quadlist/runtime.h>

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string &what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

std::string read_all(const char *path) {
  std::string out;
  FILE *f = std::fopen(path, "rb");
  if (!f) return "<missing>";
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

void check_signal_numbers() {
  const plat_signals s = plat_signal_numbers();
  struct {
    const char *name;
    int got, want;
  } rows[] = {
      {"SIGQUIT", s.sigquit, -1}, {"SIGILL", s.sigill, 4},  {"SIGABRT", s.sigabrt, 22},
      {"SIGFPE", s.sigfpe, 8},    {"SIGSEGV", s.sigsegv, 11}, {"SIGBUS", s.sigbus, -1},
      {"SIGSYS", s.sigsys, -1},   {"SIGTRAP", s.sigtrap, -1},
  };
  for (auto &r : rows)
    check(r.got == r.want, std::string("signal number of ") + r.name + " is " +
                               std::to_string(r.got) + ", want " + std::to_string(r.want));
  // The numbers reported as absent are indeed refused by the C run-time, and
  // the present ones accepted: the registrations of set_options line up.
  for (int absent : {3, 10, 12, 5})
    check(std::signal(absent, SIG_DFL) == SIG_ERR,
          "signal " + std::to_string(absent) + " accepted by the C run-time");
  for (int present : {s.sigill, s.sigabrt, s.sigfpe, s.sigsegv})
    check(std::signal(present, SIG_DFL) != SIG_ERR,
          "signal " + std::to_string(present) + " refused by the C run-time");
}

// Bytes reach the file exactly as written: a descriptor of plat_open_rw is
// untranslated, and plat_set_binary makes a text-mode descriptor untranslated.
// The text-mode row shows that the translation exists to be prevented.
void check_binary_mode() {
  struct {
    const char *how;
    bool text_open, set_binary;
    const char *want;
  } rows[] = {
      {"plat_open_rw", false, false, "a\nb\r\n"},
      {"text mode (control)", true, false, "a\r\nb\r\r\n"},
      {"text mode, then plat_set_binary", true, true, "a\nb\r\n"},
  };
  int i = 0;
  for (auto &r : rows) {
    std::string path = "binary" + std::to_string(i++) + ".txt";
    int fd = r.text_open ? _open(path.c_str(), _O_RDWR | _O_CREAT | _O_TEXT, 0600)
                         : plat_open_rw(path.c_str());
    check(fd > 2, std::string(r.how) + ": open");
    if (r.set_binary) plat_set_binary(fd);
    check(plat_write(fd, "a\nb\r\n", 5) == 5, std::string(r.how) + ": write count");
    plat_file_info info = plat_fstat(fd);
    check(info.valid && info.regular, std::string(r.how) + ": regular file");
    check(info.size == static_cast<int64_t>(std::strlen(r.want)),
          std::string(r.how) + ": size " + std::to_string(info.size));
    check(plat_close(fd) == 0, std::string(r.how) + ": close");
    check(read_all(path.c_str()) == r.want, std::string(r.how) + ": bytes in the file");
  }
}

void check_open_seek_truncate() {
  int fd = plat_open_rw("cut.txt");
  check(fd > 2, "open cut.txt");
  check(plat_write(fd, "0123456789", 10) == 10, "write 10 bytes");
  check(plat_seek(fd, 0, SEEK_CUR) == 10, "position after write");
  check(plat_seek(fd, 4, SEEK_SET) == 4, "seek to 4");
  check(plat_truncate(fd, 4) == 0, "truncate at 4");
  check(plat_fstat(fd).size == 4, "size after truncate");
  check(plat_seek(fd, 0, SEEK_END) == 4, "end after truncate");
  check(plat_write(fd, "xy", 2) == 2, "write after truncate");
  plat_close(fd);
  check(read_all("cut.txt") == "0123xy", "bytes after truncate and write");

  // An existing file is opened at its start and not emptied.
  fd = plat_open_rw("cut.txt");
  check(plat_seek(fd, 0, SEEK_CUR) == 0, "reopen starts at 0");
  check(plat_fstat(fd).size == 6, "reopen keeps the content");
  plat_close(fd);

  errno = 0;
  check(plat_open_rw("no-such-dir\\x.txt") == -1 && errno == ENOENT,
        "open in a missing folder fails with ENOENT");
}

void check_fstat_kinds() {
  int p[2];
  check(_pipe(p, 256, _O_BINARY) == 0, "pipe");
  plat_file_info pipe_info = plat_fstat(p[1]);
  check(pipe_info.valid && !pipe_info.regular && pipe_info.size == 0, "pipe is valid, not regular");

  // A write to a pipe whose reader is gone fails; the process goes on.
  _close(p[0]);
  errno = 0;
  check(plat_write(p[1], "x", 1) == -1, "write to a pipe without reader fails");
  check(errno == EPIPE || errno == EINVAL, "errno after broken pipe: " + std::to_string(errno));
  check(plat_close(p[1]) == 0, "close pipe");
  check(!plat_fstat(p[1]).valid, "closed descriptor is not valid");

  errno = 0;
  check(plat_write(p[1], "x", 1) == -1 && errno == EBADF, "write to a closed descriptor: EBADF");
}

void check_close_standard() {
  for (int fd : {0, 1, 2}) {
    check(plat_close(fd) == 0, "plat_close(" + std::to_string(fd) + ")");
    check(_write(fd, "", 0) == 0, "descriptor " + std::to_string(fd) + " still open");
  }
}

void check_strerror() {
  char buf[128];
  check(std::strcmp(plat_strerror(ENOENT, buf, sizeof buf), "No such file or directory") == 0,
        std::string("strerror(ENOENT): ") + buf);
  char small[5];
  const char *t = plat_strerror(ENOENT, small, sizeof small);
  check(t == small && std::strcmp(small, "No s") == 0, "strerror cut to the buffer");
}

// The stack-walking stand-in.
struct walk {
  std::vector<uintptr_t> pcs;
  int stop_after = -1;  // callback returns non-zero at this frame
  int errors = 0, last_errnum = 0, full_calls = 0;
};

int collect(void *data, uintptr_t pc) {
  walk *w = static_cast<walk *>(data);
  w->pcs.push_back(pc);
  return static_cast<int>(w->pcs.size()) - 1 == w->stop_after ? 7 : 0;
}

int full_collect(void *data, uintptr_t, const char *, int, const char *) {
  static_cast<walk *>(data)->full_calls++;
  return 0;
}

void note_error(void *data, const char *, int errnum) {
  walk *w = static_cast<walk *>(data);
  w->errors++;
  w->last_errnum = errnum;
}

backtrace_state *state() {
  static backtrace_state *s = backtrace_create_state(nullptr, 1, note_error, nullptr);
  return s;
}

struct probe_result {
  uintptr_t entry, return_address;
  walk w;
  int result;
};

__attribute__((noinline)) void probe(probe_result *r) {
  r->entry = reinterpret_cast<uintptr_t>(&probe);
  r->return_address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  r->result = backtrace_simple(state(), 0, collect, note_error, &r->w);
  __asm__ volatile("" ::: "memory");  // keeps the call above from becoming a jump
}

__attribute__((noinline)) int deep(int n, walk *w) {
  int r = n == 0 ? backtrace_simple(state(), 0, collect, note_error, w) : deep(n - 1, w);
  __asm__ volatile("" ::: "memory");
  return r;
}

void check_backtrace() {
  check(state() != nullptr, "backtrace_create_state gives a state");

  walk full;
  int r = backtrace_full(state(), 0, full_collect, note_error, &full);
  check(r == 0 && full.full_calls == 0, "full walk reports no frame");
  check(full.errors == 1 && full.last_errnum < 0, "full walk reports missing symbols (errnum < 0)");

  probe_result p{};
  probe(&p);
  check(p.result == 0 && p.w.errors == 0, "simple walk ends with 0, no error");
  check(p.w.pcs.size() >= 3, "simple walk: " + std::to_string(p.w.pcs.size()) + " frames");
  if (p.w.pcs.size() >= 2) {
    // Frame 0 is the caller of backtrace_simple, at an address inside it.
    check(p.w.pcs[0] > p.entry && p.w.pcs[0] < p.entry + 256, "frame 0 lies inside the caller");
    check(p.w.pcs[1] == p.return_address - 1, "frame 1 is the caller's return address less one");
  }

  probe_result s{};
  s.w.stop_after = 1;
  probe(&s);
  check(s.result == 7 && s.w.pcs.size() == 2, "a non-zero callback result ends the walk");

  // Deeper than one capture piece: nothing lost at the seams.
  walk d;
  deep(150, &d);
  check(d.pcs.size() >= 151, "deep stack: " + std::to_string(d.pcs.size()) + " frames");
  bool same = d.pcs.size() >= 151;
  for (size_t i = 1; same && i < 150; ++i) same = d.pcs[i] == d.pcs[1];
  check(same, "deep stack: every recursive frame has the same return address");
}

// Faults that the C run-time's start-up filter turns into signals.
volatile int zero = 0, seven = 7;
volatile int *volatile null_pointer = nullptr;

int crash(const char *how) {
  static const int32_t options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_options(7, options);
  if (std::strcmp(how, "segv") == 0) return *null_pointer;
  if (std::strcmp(how, "fpe") == 0) return seven / zero;
  if (std::strcmp(how, "ill") == 0) __builtin_trap();
  if (std::strcmp(how, "abort") == 0) std::abort();
  return 99;
}

}  // namespace

int main(int argc, char **argv) {
  set_args(argc, argv);
  if (argc > 1) return crash(argv[1]);
  check_signal_numbers();
  check_binary_mode();
  check_open_seek_truncate();
  check_fstat_kinds();
  check_close_standard();
  check_strerror();
  check_backtrace();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
