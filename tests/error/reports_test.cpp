// The other reports: operating-system, run-time and internal failures,
// warnings, language-revision notifications, and how the process ends.
#include "child.h"

#include "runtime/backtrace.h"
#include "runtime/error.h"
#include "runtime/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

void plain_reports() {
  options.backtrace = 0;
  options.locus = 1;
}

std::string letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += static_cast<char>('a' + i % 26);
  return s;
}

const std::string sys_text = strerror(ENOENT);

}  // namespace

TEST(Reports, TerminatingReportsWriteTheirPiecesAndStatus) {
  st_parameter_common at_unit{};
  at_unit.filename = "demo/x.cpp";
  at_unit.line = 9;
  at_unit.unit = -1;
  const std::string long_text = letters(600);
  struct {
    const char *name;
    std::function<void()> raise;
    int status;
    std::string err;
  } cases[] = {
      {"os_error", [] { os_error("Memory allocation failed"); }, 1,
       "Operating system error: " + sys_text + "\nMemory allocation failed\n"},
      {"os_error_at", [] { os_error_at("Error allocating 12 bytes", "file %s", "x"); }, 1,
       "Error allocating 12 bytes: file x: " + sys_text + "\n"},
      {"os_error_at cut", [&] { os_error_at("w", "%s", long_text.c_str()); }, 1,
       "w: " + long_text.substr(0, 255) + ": " + sys_text + "\n"},
      {"runtime_error", [] { runtime_error("bad %s %d", "count", -4); }, 2,
       "Fortran runtime error: bad count -4\n"},
      {"runtime_error cut", [&] { runtime_error("%s", long_text.c_str()); }, 2,
       "Fortran runtime error: " + long_text.substr(0, 511) + "\n"},
      {"runtime_error_at", [] { runtime_error_at("At line 3 of file a.f", "x = %d", 7); }, 2,
       "At line 3 of file a.f\nFortran runtime error: x = 7\n"},
      {"runtime_error_at cut", [&] { runtime_error_at("here", "%s", long_text.c_str()); }, 2,
       "here\nFortran runtime error: " + long_text.substr(0, 511) + "\n"},
      {"internal_error", [&] { internal_error(&at_unit, "bad real kind"); }, 3,
       "At line 9 of file demo/x.cpp\nInternal Error: bad real kind\n"},
      {"internal_error without block",
       [] { internal_error(nullptr, "insert(): Duplicate key found!"); }, 3,
       "Internal Error: insert(): Duplicate key found!\n"},
  };
  for (const auto &c : cases) {
    child_result r = run_child([&] {
      plain_reports();
      errno = ENOENT;
      c.raise();
    });
    EXPECT_TRUE(exited_with(r, c.status)) << c.name << " status " << r.status;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST(Reports, RuntimeWarningAtReturns) {
  EXPECT_EQ(capture_stderr([] { runtime_warning_at("At line 1 of file b.f", "n = %d", 5); }),
            "At line 1 of file b.f\nFortran runtime warning: n = 5\n");
  const std::string long_text = letters(700);
  EXPECT_EQ(capture_stderr([&] { runtime_warning_at("w", "%s", long_text.c_str()); }),
            "w\nFortran runtime warning: " + long_text.substr(0, 511) + "\n");
}

// warn_std, allow_std and pedantic against the group of the feature used.
TEST(Reports, LanguageRevisionNotifications) {
  struct {
    int pedantic, warn_std, allow_std, group;
    notification expected;
  } cases[] = {
      {0, 0, 0, 4, NOTIFICATION_SILENT},       // not pedantic: always silent
      {0, 4, 0, 4, NOTIFICATION_SILENT},
      {1, 0, 4, 4, NOTIFICATION_SILENT},       // allowed, no warning asked for
      {1, 4, 4, 4, NOTIFICATION_WARNING},      // allowed but warned about
      {1, 4, 0, 4, NOTIFICATION_WARNING},
      {1, 0, 0, 4, NOTIFICATION_ERROR},        // neither allowed nor warned
      {1, 10308, 16383, 32, NOTIFICATION_SILENT},
      {1, 10308, 16383, 4, NOTIFICATION_WARNING},
      {1, 0, 3, 12, NOTIFICATION_ERROR},
  };
  const compile_options_t saved = compile_options;
  st_parameter_common cmp{};
  cmp.filename = "n.f90";
  cmp.line = 5;
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.pedantic << " " << c.warn_std << " " << c.allow_std
                                    << " " << c.group);
    compile_options.pedantic = c.pedantic;
    compile_options.warn_std = c.warn_std;
    compile_options.allow_std = c.allow_std;
    EXPECT_EQ(notification_std(c.group), c.expected);
    if (c.expected == NOTIFICATION_ERROR) {
      child_result r = run_child([&] {
        plain_reports();
        notify_std(&cmp, c.group, "Extension: tab");
      });
      EXPECT_TRUE(exited_with(r, 2)) << r.status;
      EXPECT_EQ(r.err, "At line 5 of file n.f90\nFortran runtime error: Extension: tab\n");
    } else {
      bool result = false;
      options.locus = 1;
      std::string out = capture_stderr([&] { result = notify_std(&cmp, c.group, "Extension: tab"); });
      EXPECT_EQ(result, c.expected == NOTIFICATION_SILENT);
      EXPECT_EQ(out, c.expected == NOTIFICATION_SILENT
                         ? ""
                         : "At line 5 of file n.f90\nFortran runtime warning: Extension: tab\n");
    }
  }
  compile_options = saved;
}

