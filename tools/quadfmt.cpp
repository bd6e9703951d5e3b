// quadfmt: writes list-formatted records of character, real and complex
// items given as tokens (quadfmt_parse.h) through the run-time's output
// statements on unit 6: one record of the arguments, or one record per line
// of standard input or of the files named with -f.  A bad token is reported
// with its line or argument number, its line gives no record and the exit
// status becomes 1.  The first failed statement ends the program ("write
// error", status 1); behind a closed pipe SIGPIPE ends it, silently.
//
// The program's parts: this file (options, arguments, files),
// quadfmt_input (lines into records), quadfmt_parse (tokens into items),
// quadfmt_output (statements), quadfmt_messages (standard error).  On a pipe
// or a file the records are gathered into large writes, written out before
// every read that would wait and at the end, so a reader never waits for the
// record of a line already read.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <quadlist/runtime.h>

// The run-time's settings hooks.
#include "io/unit.h"
#include "runtime/options.h"

#include "tools/quadfmt_input.h"
#include "tools/quadfmt_messages.h"
#include "tools/quadfmt_output.h"
#include "tools/quadfmt_parse.h"

using namespace quadfmt;

namespace {

// The same compiled-in run-time options as the demonstration: warn_std,
// allow_std, pedantic, backtrace, sign_zero, bounds_check, fpe_summary.
constexpr int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};

const char usage[] =
    "usage: quadfmt [OPTION]... ITEM...    write one record whose items are the arguments\n"
    "       quadfmt [OPTION]... [-f FILE]  write one record per line of standard input\n"
    "                                      (or of each FILE), whose items are the line's\n"
    "                                      blank-separated tokens\n"
    "items: a:TEXT                          characters (TEXT may be empty)\n"
    "       r4:V r8:V r10:V r16:V           a real of kind 4, 8, 10 or 16\n"
    "       c4:V,V c8:V,V c10:V,V c16:V,V   a complex of that kind, real part first\n"
    "V:     0x and the bit pattern in 8, 16, 20 or 32 hex digits, or a decimal\n"
    "       number such as 0.1, -2.5e-3, inf or nan, rounded to nearest in the kind\n"
    "options:\n"
    "  -f, --file FILE        read lines from FILE (- for standard input); repeatable\n"
    "      --plus             a plus sign on non-negative numbers\n"
    "      --separator=TEXT   TEXT between items instead of one blank\n"
    "      --decimal-comma    a decimal comma (and ';' between complex parts)\n"
    "      --lf               end records in LF alone instead of CR LF\n"
    "      --format=SPEC      real items in the printf conversion SPEC (%.40e, %a,\n"
    "                         %g, ...) or, for \"shortest\", in the shortest digits\n"
    "                         that read back, instead of their list fields\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "      --                 end of options: every later argument is an item\n"
    "Exit status: 0 when all went well; 1 when a token was bad (its line gives no\n"
    "record), an input could not be read or a write failed; 2 for a usage error.\n";

// A usage error: the message (naming `arg` if there is one), the pointer to
// --help, status 2.
[[noreturn]] void usage_error(const char *what, const char *arg = nullptr) {
  message m;
  m.text("quadfmt: ").text(what);
  if (arg != nullptr) m.text(" '").shown(arg, std::strlen(arg)).text("'");
  m.write();
  std::fputs("Try 'quadfmt --help' for more information.\n", stderr);
  std::exit(2);
}

// ---- arguments --------------------------------------------------------------

// argv[numbers[i]] is the i-th item.
int run_arguments(char **argv, const std::vector<int> &numbers) {
  bool good = true;
  item_t item;
  for (int n : numbers) {
    const parse_status st = parse_item(argv[n], std::strlen(argv[n]), &item);
    if (st != PARSE_OK) {
      report(origin{nullptr, "argument", n}, argv[n], std::strlen(argv[n]), st, item);
      good = false;
    }
  }
  if (!good) return 1;
  {
    statement s("<command line>", 1);
    for (int n : numbers) {
      parse_item(argv[n], std::strlen(argv[n]), &item);
      s.item(item);
    }
  }
  flush_output();
  return 0;
}

// ---- files ------------------------------------------------------------------

// Input files are read as they are, never translated.
#if !defined(O_BINARY)
#define O_BINARY 0
#endif
#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif

