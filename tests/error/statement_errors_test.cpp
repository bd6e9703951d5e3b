// Statement errors: what generate_error records in the parameter block, when
// it reports and ends the process, and the locus line in front of reports.
#include "child.h"

#include "runtime/error.h"
#include "runtime/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Reports in these tests come without a backtrace block and with the locus,
// whatever the environment of the test run says.
void plain_reports() {
  options.backtrace = 0;
  options.locus = 1;
}

st_parameter_common block(int flags, int unit, const char *file, int line) {
  st_parameter_common c{};
  c.flags = flags;
  c.unit = unit;
  c.filename = file;
  c.line = line;
  return c;
}

std::string padded(const std::string &text, size_t len) {
  std::string s = text.substr(0, len);
  s.resize(len, ' ');
  return s;
}

}  // namespace

// Statements that handle their error: nothing is written, the block says what
// happened, and the statement goes on.
TEST(GenerateError, HandledErrorsAreRecordedSilently) {
  struct {
    int flags;
    int code;
    const char *message;
    int errnum;
    int iostat;     // expected, when HAS_IOSTAT
    int result;     // expected result bits
    std::string iomsg;  // expected text, when HAS_IOMSG (before padding)
  } cases[] = {
      {HAS_IOSTAT, LIBERROR_BAD_ACTION, "Cannot write to file opened for READ", 0, 5007,
       RETURN_ERROR, ""},
      {HAS_IOSTAT, LIBERROR_OS, nullptr, ENOENT, ENOENT, RETURN_ERROR, ""},
      {HAS_IOSTAT | HAS_IOMSG, LIBERROR_OS, nullptr, EACCES, EACCES, RETURN_ERROR,
       strerror(EACCES)},
      // no error number to report: never a status of 0, the table's text
      {HAS_IOSTAT | HAS_IOMSG, LIBERROR_OS, nullptr, 0, LIBERROR_OS, RETURN_ERROR,
       "Operating system error"},
      {HAS_IOSTAT | HAS_IOMSG, LIBERROR_END, nullptr, 0, -1, RETURN_END, "End of file"},
      {HAS_IOSTAT | HAS_IOMSG, LIBERROR_EOR, nullptr, 0, -2, RETURN_EOR, "End of record"},
      {HAS_IOSTAT | HAS_IOMSG, LIBERROR_RECURSIVE_IO, nullptr, 0, 5021, RETURN_ERROR,
       "Recursive I/O not allowed"},
      {HAS_ERR | HAS_IOMSG, LIBERROR_OS, "Cannot open file 'x': gone", 0, 0, RETURN_ERROR,
       "Cannot open file 'x': gone"},
      {HAS_ERR, LIBERROR_BAD_UNIT, nullptr, 0, 0, RETURN_ERROR, ""},
      {HAS_END, LIBERROR_END, nullptr, 0, 0, RETURN_END, ""},
      {HAS_EOR, LIBERROR_EOR, nullptr, 0, 0, RETURN_EOR, ""},
      {HAS_END | HAS_IOSTAT, LIBERROR_EOR, nullptr, 0, -2, RETURN_EOR, ""},
  };
  for (size_t len : {40u, 5u, 0u}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "code " << c.code << " flags " << c.flags << " len "
                                      << len);
      int iostat = 12345;
      std::string iomsg(len, '#');
      iomsg += "!";  // guard byte behind the variable
      auto cmp = block(LIST_FORMAT | c.flags, 6, "t.f90", 3);
      cmp.iostat = &iostat;
      cmp.iomsg = iomsg.data();
      cmp.iomsg_len = static_cast<uint32_t>(len);
      std::string out = capture_stderr([&] {
        errno = c.errnum;
        generate_error(&cmp, c.code, c.message);
      });
      EXPECT_EQ(out, "");
      EXPECT_EQ(cmp.flags & RETURN_MASK, c.result);
      EXPECT_EQ(cmp.flags & ~RETURN_MASK, LIST_FORMAT | c.flags);
      EXPECT_EQ(iostat, (c.flags & HAS_IOSTAT) ? c.iostat : 12345);
      if (c.flags & HAS_IOMSG)
        EXPECT_EQ(iomsg, padded(c.iomsg, len) + "!");
      else
        EXPECT_EQ(iomsg, std::string(len, '#') + "!");
      // Where the message is the code's own, the public lookup of the status
      // gives it too.
      if ((c.flags & HAS_IOSTAT) && (c.flags & HAS_IOMSG) && c.message == nullptr)
        EXPECT_EQ(quadlist_strerror(iostat), c.iomsg);
    }
  }
}

