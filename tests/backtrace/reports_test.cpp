// Whole programs: fatal signals hitting bt_child (also inside the heap and on
// an overflowed stack), its full backtrace (also with the debug information
// or the symbols stripped), the error exit of the demonstration, and the
// SIGPIPE disposition the run-time leaves alone.  Each child's standard
// output and error are read through pipes (or standard output goes to a
// file), and how it ended is checked.
#include "child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out, err;
  int status = 0;
  bool timed_out = false;
};

struct RunOptions {
  std::vector<std::string> env;   // added to the child's environment
  std::string stdout_file;        // standard output to this file instead of a pipe
  std::string cwd;                // working directory of the child
  int signal_when_ready = 0;      // sent once the child has written "ready\n"
  bool ignore_sigpipe = false;    // the child starts with SIGPIPE ignored, else at its default
  bool no_reader = false;         // standard output: a pipe whose reader is already gone
  std::vector<int> ignored;       // signals the child starts with ignored
  int seconds = 30;               // the child is killed after this long
};

extern "C" char **environ;

// This process's environment without the run-time's settings.  Under the
// sanitizers, whose run-time catches the fault signals before the program
// starts (and so keeps the run-time's handlers out), those signals are left
// to the program.
std::vector<std::string> child_environment() {
  std::vector<std::string> envs;
  for (char **e = environ; *e; ++e) {
    if (std::strncmp(*e, "GFORTRAN_", 9) == 0) continue;
    if (BT_SANITIZED && std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) {
      envs.emplace_back(std::string(*e) + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
      continue;
    }
    envs.emplace_back(*e);
  }
  return envs;
}

Outcome run(const std::string &program, const std::vector<std::string> &args,
            const RunOptions &opt = {}) {
  Outcome r;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return r;
  }
  // Closed before the child exists, so that its first write finds no reader.
  if (opt.no_reader) close(out[0]);
  std::vector<std::string> envs = child_environment();
  envs.insert(envs.end(), opt.env.begin(), opt.env.end());
  std::vector<char *> argv{const_cast<char *>(program.c_str())}, envp;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string &e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    rlimit no_core = {0, 0};  // the default actions of these signals dump core
    setrlimit(RLIMIT_CORE, &no_core);
    // A stack of a known size however the tests were started, so that an
    // unbounded recursion ends soon.
    rlimit stack = {8 << 20, 8 << 20};
    setrlimit(RLIMIT_STACK, &stack);
    // The child starts as from a shell, whatever this process inherited.
    signal(SIGPIPE, opt.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    for (int signum : opt.ignored) signal(signum, SIG_IGN);
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    if (!opt.stdout_file.empty()) {
      int fd = open(opt.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    if (!opt.no_reader) close(out[0]);
    close(out[1]), close(err[0]), close(err[1]);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.seconds);
  bool signalled = false;
  pollfd fds[2] = {{opt.no_reader ? -1 : out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string *dest[2] = {&r.out, &r.err};
  int open_fds = opt.no_reader ? 1 : 2;
  while (open_fds > 0) {
    if (opt.signal_when_ready && !signalled && r.out.find("ready\n") != std::string::npos) {
      kill(pid, opt.signal_when_ready);
      signalled = true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        dest[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd &p : fds)
    if (p.fd >= 0) close(p.fd);
  waitpid(pid, &r.status, 0);
  EXPECT_FALSE(r.timed_out) << program << " did not end";
  return r;
}

std::string how(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::string signalled(int signum) { return "signal " + std::to_string(signum); }

// The addresses bt_child tells before a signal, by name.
std::map<std::string, unsigned long> addresses(const std::string &out) {
  std::map<std::string, unsigned long> m;
  static const std::regex line("^(\\w+) 0x([0-9a-f]+)$", std::regex::multiline);
  for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
    m[(*i)[1]] = std::stoul((*i)[2], nullptr, 16);
  return m;
}

// Checks that text is nothing but simple frame lines numbered from 0 without
// gaps, and returns their addresses.
std::vector<unsigned long> simple_frames(const std::string &text) {
  std::vector<unsigned long> pcs;
  static const std::regex frame("#(\\d+)  0x(0|[1-9a-f][0-9a-f]*)\n");
  auto pos = text.cbegin();
  std::smatch m;
  while (pos != text.cend()) {
    if (!std::regex_search(pos, text.cend(), m, frame, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "not a frame line at: " << std::string(pos, text.cend());
      break;
    }
    EXPECT_EQ(std::stoul(m[1]), pcs.size());
    pcs.push_back(std::stoul(m[2], nullptr, 16));
    pos = m[0].second;
  }
  return pcs;
}

// The first frame of every backtrace is show_backtrace's own; inside the
// signal handler the next is the handler's.
void expect_inside(unsigned long pc, unsigned long function, const char *name) {
  EXPECT_TRUE(pc > function && pc - function < 4096)
      << std::hex << "0x" << pc << " is not inside " << name << " at 0x" << function;
}

const std::string child = BT_CHILD;
const std::string report_head = "\nBacktrace for this error:\n";

struct SignalCase {
  const char *label;
  std::vector<std::string> args;
  int signal_when_ready;
  int signum;
  const char *line;  // the report's first line; nullptr: no report
};

TEST(FatalSignal, ReportThenDefaultAction) {
  const SignalCase cases[] = {
      {"segv", {"fault", "segv"}, 0, SIGSEGV,
       "\nProgram received signal SIGSEGV: Segmentation fault - invalid memory reference.\n"},
      {"fpe", {"fault", "fpe"}, 0, SIGFPE,
       "\nProgram received signal SIGFPE: Floating-point exception - erroneous arithmetic "
       "operation.\n"},
      {"ill", {"fault", "ill"}, 0, SIGILL,
       "\nProgram received signal SIGILL: Illegal instruction.\n"},
      {"trap", {"fault", "trap"}, 0, SIGTRAP,
       "\nProgram received signal SIGTRAP: Trace/breakpoint trap.\n"},
      {"bus", {"fault", "bus"}, 0, SIGBUS,
       "\nProgram received signal SIGBUS: Access to an undefined portion of a memory object.\n"},
      {"abrt", {"fault", "abrt"}, 0, SIGABRT,
       "\nProgram received signal SIGABRT: Process abort signal.\n"},
      {"sys", {"fault", "sys"}, 0, SIGSYS, "\nProgram received signal SIGSYS: Bad system call.\n"},
      {"quit", {"wait"}, SIGQUIT, SIGQUIT,
       "\nProgram received signal SIGQUIT: Terminal quit signal.\n"},
      {"int", {"fault", "int"}, 0, SIGINT, nullptr},
      {"term", {"wait"}, SIGTERM, SIGTERM, nullptr},
  };
  for (const SignalCase &c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions opt;
    opt.signal_when_ready = c.signal_when_ready;
    Outcome r = run(child, c.args, opt);
    EXPECT_EQ(how(r.status), signalled(c.signum));
    if (c.line == nullptr) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    std::string head = std::string(c.line) + report_head;
    ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err;
    std::vector<unsigned long> pcs = simple_frames(r.err.substr(head.size()));
    ASSERT_GE(pcs.size(), 4u) << r.err;
    auto at = addresses(r.out);
    expect_inside(pcs[0], at["show_backtrace"], "show_backtrace");
    expect_inside(pcs[1], at["backtrace_handler"], "backtrace_handler");
  }
}

// A fatal signal while a report is already being written ends the process
// by that signal at once, with nothing more written.
TEST(FatalSignal, SecondSignalDuringReport) {
  Outcome r = run(child, {"reentry"});
  EXPECT_EQ(how(r.status), signalled(SIGQUIT));
  EXPECT_EQ(r.err, "");
}

// bt_child as built, and its static copy whose unwinder works from frame
// tables registered at start-up (not built under the sanitizers).
std::vector<std::string> children_of_every_link() {
  std::vector<std::string> v{child};
  if (std::string(BT_CHILD_REGISTERED) != "") v.push_back(BT_CHILD_REGISTERED);
  return v;
}

void abort_inside_the_heap(const std::string &program) {
  const std::string head =
      "\nProgram received signal SIGABRT: Process abort signal.\n" + report_head;
  RunOptions opt;
  opt.seconds = 10;
  Outcome r = run(program, {"doublefree"}, opt);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(how(r.status), signalled(SIGABRT)) << r.err;
  // The C library's own complaint comes first, on a line of its own.
  size_t at = r.err.find(head);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(at, r.err.find('\n') + 1) << r.err;
  std::vector<unsigned long> pcs = simple_frames(r.err.substr(at + head.size()));
  ASSERT_GE(pcs.size(), 4u) << r.err;
  expect_inside(pcs[0], addresses(r.out)["show_backtrace"], "show_backtrace");
}

// A fatal signal that arrives inside the C library's heap code, with the
// heap's lock held and a second thread allocating, is still reported and
// ends the process by the signal: the handler makes no heap call (bt_child
// would say so on standard error, or hang on the lock), and what the
// unwinder sets up on its first walk is ready before any signal.  Repeated,
// since a hang or a corrupted heap need not show on every run.
TEST(FatalSignal, InsideTheHeapEveryTime) {
  if (BT_SANITIZED) GTEST_SKIP() << "the sanitizers' allocator reports the double free itself";
  for (const std::string &program : children_of_every_link())
    for (int attempt = 0; attempt < 50; ++attempt) {
      SCOPED_TRACE(program + ", run " + std::to_string(attempt));
      abort_inside_the_heap(program);
      if (HasFailure()) break;  // one report of a fault is enough
    }
}

// An overflow of the main thread's stack still gets its report, from the
// alternate signal stack, with the frames of the recursion below the
// handler's.
TEST(FatalSignal, StackOverflow) {
  if (BT_SANITIZED) GTEST_SKIP() << "the sanitizers watch for stack overflows themselves";
  const std::string head =
      "\nProgram received signal SIGSEGV: Segmentation fault - invalid memory reference.\n" +
      report_head;
  for (const std::string &program : children_of_every_link()) {
    SCOPED_TRACE(program);
    Outcome r = run(program, {"overflow"});
    EXPECT_EQ(how(r.status), signalled(SIGSEGV));
    if (r.err.substr(0, head.size()) != head) {
      ADD_FAILURE() << "no report: " << r.err.substr(0, 512);
      continue;
    }
    std::vector<unsigned long> pcs = simple_frames(r.err.substr(head.size()));
    // 8 MiB of stack in frames of a page and more.
    EXPECT_GT(pcs.size(), 1000u);
    if (pcs.size() < 2) continue;
    auto at = addresses(r.out);
    expect_inside(pcs[0], at["show_backtrace"], "show_backtrace");
    expect_inside(pcs[1], at["backtrace_handler"], "backtrace_handler");
  }
}

// Linking the run-time leaves SIGPIPE as the program found it, for the
// program and for the programs it starts.
TEST(Signals, SigpipeDispositionKept) {
  const struct {
    bool ignore;
    const char *told;
  } cases[] = {{false, "SIGPIPE default\n"}, {true, "SIGPIPE ignored\n"}};
  static const std::regex sigign("^SigIgn:\\s*([0-9a-f]+)$", std::regex::multiline);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.told);
    RunOptions opt;
    opt.ignore_sigpipe = c.ignore;
    Outcome r = run(child, {"sigpipe"}, opt);
    EXPECT_EQ(how(r.status), "exit 0") << r.err;
    EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, sigign)) << r.out;
    unsigned long long ignored = std::stoull(m[1], nullptr, 16);
    EXPECT_EQ((ignored >> (SIGPIPE - 1)) & 1, c.ignore ? 1u : 0u) << m[0];
  }
}

// Into a pipe whose reader has gone, the demonstration ends like any filter:
// by SIGPIPE, without a word.
TEST(Signals, DemonstrationBehindAClosedPipe) {
  const std::string demo = QUADDEMO;
  if (demo.empty()) GTEST_SKIP() << "quaddemo is not part of this build";
  RunOptions opt;
  opt.no_reader = true;
  Outcome r = run(demo, {}, opt);
  EXPECT_EQ(how(r.status), signalled(SIGPIPE));
  EXPECT_EQ(r.err, "");
}

// A record completed before the signal has already gone down a pipe; one
// held in a file's write-behind buffer is lost with the process, since no
// exit handler runs.
TEST(FatalSignal, CompletedRecordsOnAPipeOnly) {
  const std::string record = " before the signal\r\n";
  Outcome piped = run(child, {"record"});
  EXPECT_EQ(how(piped.status), signalled(SIGSEGV));
  EXPECT_NE(piped.out.find(record), std::string::npos) << piped.out;

  char dir[] = "/tmp/bt_records_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  RunOptions opt;
  opt.stdout_file = std::string(dir) + "/out";
  Outcome filed = run(child, {"record"}, opt);
  EXPECT_EQ(how(filed.status), signalled(SIGSEGV));
  std::string text;
  if (FILE *f = std::fopen(opt.stdout_file.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  std::remove(opt.stdout_file.c_str());
  rmdir(dir);
  EXPECT_NE(text.find("show_backtrace 0x"), std::string::npos) << "the child did not start";
  EXPECT_EQ(text.find(record), std::string::npos) << text;
}

// bt_child full: the lines of its three calls, as it tells them, by function.
std::map<std::string, std::string> call_lines(const std::string &out) {
  std::map<std::string, std::string> m;
  static const std::regex line("^(\\w+) (\\S+:\\d+)$", std::regex::multiline);
  for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
    m[(*i)[1]] = (*i)[2];
  return m;
}

std::string mask_addresses(const std::string &text) {
  static const std::regex hex("0x[0-9a-f]+");
  return std::regex_replace(text, hex, "0xX");
}

// Debug information gives names and positions; the run-time's own frames
// are left out and the walk ends at main.
TEST(FullBacktrace, WithDebugInformation) {
  Outcome full = run(child, {"full"});
  EXPECT_EQ(how(full.status), "exit 0");
  auto lines = call_lines(full.out);
  ASSERT_EQ(lines.size(), 3u) << full.out;
  EXPECT_EQ(mask_addresses(full.err),
            "#0  0xX in bt_child::helper(int)\n\tat " + lines["helper"] +
                "\n#1  0xX in MAIN__\n\tat " + lines["MAIN__"] + "\n#2  0xX in main\n\tat " +
                lines["main"] + "\n");

}

// Without the debug information the symbol table still names the
// functions; without symbols either the walk is the simple one, from frame 0.
TEST(FullBacktrace, StrippedPrograms) {
  // A dynamic program's frames in the C library may have debug information
  // of their own, which changes what a stripped program's walk shows.
  if (!BT_CHILD_STATIC) GTEST_SKIP() << "stripped programs are checked in static builds";
  Outcome nodebug = run(child + "_nodebug", {"full"});
  EXPECT_EQ(how(nodebug.status), "exit 0");
  EXPECT_EQ(mask_addresses(nodebug.err),
            "#0  0xX in bt_child::helper(int)\n#1  0xX in MAIN__\n#2  0xX in main\n");

  Outcome stripped = run(child + "_stripped", {"full"});
  EXPECT_EQ(how(stripped.status), "exit 0");
  std::vector<unsigned long> pcs = simple_frames(stripped.err);
  ASSERT_GE(pcs.size(), 4u) << stripped.err;
  auto at = addresses(stripped.out);
  expect_inside(pcs[0], at["show_backtrace"], "show_backtrace");
}

// The demonstration's error exit (standard input and output on one unit)
// ends with status 2 and a full backtrace through MAIN__ down to main.
TEST(FullBacktrace, DemonstrationErrorExit) {
  const std::string demo = QUADDEMO;
  if (demo.empty()) GTEST_SKIP() << "quaddemo is not part of this build";
  RunOptions opt;
  opt.env = {"GFORTRAN_STDIN_UNIT=6", "GFORTRAN_STDOUT_UNIT=7"};
  char dir[] = "/tmp/bt_demo_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  opt.cwd = dir;
  Outcome r = run(demo, {}, opt);
  std::remove((std::string(dir) + "/fort.6").c_str());
  rmdir(dir);
  EXPECT_EQ(how(r.status), "exit 2");
  const std::string head = "\nError termination. Backtrace:\n";
  size_t at = r.err.find(head);
  ASSERT_NE(at, std::string::npos) << r.err;

  static const std::regex frame("#(\\d+)  0x[0-9a-f]+ in ([^\n]*)\n(\tat [^\n]*:\\d+\n)?");
  std::string rest = r.err.substr(at + head.size());
  std::vector<std::string> names;
  auto pos = rest.cbegin();
  std::smatch m;
  while (pos != rest.cend() &&
         std::regex_search(pos, rest.cend(), m, frame, std::regex_constants::match_continuous)) {
    EXPECT_EQ(std::stoul(m[1]), names.size());
    names.push_back(m[2]);
    pos = m[0].second;
  }
  EXPECT_EQ(std::string(pos, rest.cend()), "") << "after the frames";
  ASSERT_FALSE(names.empty()) << r.err;
  EXPECT_EQ(names.back(), "main");
  EXPECT_NE(std::find(names.begin(), names.end(), "MAIN__"), names.end()) << r.err;
  for (const std::string &n : names) EXPECT_EQ(n.find("quadlist"), std::string::npos) << n;
}

// The handlers are registered only where the disposition is still the
// default: a signal the program inherited as ignored, or handles itself,
// keeps what it has.  A shell's background job starts with SIGQUIT ignored
// and survives it, as `sleep &` does, while the same job in the foreground
// ends by it with its report.
TEST(Signals, InheritedDispositionsKept) {
  const std::string quit_head =
      "\nProgram received signal SIGQUIT: Terminal quit signal.\n" + report_head;
  struct Case {
    const char *label;
    std::string program;
    std::vector<std::string> args;
    std::vector<int> ignored;
    std::string status;
    std::string err_head;  // what standard error begins with
  } cases[] = {
      {"SIGQUIT ignored", child, {"fault", "quit"}, {SIGQUIT}, "exit 94", ""},
      {"SIGQUIT default", child, {"fault", "quit"}, {}, signalled(SIGQUIT), quit_head},
      {"own SIGSEGV handler", child, {"own-handler"}, {}, "exit 7", ""},
      {"background job", "/bin/sh", {"-c", child + " fault quit & wait $!"}, {}, "exit 94", ""},
      {"foreground job", "/bin/sh", {"-c", child + " fault quit; kill -QUIT $$"}, {},
       signalled(SIGQUIT), quit_head},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions opt;
    opt.ignored = c.ignored;
    Outcome r = run(c.program, c.args, opt);
    EXPECT_EQ(how(r.status), c.status) << r.err;
    if (c.err_head.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_EQ(r.err.substr(0, c.err_head.size()), c.err_head);
  }
}

// quadfmt started in the background by a shell script, blocked on its input,
// survives SIGQUIT as any background job does.
TEST(Signals, QuadfmtInTheBackgroundSurvivesSigquit) {
  const std::string quadfmt = QUADFMT;
  if (quadfmt.empty()) GTEST_SKIP() << "quadfmt is not part of this build";
  Outcome r = run("/bin/sh", {"-c", "sleep 1 | " + quadfmt +
                                        " & sleep 0.3; kill -QUIT $!; wait $!; echo status $?"});
  EXPECT_EQ(how(r.status), "exit 0");
  EXPECT_EQ(r.out, "status 0\n");
  EXPECT_EQ(r.err, "");
}

// A plug-in with the run-time inside registers the handlers; once it is
// unloaded, abort() ends the host by SIGABRT (not by SIGSEGV from a handler
// in unmapped code).  Kept loaded, the plug-in's handler reports the abort.
TEST(Signals, HandlersGoWithAnUnloadedPlugin) {
  const std::string abort_head =
      "\nProgram received signal SIGABRT: Process abort signal.\n" + report_head;
  Outcome closed = run(BT_PLUGIN_HOST, {BT_PLUGIN, "close"});
  EXPECT_EQ(closed.out, "unloaded\n") << "the test needs the plug-in really unloaded";
  EXPECT_EQ(how(closed.status), signalled(SIGABRT)) << closed.err;
  EXPECT_EQ(closed.err, "");

  Outcome kept = run(BT_PLUGIN_HOST, {BT_PLUGIN, "keep"});
  EXPECT_EQ(how(kept.status), signalled(SIGABRT));
  EXPECT_EQ(kept.err.substr(0, abort_head.size()), abort_head);
}

// Runs bt_child with standard error a pipe that is already full and that
// nobody drains, blocking or (for the child's whole description)
// non-blocking; returns how it ended and after how many milliseconds.
std::pair<std::string, long> run_with_stuck_stderr(const std::vector<std::string> &args,
                                                   bool nonblocking) {
  int err[2];
  if (pipe(err) != 0) return {"pipe failed", 0};
  // Filled through a description of its own, so that the child's stays as
  // chosen below.
  std::string self = "/proc/self/fd/" + std::to_string(err[1]);
  int filler = open(self.c_str(), O_WRONLY | O_NONBLOCK);
  if (filler < 0) return {"no filler", 0};
  char block[4096] = {};
  while (write(filler, block, sizeof block) > 0) {
  }
  while (write(filler, block, 1) > 0) {
  }
  close(filler);
  if (nonblocking) fcntl(err[1], F_SETFL, fcntl(err[1], F_GETFL) | O_NONBLOCK);
  std::vector<char *> argv{const_cast<char *>(child.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envs = child_environment();
  std::vector<char *> envp;
  for (std::string &e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    int null_out = open("/dev/null", O_WRONLY);
    dup2(null_out, 1);
    dup2(err[1], 2);
    close(err[0]);
    execve(child.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(err[1]);
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 10000 && done == 0; waited += 5) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(5000);
  }
  long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - begin)
                .count();
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(err[0]);
    return {"hung", ms};
  }
  close(err[0]);
  return {how(status), ms};
}

// A fatal signal whose report finds standard error stuck still ends the
// process by the signal, within a second.
TEST(FatalSignal, StuckStandardError) {
  for (bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
    auto [ending, ms] = run_with_stuck_stderr({"fault", "segv"}, nonblocking);
    EXPECT_EQ(ending, signalled(SIGSEGV));
    EXPECT_LT(ms, 1000);
  }
}

// A thread that issues a statement gets an alternate signal stack, so that
// an overflow of its own stack is reported too.
TEST(FatalSignal, StackOverflowInAThread) {
  if (BT_SANITIZED) GTEST_SKIP() << "the sanitizers watch for stack overflows themselves";
  const std::string head =
      "\nProgram received signal SIGSEGV: Segmentation fault - invalid memory reference.\n" +
      report_head;
  Outcome r = run(child, {"thread-overflow"});
  EXPECT_EQ(how(r.status), signalled(SIGSEGV));
  ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err.substr(0, 512);
  std::vector<unsigned long> pcs = simple_frames(r.err.substr(head.size()));
  EXPECT_GT(pcs.size(), 1000u);
  auto at = addresses(r.out);
  ASSERT_GE(pcs.size(), 2u);
  expect_inside(pcs[0], at["show_backtrace"], "show_backtrace");
  expect_inside(pcs[1], at["backtrace_handler"], "backtrace_handler");
}

// Each of 64 threads that write a record has an alternate stack, and gives
// it back when it ends: the process's mappings do not grow with them.
TEST(Signals, ThreadStacksReleased) {
  Outcome r = run(child, {"thread-stacks"});
  EXPECT_EQ(how(r.status), "exit 0") << r.err;
  EXPECT_NE(r.out.find("stacks 64\n"), std::string::npos) << r.out;
  std::smatch m;
  static const std::regex counts("mappings (\\d+) (\\d+)");
  ASSERT_TRUE(std::regex_search(r.out, m, counts)) << r.out;
  EXPECT_LT(std::stol(m[2]) - std::stol(m[1]), 16) << m[0];
}

// The frames of a full backtrace, by name, after checking that each is a
// well-formed frame line (with its position line when there is one) and
// that no position lies in the run-time's sources.
std::vector<std::string> full_frames(const std::string &text) {
  static const std::regex frame("#(\\d+)  0x[0-9a-f]+ in ([^\n]*)\n(\tat ([^\n]*):\\d+\n)?");
  std::vector<std::string> names;
  auto pos = text.cbegin();
  std::smatch m;
  while (pos != text.cend() &&
         std::regex_search(pos, text.cend(), m, frame, std::regex_constants::match_continuous)) {
    EXPECT_EQ(std::stoul(m[1]), names.size());
    names.push_back(m[2]);
    std::string file = m[4];
    for (const char *dir : {"io/", "runtime/"})
      EXPECT_NE(file.rfind(std::string(SOURCE_ROOT) + dir, 0), 0u) << file;
    pos = m[0].second;
  }
  EXPECT_EQ(std::string(pos, text.cend()), "") << "after the frames";
  return names;
}

// A statement that fails inside the editing, on unit 6 or 0: the full
// backtrace lists the program's frames only, none of the run-time's
// (inlined or file-local ones included), and ends at main.  A record buffer
// that cannot grow is the growth's failure on every unit.
TEST(FullBacktrace, NoRunTimeFrames) {
  const std::string error_head = "\nError termination. Backtrace:\n";
  struct Case {
    const char *what, *unit;
    int status;
    std::string message;
  } cases[] = {
      {"kind", "6", 3, "Internal Error: bad real kind\n"},
      {"memory", "6", 1, "Memory allocation failure in xrealloc\n"},
      {"memory", "0", 1, "Memory allocation failure in xrealloc\n"},
  };
  if (BT_SANITIZED) GTEST_SKIP() << "the sanitizers' allocator reports impossible sizes itself";
  // Without debug information the symbol table names the frames, in a
  // static program (see StrippedPrograms).
  std::vector<std::string> programs{child};
  if (BT_CHILD_STATIC) programs.push_back(child + "_nodebug");
  const std::string dir = make_temp_dir();
  for (const std::string &program : programs) {
    for (const Case &c : cases) {
      SCOPED_TRACE(program + ": " + c.what + " on unit " + c.unit);
      RunOptions opt;
      opt.cwd = dir;
      Outcome r = run(program, {"bad-statement", c.what, c.unit}, opt);
      EXPECT_EQ(how(r.status), "exit " + std::to_string(c.status));
      std::string head = c.message + error_head;
      size_t at = r.err.find(head);
      ASSERT_NE(at, std::string::npos) << r.err;
      EXPECT_EQ(full_frames(r.err.substr(at + head.size())),
                (std::vector<std::string>{"bt_child::bad_statement(char const*, int)", "main"}))
          << r.err;
    }
  }
  rmdir(dir.c_str());
}

// A dynamic program on the shared run-time: the library has debug
// information, the program with or without it.  Either way the walk lists
// the program's frames down to main (named by the symbol table where there
// is no debug information) and nothing of the C library below main.
TEST(FullBacktrace, DynamicProgramOnTheSharedLibrary) {
  const std::string shared = BT_CHILD_SHARED_NODEBUG;
  if (shared.empty()) GTEST_SKIP() << "no shared library in this build";
  const std::string program = shared.substr(0, shared.size() - std::string("_nodebug").size());
  const std::string error_head = "Internal Error: bad real kind\n\nError termination. Backtrace:\n";
  for (const std::string &p : {program, shared}) {
    SCOPED_TRACE(p);
    Outcome full = run(p, {"full"});
    EXPECT_EQ(how(full.status), "exit 0");
    EXPECT_EQ(full_frames(full.err),
              (std::vector<std::string>{"bt_shared_child::helper(int)", "MAIN__", "main"}))
        << full.err;

    Outcome bad = run(p, {"bad-statement"});
    EXPECT_EQ(how(bad.status), "exit 3");
    size_t at = bad.err.find(error_head);
    ASSERT_NE(at, std::string::npos) << bad.err;
    EXPECT_EQ(full_frames(bad.err.substr(at + error_head.size())),
              (std::vector<std::string>{"bt_shared_child::bad_statement()", "main"}))
        << bad.err;
  }
}

// The write-out at process end fails (a file-size limit): after main has
// returned, the stack holds nothing of the program, and the report lists no
// frame of it (nor a nameless one or the end-of-stack marker: with the C
// library's debug information installed, a dynamic program may show its exit
// path, named and positioned, and nothing at all in a static one); through
// exit() from a function of the program, its frames down to main.
TEST(FullBacktrace, ExitTimeFailure) {
  const std::string error_head = "\nError termination. Backtrace:\n";
  const struct {
    const char *how;
    std::vector<std::string> frames;
  } cases[] = {
      {"return", {}},
      {"exit", {"bt_child::exit_from_here()", "bt_child::exit_write(char const*)", "main"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    const std::string dir = make_temp_dir();
    RunOptions opt;
    opt.cwd = dir;
    opt.env = {"GFORTRAN_STDOUT_UNIT=7"};
    Outcome r = run(child, {"exit-write", c.how}, opt);
    std::remove((dir + "/fort.6").c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(how(r.status), "exit 1");
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    size_t at = r.err.find(error_head);
    ASSERT_NE(at, std::string::npos) << r.err;
    std::vector<std::string> frames = full_frames(r.err.substr(at + error_head.size()));
    for (const std::string &f : frames) EXPECT_NE(f, "???") << r.err;
    if (BT_CHILD_STATIC) EXPECT_EQ(frames.size(), c.frames.size()) << r.err;
    ASSERT_GE(frames.size(), c.frames.size()) << r.err;
    EXPECT_EQ(std::vector<std::string>(frames.end() - c.frames.size(), frames.end()), c.frames)
        << r.err;
    if (c.frames.empty())
      for (const std::string &f : frames) EXPECT_EQ(f.find("bt_child"), std::string::npos) << f;
  }
}

}  // namespace