// A report whose writes to descriptor 2 fail still ends with its status.
TEST(Reports, FailingStandardErrorKeepsTheStatus) {
  struct {
    const char *name;
    std::function<void()> break_stderr;
  } sinks[] = {
      {"closed", [] { close(2); }},
      {"full device", [] { dup2(open("/dev/full", O_WRONLY), 2); }},
  };
  for (const auto &s : sinks) {
    struct {
      std::function<void()> raise;
      int status;
    } reports[] = {
        {[] { runtime_error("x"); }, 2},
        {[] { os_error("y"); }, 1},
        {[] { internal_error(nullptr, "z"); }, 3},
        {[] {
           st_parameter_common cmp{};
           cmp.flags = LIST_FORMAT;
           cmp.unit = 6;
           cmp.filename = "f";
           generate_error(&cmp, LIBERROR_BAD_ACTION, nullptr);
         }, 2},
    };
    for (const auto &rep : reports) {
      child_result r = run_child([&] {
        options.backtrace = 1;  // the backtrace block fails the same way
        options.locus = 1;
        s.break_stderr();
        rep.raise();
      });
      EXPECT_TRUE(exited_with(r, rep.status)) << s.name << " status " << r.status;
    }
  }
}

// The exit handlers run after the report: a record still held in a file
// unit's write-behind buffer reaches the file.
TEST(Reports, ExitErrorRunsTheExitHandlers) {
  std::string dir = make_temp_dir();
  child_result r = run_child([&] {
    plain_reports();
    if (chdir(dir.c_str()) != 0) _exit(90);
    st_parameter_dt dt{};
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 7;
    dt.common.filename = "t.cpp";
    dt.common.line = 1;
    st_write(&dt);
    transfer_character_write(&dt, "kept", 4);
    st_write_done(&dt);
    // Still buffered: the record's text is not in the file before the error.
    if (read_file("fort.7").find("kept") != std::string::npos) _exit(91);
    runtime_error("stop");
  });
  EXPECT_TRUE(exited_with(r, 2)) << r.status;
  EXPECT_EQ(r.err, "Fortran runtime error: stop\n");
  EXPECT_EQ(read_file(dir + "/fort.7"), " kept\r\n");
  unlink((dir + "/fort.7").c_str());
  rmdir(dir.c_str());
}