// The first error of a statement stands: later ones change nothing and
// report nothing, even without any way of handling them.
TEST(GenerateError, FirstErrorStands) {
  const int later[] = {LIBERROR_OS, LIBERROR_END, LIBERROR_EOR, LIBERROR_BAD_ACTION};
  for (int flags : {int(LIST_FORMAT), LIST_FORMAT | HAS_IOSTAT | HAS_IOMSG}) {
    for (int code : later) {
      int iostat = 5007;
      char msg[8] = "kept";
      auto cmp = block(flags | RETURN_ERROR, 6, "t.f90", 3);
      cmp.iostat = &iostat;
      cmp.iomsg = msg;
      cmp.iomsg_len = 4;
      child_result r = run_child([&] {
        plain_reports();
        generate_error(&cmp, code, "second");
        _exit(iostat == 5007 && cmp.flags == (flags | RETURN_ERROR) && !strcmp(msg, "kept") ? 0
                                                                                            : 1);
      });
      EXPECT_TRUE(exited_with(r, 0)) << code << " " << flags << " status " << r.status;
      EXPECT_EQ(r.err, "") << code;
    }
  }
  // A statement handled once still reports a later error it cannot handle.
  auto cmp = block(LIST_FORMAT | HAS_END, -1, "t.f90", 4);
  child_result r = run_child([&] {
    plain_reports();
    generate_error(&cmp, LIBERROR_END, nullptr);
    generate_error(&cmp, LIBERROR_BAD_UNIT, nullptr);
  });
  EXPECT_TRUE(exited_with(r, 2)) << r.status;
  EXPECT_EQ(r.err, "At line 4 of file t.f90\nFortran runtime error: Unattached unit\n");
}

// Statements that cannot handle their error: report and status 2.
TEST(GenerateError, UnhandledErrorsEndTheProgram) {
  struct {
    int flags;
    int code;
    const char *message;
    int errnum;
    std::string text;
  } cases[] = {
      {0, LIBERROR_OS, nullptr, EACCES, strerror(EACCES)},
      {0, LIBERROR_OS, nullptr, 0, "Operating system error"},
      {0, LIBERROR_OS, "Cannot open file 'fort.6': Is a directory", EACCES,
       "Cannot open file 'fort.6': Is a directory"},
      {0, LIBERROR_BAD_ACTION, "Cannot write to file opened for READ", 0,
       "Cannot write to file opened for READ"},
      {0, LIBERROR_END, nullptr, 0, "End of file"},
      {0, LIBERROR_EOR, nullptr, 0, "End of record"},
      {0, LIBERROR_NO_MEMORY, nullptr, 0, "Unknown error code"},
      // a branch for another condition does not help
      {HAS_END, LIBERROR_EOR, nullptr, 0, "End of record"},
      {HAS_EOR, LIBERROR_END, nullptr, 0, "End of file"},
      {HAS_ERR, LIBERROR_END, nullptr, 0, "End of file"},
      {HAS_END | HAS_EOR, LIBERROR_FORMAT, nullptr, 0, "FORMAT error"},
      // a message variable alone does not either
      {HAS_IOMSG, LIBERROR_BAD_UNIT, nullptr, 0, "Unattached unit"},
  };
  for (const auto &c : cases) {
    char msg[16];
    auto cmp = block(LIST_FORMAT | c.flags, -1, "demo/x.cpp", 12);
    cmp.iomsg = msg;
    cmp.iomsg_len = sizeof msg;
    child_result r = run_child([&] {
      plain_reports();
      errno = c.errnum;
      generate_error(&cmp, c.code, c.message);
    });
    EXPECT_TRUE(exited_with(r, 2)) << c.code << " status " << r.status;
    EXPECT_EQ(r.err, "At line 12 of file demo/x.cpp\nFortran runtime error: " + c.text + "\n")
        << c.code;
  }
}

