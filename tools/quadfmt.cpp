// quadfmt: writes list-formatted records of character, real and complex
// items given as tokens (quadfmt_parse.h) through the run-time's output
// statements on unit 6: one record of the arguments, or one record per line
// of standard input or of the files named with -f.  A bad token is reported
// with its line or argument number, its line gives no record and the exit
// status becomes 1.  The first failed statement ends the program ("write
// error", status 1); behind a closed pipe SIGPIPE ends it, silently.
//
// The program's parts: this file (options, arguments, files),
// quadfmt_input (lines into records), quadfmt_long_token (value tokens
// longer than the input buffer), quadfmt_parse (tokens into items),
// quadfmt_output (statements), quadfmt_messages (standard error).  It uses
// the run-time's public API alone (<quadlist/runtime.h>).  On a pipe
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
    "Usage: quadfmt [OPTION]... ITEM...\n"
    "  or:  quadfmt [OPTION]... [-f FILE]...\n"
    "Write list-formatted records of characters, reals and complex values: one\n"
    "record whose items are the arguments, or one record per line of standard\n"
    "input (or of each FILE), whose items are the line's blank-separated tokens.\n"
    "\n"
    "Items:\n"
    "  a:TEXT                          characters (TEXT may be empty)\n"
    "  r4:V r8:V r10:V r16:V           a real of kind 4, 8, 10 or 16\n"
    "  c4:V,V c8:V,V c10:V,V c16:V,V   a complex of that kind, real part first\n"
    "V is 0x and the bit pattern in 8, 16, 20 or 32 hex digits, or a decimal\n"
    "number of any length such as 0.1, -2.5e-3, inf or nan, rounded to nearest\n"
    "in the kind.\n"
    "\n"
    "Options (a long option may be abbreviated while it stays unambiguous):\n"
    "  -f, --file=FILE        read lines from FILE (- for standard input); repeatable\n"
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
    "\n"
    "Exit status: 0 when all went well; 1 when a token was bad (its line gives no\n"
    "record), an input could not be read or a write failed; 2 for a usage error.\n";

const char version[] =
    "quadfmt (quadlist) " QUADLIST_VERSION_STRING "\n"
    "Copyright (c) 2026 The quadlist authors\n"
    "License: MIT <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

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
      report(origin{nullptr, true, n}, argv[n], std::strlen(argv[n]), st, item);
      good = false;
    }
  }
  if (!good) return 1;
  {
    statement s("(arguments)", 1);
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
    src.locus = is_stdin ? "-" : file;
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

// --help and --version: the text on standard output, status 1 with a
// message when it cannot be written.
int show(const char *text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  message().text("quadfmt: write error: ").text(std::strerror(error)).write();
  return 1;
}

// The long options.  Room is left for more (each with its own case below).
enum long_option { FILE_OPTION, PLUS, SEPARATOR, DECIMAL_COMMA, LF, FORMAT, HELP, VERSION };
struct long_option_spec {
  const char *name;
  long_option id;
  bool takes_value;
};
constexpr long_option_spec long_options[] = {
    {"file", FILE_OPTION, true},      {"plus", PLUS, false}, {"separator", SEPARATOR, true},
    {"decimal-comma", DECIMAL_COMMA, false}, {"lf", LF, false},   {"format", FORMAT, true},
    {"help", HELP, false},    {"version", VERSION, false},
};

// The option that name[0, len) names in full or as an unambiguous
// abbreviation; a usage error for none or several.
const long_option_spec &find_long_option(const char *arg, const char *name, size_t len) {
  const long_option_spec *found = nullptr;
  int matches = 0;
  for (const auto &o : long_options) {
    if (std::strncmp(o.name, name, len) != 0) continue;
    if (std::strlen(o.name) == len) return o;  // an exact name wins
    found = &o;
    ++matches;
  }
  if (matches == 1) return *found;
  if (matches == 0) usage_error("unknown option", arg);
  message m;
  m.text("quadfmt: option '").shown(arg, std::strlen(arg)).text("' is ambiguous; possibilities:");
  for (const auto &o : long_options)
    if (std::strncmp(o.name, name, len) == 0) m.text(" '--").text(o.name).text("'");
  m.write();
  std::fputs("Try 'quadfmt --help' for more information.\n", stderr);
  std::exit(2);
}

void apply(const settings &set) {
  if (set.separator != nullptr) quadlist_set_list_separator(set.separator, std::strlen(set.separator));
  if (set.plus) quadlist_set_optional_plus(1);
  if (set.decimal_comma) quadlist_set_unit_decimal_comma(output_unit, 1);
  if (set.lf) quadlist_set_unit_record_end(output_unit, QUADLIST_RECORD_END_LF);
  gather_output();
}

// One option at argv[*i] (more than "-"): applied to `set` and `files`, or
// the status to end with at once (help, version), or -1 to go on.
int take_option(char **argv, int argc, int *i, settings &set, std::vector<const char *> &files) {
  const char *arg = argv[*i];
  if (arg[1] != '-') {  // short options
    if (arg[1] == 'h' && arg[2] == '\0') return show(usage);
    if (arg[1] == 'f') {
      files.push_back(option_value(argv, argc, i, arg[2] != '\0' ? arg + 2 : nullptr));
      return -1;
    }
    usage_error("unknown option", arg);
  }
  // A long option may carry its value as "--name=VALUE".
  const char *name = arg + 2;
  const char *eq = std::strchr(name, '=');
  const size_t len = eq != nullptr ? static_cast<size_t>(eq - name) : std::strlen(name);
  const long_option_spec &o = find_long_option(arg, name, len);
  if (eq != nullptr && !o.takes_value) {
    message m;
    m.text("quadfmt: option '--").text(o.name).text("' doesn't allow an argument").write();
    std::fputs("Try 'quadfmt --help' for more information.\n", stderr);
    std::exit(2);
  }
  const char *value = o.takes_value ? option_value(argv, argc, i, eq != nullptr ? eq + 1 : nullptr)
                                    : nullptr;
  switch (o.id) {
    case FILE_OPTION: files.push_back(value); break;
    case PLUS: set.plus = true; break;
    case SEPARATOR:
      if (!good_separator(value)) usage_error("invalid separator", value);
      set.separator = value;
      break;
    case DECIMAL_COMMA: set.decimal_comma = true; break;
    case LF: set.lf = true; break;
    case FORMAT:
      if (!set_real_format(value)) usage_error("invalid format", value);
      set.format = value;
      break;
    case HELP: return show(usage);
    case VERSION: return show(version);
  }
  return -1;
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
    } else if (std::strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (const int status = take_option(argv, argc, &i, set, files); status >= 0) {
      return status;
    }
  }
  if (!items.empty() && !files.empty())
    usage_error("items as arguments and --file cannot be combined");
  // A decimal comma and a separator with a comma in it: the record could not
  // be told apart into its items.
  if (set.decimal_comma && set.separator != nullptr && std::strchr(set.separator, ',') != nullptr)
    usage_error("--decimal-comma cannot be combined with a separator that holds ','", set.separator);

  apply(set);
  return !items.empty() ? run_arguments(argv, items) : run_inputs(std::move(files));
}