namespace {
// An exit handler that fails while the first report's exit is under way.
void failing_exit_handler() { runtime_error("second failure"); }
}  // namespace

// A failure raised while a report is being completed aborts instead of
// reporting again.
TEST(Reports, FailureDuringAReportAborts) {
  const std::string first = "Fortran runtime error: first failure\n";
  const std::string error_header = "\nError termination. Backtrace:\n";
  const std::string abort_header = "\nProgram aborted. Backtrace:\n";

  // Without backtraces: the first report, then an abnormal end and nothing else.
  child_result r = run_child([] {
    plain_reports();
    atexit(failing_exit_handler);
    runtime_error("first failure");
  });
  EXPECT_TRUE(killed_by(r, SIGABRT)) << r.status;
  EXPECT_EQ(r.err, first);

  // With backtraces: both blocks, the abort block last.
  r = run_child([] {
    options.backtrace = 1;
    options.locus = 1;
    atexit(failing_exit_handler);
    runtime_error("first failure");
  });
  EXPECT_TRUE(killed_by(r, SIGABRT)) << r.status;
  EXPECT_EQ(r.err.substr(0, first.size() + error_header.size()), first + error_header);
  size_t at = r.err.find(abort_header);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(at + abort_header.size(), 6), "#0  0x") << r.err;
  EXPECT_EQ(r.err.find("second failure"), std::string::npos);

  // Every terminating report checks: an error inside an error.
  struct {
    const char *name;
    std::function<void()> raise;
  } second[] = {
      {"generate_error",
       [] {
         st_parameter_common cmp{};
         cmp.flags = LIST_FORMAT;
         generate_error(&cmp, LIBERROR_BAD_UNIT, nullptr);
       }},
      {"os_error", [] { os_error("m"); }},
      {"os_error_at", [] { os_error_at("w", "m"); }},
      {"runtime_error", [] { runtime_error("m"); }},
      {"runtime_error_at", [] { runtime_error_at("w", "m"); }},
      {"internal_error", [] { internal_error(nullptr, "m"); }},
      {"recursion_check", [] { recursion_check(); }},
  };
  for (const auto &s : second) {
    r = run_child([&] {
      plain_reports();
      recursion_check();  // a report is in progress on this thread
      s.raise();
    });
    EXPECT_TRUE(killed_by(r, SIGABRT)) << s.name << " status " << r.status;
    EXPECT_EQ(r.err, "") << s.name;
  }
}

// With backtraces off, the abort reaches a fatal-signal handler that is
// still installed for SIGABRT, which reports the signal; with backtraces on,
// the abort's own block is the whole report.
TEST(Reports, AbortAndTheSignalHandler) {
  const std::string signal_report = "\nProgram received signal SIGABRT: Process abort signal.\n";
  const std::string abort_header = "\nProgram aborted. Backtrace:\n";
  for (int backtrace : {0, 1}) {
    child_result r = run_child([&] {
      options.backtrace = backtrace;
      signal(SIGABRT, backtrace_handler);
      recursion_check();
      runtime_error("m");
    });
    EXPECT_TRUE(killed_by(r, SIGABRT)) << r.status;
    const std::string &head = backtrace ? abort_header : signal_report;
    EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
    EXPECT_EQ(r.err.find(backtrace ? signal_report : abort_header), std::string::npos) << r.err;
  }
}

// The recursion flag belongs to one thread: a report in progress elsewhere
// does not turn this thread's report into an abort.
TEST(Reports, RecursionFlagIsPerThread) {
  child_result r = run_child([] {
    plain_reports();
    std::thread([] { recursion_check(); }).join();
    runtime_error("main thread");
  });
  EXPECT_TRUE(exited_with(r, 2)) << r.status;
  EXPECT_EQ(r.err, "Fortran runtime error: main thread\n");
}