TEST(GenerateError, BacktraceBlockFollowsWhenAskedFor) {
  struct {
    int env;      // options.backtrace
    int compiled; // compile_options.backtrace
    bool block;
  } cases[] = {{-1, 1, true}, {-1, 0, false}, {-1, 2, false}, {1, 0, true},
               {0, 1, false}, {1, 1, true}};
  const std::string report = "Fortran runtime error: Unattached unit\n";
  const std::string header = "\nError termination. Backtrace:\n";
  for (auto c : cases) {
    auto cmp = block(LIST_FORMAT, 0, nullptr, 1);
    child_result r = run_child([&] {
      options.backtrace = c.env;
      compile_options.backtrace = c.compiled;
      generate_error(&cmp, LIBERROR_BAD_UNIT, nullptr);
    });
    EXPECT_TRUE(exited_with(r, 2)) << c.env << " " << c.compiled;
    if (c.block) {
      EXPECT_EQ(r.err.substr(0, report.size() + header.size()), report + header);
      EXPECT_EQ(r.err.substr(report.size() + header.size(), 6), "#0  0x") << r.err;
    } else {
      EXPECT_EQ(r.err, report);
    }
  }
}

// The three forms of the locus line, and when there is none.  Unit 6 is the
// preconnected standard output, named "stdout"; unit 4711 does not exist.
TEST(ShowLocus, Forms) {
  struct {
    int unit;
    const char *file;
    int locus;
    std::string line;
  } cases[] = {
      {6, "demo/quaddemo.cpp", 1, "At line 8 of file demo/quaddemo.cpp (unit = 6, file = 'stdout')\n"},
      {4711, "demo/quaddemo.cpp", 1, "At line 8 of file demo/quaddemo.cpp (unit = 4711)\n"},
      {0, "demo/quaddemo.cpp", 1, "At line 8 of file demo/quaddemo.cpp\n"},
      {-10, "demo/quaddemo.cpp", 1, "At line 8 of file demo/quaddemo.cpp\n"},
      {6, nullptr, 1, ""},
      {6, "demo/quaddemo.cpp", 0, ""},
      {0, "demo/quaddemo.cpp", 0, ""},
  };
  int saved = options.locus;
  for (const auto &c : cases) {
    auto cmp = block(LIST_FORMAT, c.unit, c.file, 8);
    options.locus = c.locus;
    EXPECT_EQ(capture_stderr([&] { show_locus(&cmp); }), c.line) << c.unit;
  }
  options.locus = 1;
  EXPECT_EQ(capture_stderr([] { show_locus(nullptr); }), "");
  options.locus = saved;
}

TEST(GenerateWarning, WritesLocusAndMessageAndReturns) {
  struct {
    const char *message;
    std::string text;
  } cases[] = {{nullptr, "Fortran runtime warning:  \n"},
               {"", "Fortran runtime warning: \n"},
               {"odd value", "Fortran runtime warning: odd value\n"}};
  int saved = options.locus;
  options.locus = 1;
  for (const auto &c : cases) {
    auto cmp = block(LIST_FORMAT, 0, "w.f90", 2);
    EXPECT_EQ(capture_stderr([&] { generate_warning(&cmp, c.message); }),
              "At line 2 of file w.f90\n" + c.text);
    EXPECT_EQ(cmp.flags, LIST_FORMAT);
  }
  options.locus = saved;
}
