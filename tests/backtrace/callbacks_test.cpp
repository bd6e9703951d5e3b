// The pieces of a backtrace report, called directly: the signal line, the
// frame lines of both walks and the walker's error messages.
#include "runtime/backtrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Runs f with descriptor 2 sent to a temporary file; returns what it wrote.
std::string capture_stderr(const std::function<void()> &f) {
  FILE *tmp = std::tmpfile();
  if (tmp == nullptr) {
    ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
    return {};
  }
  int saved = dup(2);
  dup2(fileno(tmp), 2);
  f();
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
  std::fclose(tmp);
  return text;
}

TEST(ShowSignal, NamedAndUnnamedSignals) {
  struct Case {
    int signum;
    const char *expected;
  } cases[] = {
      {SIGQUIT, "\nProgram received signal SIGQUIT: Terminal quit signal.\n"},
      {SIGILL, "\nProgram received signal SIGILL: Illegal instruction.\n"},
      {SIGTRAP, "\nProgram received signal SIGTRAP: Trace/breakpoint trap.\n"},
      {SIGFPE,
       "\nProgram received signal SIGFPE: Floating-point exception - erroneous arithmetic "
       "operation.\n"},
      {SIGBUS,
       "\nProgram received signal SIGBUS: Access to an undefined portion of a memory object.\n"},
      {SIGSEGV,
       "\nProgram received signal SIGSEGV: Segmentation fault - invalid memory reference.\n"},
      {SIGSYS, "\nProgram received signal SIGSYS: Bad system call.\n"},
      {SIGABRT, "\nProgram received signal SIGABRT: Process abort signal.\n"},
      {SIGINT, "\nProgram received signal 2.\n"},
      {SIGTERM, "\nProgram received signal 15.\n"},
      {0, "\nProgram received signal 0.\n"},
      {-1, "\nProgram received signal -1.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.signum);
    EXPECT_EQ(capture_stderr([&] { show_signal(c.signum); }), c.expected);
  }
}

TEST(FullCallback, RunTimeFramesAreHiddenByPrefix) {
  struct Case {
    const char *function;
    bool listed;
  } cases[] = {
      {"quadlist_st_write", false},
      {"quadlisti_show_backtrace", false},
      {"_quadlisti_x", false},
      {"___quadlist_x", false},
      {"quadlist", true},        // the prefix alone
      {"quadlisti", true},       // "i" at the end
      {"quadlistix", true},      // "i" not followed by "_"
      {"quadlistx_y", true},     // another follower
      {"quadlis_x", true},
      {"xquadlist_y", true},     // the prefix not at the start
      {"_ZN8quadlist1fEv", true},  // tested as reported, not demangled
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    mystate state = {4, false, false};
    int rc = 1;
    std::string out =
        capture_stderr([&] { rc = full_callback(&state, 0x10, "f.cpp", 3, c.function); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.empty(), !c.listed) << out;
    EXPECT_EQ(state.frame, c.listed ? 5 : 4);
  }
}

// The run-time's frames are also told by their position: a function of the
// run-time inlined into another, or a file-local one, has no symbol of its
// own, but its code lies in the run-time's sources.
TEST(FullCallback, RunTimeFramesAreHiddenByPosition) {
  const std::string root = SOURCE_ROOT;
  struct Case {
    std::string filename;
    const char *function;
    bool listed;
  } cases[] = {
      {root + "io/list_write.cpp", "edit_item", false},
      {root + "io/fbuf.h", "write_block", false},
      {root + "runtime/main.cpp", "start", false},
      {root + "io/write_float.cpp", "_ZN12_GLOBAL__N_118write_real_of_kindILi8EEEvP14st_parameter_dtPKc", false},
      {root + "demo/main.cpp", "main2", true},
      {root + "tests/backtrace/bt_child.cpp", "MAIN__", true},
      {root + "io", "f", true},                 // no directory of the run-time
      {root + "io/sub/x.cpp", "f", true},       // below one
      {"/elsewhere/io/fbuf.cpp", "f", true},    // another tree
      {"io/fbuf.cpp", "f", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filename);
    mystate state = {4, false, false};
    std::string out = capture_stderr(
        [&] { EXPECT_EQ(full_callback(&state, 0x10, c.filename.c_str(), 3, c.function), 0); });
    EXPECT_EQ(out.empty(), !c.listed) << out;
    EXPECT_EQ(state.frame, c.listed ? 5 : 4);
  }
}

// Below the run-time's top frames, a frame that the symbol table alone names
// (no position) is the run-time's too when a frame of the run-time lies
// below it: the survey finds the last such frame, and the listing hides the
// nameless-position frames above it; positioned frames are judged by their
// file.
TEST(FullCallback, FramesBetweenRunTimeFramesAreHidden) {
  const struct {
    const char *function, *filename;
    int lineno;
  } frames[] = {
      {"quadlisti_show_backtrace", nullptr, 0},
      {"_ZN12_GLOBAL__N_121write_complex_of_kindILi8EEEvv", nullptr, 0},  // file-local
      {"user_handler", "u.cpp", 4},                                        // positioned: kept
      {"quadlist_transfer_complex_write", nullptr, 0},
      {"MAIN__", nullptr, 0},
      {"main", nullptr, 0},
  };
  mystate survey = {0, false, false};
  survey.survey = true;
  for (const auto &f : frames) full_callback(&survey, 0x10, f.filename, f.lineno, f.function);
  EXPECT_EQ(survey.last_runtime_entry, 3);

  mystate listing = {0, false, false};
  listing.hide_through = survey.last_runtime_entry;
  std::string out = capture_stderr([&] {
    for (const auto &f : frames) full_callback(&listing, 0x10, f.filename, f.lineno, f.function);
  });
  EXPECT_EQ(out, "#0  0x10 in user_handler\n\tat u.cpp:4\n#1  0x10 in MAIN__\n#2  0x10 in main\n");
}

// The unwinder's end of the stack (a zero return address less one) is no
// frame; nameless frames before the first listed one are left out, later
// ones are listed.
TEST(FullCallback, StackEndAndLeadingNamelessFrames) {
  mystate state = {0, false, false};
  std::string out = capture_stderr([&] {
    EXPECT_EQ(full_callback(&state, UINTPTR_MAX, nullptr, 0, nullptr), 0);
    EXPECT_EQ(full_callback(&state, 0x20, nullptr, 0, nullptr), 0);
    EXPECT_EQ(full_callback(&state, 0x30, nullptr, 0, "f"), 0);
    EXPECT_EQ(full_callback(&state, 0x40, nullptr, 0, nullptr), 0);
    EXPECT_EQ(full_callback(&state, UINTPTR_MAX, nullptr, 0, nullptr), 0);
  });
  EXPECT_EQ(out, "#0  0x30 in f\n#1  0x40 in ???\n");

  mystate simple = {0, false, true};
  out = capture_stderr([&] {
    EXPECT_EQ(simple_callback(&simple, 0x401000), 0);
    EXPECT_EQ(simple_callback(&simple, UINTPTR_MAX), 0);
  });
  EXPECT_EQ(out, "#0  0x401000\n");
}

// The survey writes nothing; it finds main and the last frame with a
// position.  The listing then stops after that frame.
TEST(FullCallback, SurveyAndListingLimit) {
  const struct {
    const char *function, *filename;
    int lineno;
  } frames[] = {{"f", "f.cpp", 3}, {"g", nullptr, 0}, {"h", nullptr, 7}, {nullptr, nullptr, 0}};
  mystate survey = {0, false, false};
  survey.survey = true;
  std::string out = capture_stderr([&] {
    for (const auto &f : frames) full_callback(&survey, 0x10, f.filename, f.lineno, f.function);
    error_callback(&survey, "bad dwarf", 0);
  });
  EXPECT_EQ(out, "");
  EXPECT_FALSE(survey.reached_main);
  EXPECT_TRUE(survey.symbolic);
  EXPECT_EQ(survey.last_positioned, 2);
  EXPECT_EQ(survey.frame, 0);

  mystate listing = {0, false, false};
  listing.list_until = survey.last_positioned;
  int rc = 0;
  out = capture_stderr([&] {
    for (const auto &f : frames) rc = full_callback(&listing, 0x10, f.filename, f.lineno, f.function);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out, "#0  0x10 in f\n\tat f.cpp:3\n#1  0x10 in g\n#2  0x10 in h\n\tat ???:7\n");

  mystate with_main = {0, false, false};
  with_main.survey = true;
  EXPECT_EQ(full_callback(&with_main, 0x10, nullptr, 0, "main"), 1);
  EXPECT_TRUE(with_main.reached_main);
}

TEST(FullCallback, FrameLines) {
  struct Case {
    const char *function, *filename;
    int lineno;
    const char *expected;
    int rc;
  } cases[] = {
      {"f", "a/b.cpp", 12, "#7  0xabc in f\n\tat a/b.cpp:12\n", 0},
      {nullptr, "b.cpp", 3, "#7  0xabc in ???\n\tat b.cpp:3\n", 0},
      {"f", nullptr, 9, "#7  0xabc in f\n\tat ???:9\n", 0},
      {"f", "b.cpp", 0, "#7  0xabc in f\n\tat b.cpp:0\n", 0},
      {"f", nullptr, 0, "#7  0xabc in f\n", 0},
      {nullptr, nullptr, 0, "#7  0xabc in ???\n", 0},
      {"main", "m.cpp", 5, "#7  0xabc in main\n\tat m.cpp:5\n", 1},
      {"main", nullptr, 0, "#7  0xabc in main\n", 1},
      {"_main", nullptr, 0, "#7  0xabc in _main\n", 0},
      {"main2", nullptr, 0, "#7  0xabc in main2\n", 0},
      {"MAIN__", nullptr, 0, "#7  0xabc in MAIN__\n", 0},
      // C++ linkage names are shown demangled; other names as they are.
      {"_ZN4demo6helperEi", nullptr, 0, "#7  0xabc in demo::helper(int)\n", 0},
      {"_ZN4demo4mainEv", nullptr, 0, "#7  0xabc in demo::main()\n", 0},
      {"i", nullptr, 0, "#7  0xabc in i\n", 0},
      {"_Znotmangled", nullptr, 0, "#7  0xabc in _Znotmangled\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    mystate state = {7, false, false};
    int rc = -1;
    EXPECT_EQ(capture_stderr(
                  [&] { rc = full_callback(&state, 0xabc, c.filename, c.lineno, c.function); }),
              c.expected);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(state.frame, 8);
  }
}

// A line longer than st_printf writes loses part of its name or file name,
// never its end: the next line stays a line of its own.
TEST(FullCallback, LongNamesShortenTheirOwnLineOnly) {
  std::string name(700, 'n'), file(700, 'f');
  mystate state = {0, false, false};
  std::string out = capture_stderr([&] {
    full_callback(&state, 0x1, "x.cpp", 2, name.c_str());
    full_callback(&state, 0x2, file.c_str(), 31, "g");
  });
  std::string head = "#0  0x1 in ", tail = ":31\n";
  std::string expected = head + name.substr(0, 510 - head.size()) + "\n" + "\tat x.cpp:2\n" +
                         "#1  0x2 in g\n" + "\tat " + file.substr(0, 511 - 4 - tail.size()) +
                         tail;
  EXPECT_EQ(out, expected);
}

TEST(SimpleCallback, NumbersEveryFrame) {
  mystate state = {0, false, true};
  std::string out = capture_stderr([&] {
    EXPECT_EQ(simple_callback(&state, 0x401000), 0);
    EXPECT_EQ(simple_callback(&state, 0x7fff12345678), 0);
    EXPECT_EQ(simple_callback(&state, 0), 0);
  });
  EXPECT_EQ(out, "#0  0x401000\n#1  0x7fff12345678\n#2  0x0\n");
  EXPECT_EQ(state.frame, 3);
}

TEST(ErrorCallback, ThreeKindsOfError) {
  std::string enoent = std::strerror(2);
  struct Case {
    int errnum;
    bool in_handler;
    std::string expected;
    bool try_simple;
  } cases[] = {
      {-1, false, "", true},
      {-1, true, "", true},
      {0, false, "\nCould not print backtrace: bad dwarf\n", false},
      {0, true, "\nCould not print backtrace: bad dwarf\n", false},
      {2, true, "\nCould not print backtrace: bad dwarf, errno: 2\n", false},
      {2147483647, true, "\nCould not print backtrace: bad dwarf, errno: 2147483647\n", false},
      {2, false, "\nCould not print backtrace: bad dwarf: " + enoent + "\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    mystate state = {3, false, c.in_handler};
    EXPECT_EQ(capture_stderr([&] { error_callback(&state, "bad dwarf", c.errnum); }),
              c.expected);
    EXPECT_EQ(state.try_simple, c.try_simple);
    EXPECT_EQ(state.frame, 3);
  }
}

// The walker's own set-up reports without a state: no state to mark, and the
// text that is safe inside a signal handler.
TEST(ErrorCallback, WithoutState) {
  struct Case {
    int errnum;
    const char *expected;
  } cases[] = {
      {-1, ""},
      {0, "\nCould not print backtrace: mmap\n"},
      {12, "\nCould not print backtrace: mmap, errno: 12\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.errnum);
    EXPECT_EQ(capture_stderr([&] { error_callback(nullptr, "mmap", c.errnum); }), c.expected);
  }
}

}  // namespace