int run_inputs(std::vector<const char *> files) {
  bool good = true;
  if (files.empty()) files.push_back("-");
  for (const char *file : files) {
    const bool is_stdin = std::strcmp(file, "-") == 0;
    source src{};
    src.file = is_stdin ? nullptr : file;
    src.locus = is_stdin ? "<stdin>" : file;
    if (is_stdin) {
      src.fd = 0;
    } else {
      // Opening a FIFO waits for its writer: the records so far go out first.
      flush_output();
      do src.fd = ::open(file, O_RDONLY | O_BINARY | O_CLOEXEC);
      while (src.fd < 0 && errno == EINTR);
      if (src.fd < 0) {
        report_input_error(src.file, errno);
        good = false;
        continue;
      }
    }
    good &= run_source(src);
    if (!is_stdin) ::close(src.fd);
  }
  flush_output();
  return good ? 0 : 1;
}

// ---- options ----------------------------------------------------------------

struct settings {
  bool plus = false, decimal_comma = false, lf = false;
  const char *separator = nullptr;
  const char *format = nullptr;
};

// The separator of --separator: printable characters and blanks, so that a
// record stays one line of text.
bool good_separator(const char *s) {
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s)
    if (static_cast<unsigned char>(*s) < 0x20 || static_cast<unsigned char>(*s) >= 0x7F)
      return false;
  return true;
}

// The value of an option that takes one: "--name=VALUE", "-fVALUE", or the
// next argument.
const char *option_value(char **argv, int argc, int *i, const char *inline_value) {
  if (inline_value != nullptr) return inline_value;
  if (*i + 1 >= argc) usage_error("option requires an argument:", argv[*i]);
  return argv[++*i];
}

void apply(const settings &set) {
  if (set.separator != nullptr)
    set_list_separator(set.separator, static_cast<int32_t>(std::strlen(set.separator)));
  if (set.plus) set_optional_plus(1);
  if (set.decimal_comma) set_unit_decimal(output_unit, DECIMAL_COMMA);
  if (set.lf) set_unit_record_end(output_unit, RECORD_END_LF);
  gather_output();
}

}  // namespace

int main(int argc, char **argv) {
  set_args(argc, argv);
  set_options(7, compiled_options);

  // Options and items may come in any order: no item begins with '-'.
  settings set;
  std::vector<int> items;  // their positions in argv
  std::vector<const char *> files;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (options_end || arg[0] != '-' || arg[1] == '\0') {
      items.push_back(i);
      continue;
    }
    // A long option may carry its value as "--name=VALUE".
    const char *eq = arg[1] == '-' ? std::strchr(arg, '=') : nullptr;
    const size_t name_len = eq != nullptr ? static_cast<size_t>(eq - arg) : std::strlen(arg);
    const char *inline_value = eq != nullptr ? eq + 1 : nullptr;
    auto is = [&](const char *name) {
      return std::strlen(name) == name_len && std::strncmp(arg, name, name_len) == 0;
    };
    if (std::strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      std::fputs(usage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::fputs("quadfmt " QUADLIST_VERSION_STRING "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg[1] == 'f') {
      files.push_back(option_value(argv, argc, &i, arg[2] != '\0' ? arg + 2 : nullptr));
    } else if (is("--file")) {
      files.push_back(option_value(argv, argc, &i, inline_value));
    } else if (is("--separator")) {
      set.separator = option_value(argv, argc, &i, inline_value);
      if (!good_separator(set.separator)) usage_error("invalid separator", set.separator);
    } else if (is("--format")) {
      set.format = option_value(argv, argc, &i, inline_value);
      if (!set_real_format(set.format)) usage_error("invalid format", set.format);
    } else if (std::strcmp(arg, "--plus") == 0) {
      set.plus = true;
    } else if (std::strcmp(arg, "--decimal-comma") == 0) {
      set.decimal_comma = true;
    } else if (std::strcmp(arg, "--lf") == 0) {
      set.lf = true;
    } else {
      usage_error("unknown option", arg);
    }
  }
  if (!items.empty() && !files.empty())
    usage_error("items as arguments and --file cannot be combined");

  apply(set);
  return !items.empty() ? run_arguments(argv, items) : run_inputs(std::move(files));
}
