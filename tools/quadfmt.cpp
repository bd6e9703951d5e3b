// quadfmt: writes list-formatted records of character, real and complex
// items given as tokens (quadfmt_parse.h) through the run-time's output
// statements on unit 6: one record of the arguments, or one record per line
// of standard input or of the files named with -f.  A bad token is reported
// with its line or argument number, its line gives no record and the exit
// status becomes 1.  The first failed statement ends the program ("write
// error", status 1); behind a closed pipe SIGPIPE ends it, silently.
//
// Input is read straight into one fixed buffer and taken apart in place.  A
// line longer than the buffer is written as it is read, its long tokens as
// several touching character items.  On a pipe or a file the records are
// gathered into large writes, written out before every read that would wait
// and at the end, so a reader never waits for the record of a line already
// read.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <poll.h>
#endif

#include <quadlist/quadlist.h>

// The run-time's own settings hooks, the FLUSH statement and the error entry
// that lets a statement fail.
#include "io/flush.h"
#include "io/unit.h"
#include "runtime/error.h"
#include "runtime/options.h"

#include "tools/quadfmt_parse.h"

namespace {

// The same compiled-in run-time options as the demonstration: warn_std,
// allow_std, pedantic, backtrace, sign_zero, bounds_check, fpe_summary.
constexpr int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};

// Every statement goes to this unit, preconnected to standard output.
constexpr int output_unit = 6;

// Write-behind buffer of the output when it gathers records.
constexpr int64_t gather_size = 64 * 1024;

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
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "      --                 end of options: every later argument is an item\n"
    "Exit status: 0 when all went well; 1 when a token was bad (its line gives no\n"
    "record), an input could not be read or a write failed; 2 for a usage error.\n";

// ---- messages ---------------------------------------------------------------

// How much of a bad token a message shows.
constexpr size_t shown_token = 80;

// A message line assembled in place and written with one call, so that the
// lines of separate reports never mix.
class message {
 public:
  message &text(const char *s) { return bytes(s, std::strlen(s)); }
  message &bytes(const char *s, size_t n) {
    n = std::min(n, sizeof buf_ - 1 - len_);
    std::memcpy(buf_ + len_, s, n);
    len_ += n;
    return *this;
  }
  message &number(long v) {
    char digits[24];
    return bytes(digits, static_cast<size_t>(std::snprintf(digits, sizeof digits, "%ld", v)));
  }
  // Bytes from outside: printable ASCII as it is, anything else as \xNN, so
  // that no input can reach the terminal as a control sequence.
  message &shown(const char *s, size_t n) {
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c < 0x7F) {
        bytes(s + i, 1);
      } else {
        const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
        bytes(esc, 4);
      }
    }
    return *this;
  }
  void write() {
    buf_[len_] = '\n';  // bytes() leaves room for it
    std::fwrite(buf_, 1, len_ + 1, stderr);
  }

 private:
  char buf_[1024];
  size_t len_ = 0;
};

// Where a token came from, for messages and for the statement's locus.
struct origin {
  const char *file;  // a named input file, or null
  const char *what;  // "line" or "argument"
  long number;
};

void report(const origin &at, const char *tok, size_t len, parse_status status,
            const item_t &item) {
  message m;
  m.text("quadfmt: ");
  if (at.file != nullptr) m.shown(at.file, std::strlen(at.file)).text(": ");
  m.text(at.what).text(" ").number(at.number).text(": '");
  m.shown(tok, std::min(len, shown_token)).text(len > shown_token ? "...': " : "': ");
  if (status == PARSE_BAD_HEX)
    m.text("a bit pattern of kind ").number(item.kind).text(" needs 0x and exactly ")
        .number(hex_digits(item.kind)).text(" hex digits");
  else
    m.text(parse_status_text(status));
  m.write();
}

void report_input_error(const char *file, int error) {
  message m;
  m.text("quadfmt: ");
  if (file != nullptr)
    m.shown(file, std::strlen(file));
  else
    m.text("standard input");
  m.text(": ").text(std::strerror(error)).write();
}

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

// ---- output statements ------------------------------------------------------

// The end of the program after a failed statement.  Nothing more goes out:
// the records still held for the output are dropped with the process
// (_exit), rather than tried once more at exit and the failure reported a
// second time, in the run-time's words.  A pipe whose reader has gone ends
// the program silently, also when SIGPIPE is ignored and the write fails with
// EPIPE instead.
[[noreturn]] void write_failed(int iostat, const char *iomsg, size_t len) {
  while (len > 0 && iomsg[len - 1] == ' ') --len;  // the text comes blank-padded
  if (iostat != EPIPE) message().text("quadfmt: write error: ").shown(iomsg, len).write();
  _exit(1);
}

// The status variable and message of one statement.
struct status {
  int32_t iostat = 0;
  char iomsg[256];

  void attach(st_parameter_common *cmp) {
    cmp->flags |= HAS_IOSTAT | HAS_IOMSG;
    cmp->iostat = &iostat;
    cmp->iomsg = iomsg;
    cmp->iomsg_len = sizeof iomsg;
  }
  void check(const st_parameter_common &cmp) const {
    if ((cmp.flags & RETURN_MASK) != RETURN_OK) write_failed(iostat, iomsg, sizeof iomsg);
  }
};

// One output statement on unit 6.  Its locus is the input line (or the
// command line) it comes from.  A failed statement ends the program when it
// ends (or, for a long line, at the item after the failure).
class statement {
 public:
  statement(const char *source, long line) {
    dt_.common.flags = LIST_FORMAT;
    dt_.common.unit = output_unit;
    dt_.common.filename = source;
    dt_.common.line = static_cast<int32_t>(line);
    status_.attach(&dt_.common);
    st_write(&dt_);
  }
  ~statement() {
    st_write_done(&dt_);
    if (!abandoned_) status_.check(dt_.common);
  }
  statement(const statement &) = delete;
  statement &operator=(const statement &) = delete;

  void characters(const char *p, size_t len) {
    transfer_character_write(&dt_, p, len);
    status_.check(dt_.common);
  }

  void item(const item_t &it) {
    switch (it.type) {
      case ITEM_CHARACTER: transfer_character_write(&dt_, it.text, it.len); break;
      case ITEM_REAL:
        if (it.kind == 16)
          transfer_real128_write(&dt_, it.value, it.kind);
        else
          transfer_real_write(&dt_, it.value, it.kind);
        break;
      case ITEM_COMPLEX:
        if (it.kind == 16)
          transfer_complex128_write(&dt_, it.value, it.kind);
        else
          transfer_complex_write(&dt_, it.value, it.kind);
        break;
    }
    status_.check(dt_.common);
  }

  // The statement's items can no longer be had (its input failed): it
  // fails, so that its record is dropped, and the program goes on.
  void abandon(int error) {
    abandoned_ = true;
    errno = error;
    generate_error(&dt_.common, LIBERROR_OS, nullptr);
  }

 private:
  st_parameter_dt dt_{};
  status status_;
  bool abandoned_ = false;
};

// Writes out the records the output still holds.
void flush_output() {
  st_parameter_common cmp{};
  cmp.unit = output_unit;
  status st;
  st.attach(&cmp);
  st_flush(&cmp);
  st.check(cmp);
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

// ---- input ------------------------------------------------------------------

// Lines up to this length are checked whole before their record begins.
constexpr size_t input_size = 256 * 1024;
char input[input_size + 8];  // the 8 for find_blank

// One input being read: input[start, end) is not consumed yet, and holds no
// newline before `scanned`.  After the end of input, or a failed read,
// nothing more is read.
struct source {
  int fd;
  const char *file;   // for messages: null for standard input
  const char *locus;  // for the statements
  size_t start = 0, end = 0, scanned = 0;
  bool ended = false;
  int error = 0;  // the error number of a failed read, else 0
};

// Most characters are above ' ', which settles them with one comparison.
bool is_blank(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\r');
}

// The first blank of s[i, n), or n.  Eight bytes at a time: the lowest byte
// below 0x21 of a word is found exactly (borrows only reach the bytes above
// it), and only such a byte can be a blank.  The words may reach up to 7
// bytes beyond n, which the input buffer has room for.
size_t find_blank(const char *s, size_t i, size_t n) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  while (i < n) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    const uint64_t low = (w - 0x21 * ones) & ~w & highs;
    if (low == 0) {
      i += 8;
      continue;
    }
    const size_t j = i + static_cast<size_t>(__builtin_ctzll(low)) / 8;
    if (j >= n) return n;
    if (is_blank(s[j])) return j;
    i = j + 1;  // a control character inside a token
  }
  return n;
}

// The next token of s[*pos, n): sets *begin and *pos to its bounds, or
// returns false when only blanks are left.
bool next_token(const char *s, size_t n, size_t *pos, size_t *begin) {
  size_t i = *pos;
  while (i < n && is_blank(s[i])) ++i;
  if (i == n) {
    *pos = n;
    return false;
  }
  *begin = i;
  *pos = find_blank(s, i, n);
  return true;
}

bool is_character_token(const char *s, size_t n) { return n >= 2 && s[0] == 'a' && s[1] == ':'; }

#if defined(_WIN32)
// Pipes and consoles cannot be asked whether a read would wait: the records
// go out before every read.  Descriptors are never non-blocking there.
bool readable_now(int) { return false; }
void wait_readable(int) {}
#else
bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;  // an error too: the read will tell
}

void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}
#endif

// Input files are read as they are, never translated.
#if !defined(O_BINARY)
#define O_BINARY 0
#endif
#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif

// Moves the unconsumed bytes to the front of the buffer and reads what the
// input has behind them.  Before a read that would wait, the records made so
// far go out, unless a record is under way (`in_record`): its statement holds
// the output, and what came before it went out when it began.  A
// non-blocking input is waited for, not taken for ended.
void read_more(source &src, bool in_record) {
  if (src.start > 0) {
    std::memmove(input, input + src.start, src.end - src.start);
    src.end -= src.start;
    src.scanned -= src.start;
    src.start = 0;
  }
  if (!in_record && !readable_now(src.fd)) flush_output();
  for (;;) {
    const auto got = ::read(src.fd, input + src.end, input_size - src.end);
    if (got > 0) {
      src.end += static_cast<size_t>(got);
      return;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!in_record) flush_output();
      wait_readable(src.fd);
      continue;
    }
    if (got < 0) src.error = errno;
    src.ended = true;
    return;
  }
}

class line_writer {
 public:
  explicit line_writer(source &src) : src_(src) {}
  // Each returns false when a token of the line was bad.
  bool whole_line(long number, const char *line, size_t n);
  bool long_line(long number);

 private:
  bool emit(statement *s, const origin &at, const char *tok, size_t len);

  source &src_;
  // Items parsed while the line is checked, reused when it is written.
  static constexpr size_t cached = 16;
  item_t items_[cached];
};

bool line_writer::emit(statement *s, const origin &at, const char *tok, size_t len) {
  item_t item;
  const parse_status st = parse_item(tok, len, &item);
  if (st != PARSE_OK) {
    report(at, tok, len, st, item);
    return false;
  }
  if (s != nullptr) s->item(item);
  return true;
}

// line[0, n) is a complete line.
bool line_writer::whole_line(long number, const char *line, size_t n) {
  const origin at{src_.file, "line", number};
  bool good = true;
  size_t pos = 0, begin = 0, count = 0, after_cached = 0;
  while (next_token(line, n, &pos, &begin)) {
    item_t scratch;
    item_t &item = count < cached ? items_[count] : scratch;
    const parse_status st = parse_item(line + begin, pos - begin, &item);
    if (st != PARSE_OK) {
      report(at, line + begin, pos - begin, st, item);
      good = false;
    }
    if (++count == cached) after_cached = pos;
  }
  if (!good) return false;
  statement s(src_.locus, number);
  for (size_t i = 0; i < count && i < cached; ++i) s.item(items_[i]);
  // Tokens beyond the cache are parsed again.
  for (pos = after_cached; count > cached && next_token(line, n, &pos, &begin);)
    emit(&s, at, line + begin, pos - begin);
  return true;
}

// The buffer is full with the start of a line that goes on in the input.
bool line_writer::long_line(long number) {
  const origin at{src_.file, "line", number};
  const char *buf = input;

  // Check the tokens that lie wholly in the buffer before the record begins.
  // A token other than characters that fills the whole buffer is too long.
  bool good = true;
  item_t item;
  for (size_t pos = 0, begin = 0; next_token(buf, src_.end, &pos, &begin);) {
    if (pos < src_.end)
      good &= parse_item(buf + begin, pos - begin, &item) == PARSE_OK;
    else if (begin == 0)
      good &= is_character_token(buf, src_.end);
  }

  // A bad line is still read to its end, so that all its bad tokens are
  // reported, but it gets no statement.
  // The records before it go out first: the rest of the line may be long
  // in coming, and the output is held until its record ends.
  flush_output();
  std::optional<statement> record;
  if (good) record.emplace(src_.locus, number);
  statement *s = good ? &*record : nullptr;

  // What the bytes at the start of the buffer are: tokens, the rest of a
  // character token that is being passed on in pieces, or the rest of an
  // over-long token that is being skipped.
  enum { TOKENS, CHARACTERS, SKIPPING } state = TOKENS;
  for (;;) {
    const char *nl = static_cast<const char *>(
        std::memchr(buf + src_.scanned, '\n', src_.end - src_.scanned));
    const size_t limit = nl != nullptr ? static_cast<size_t>(nl - buf) : src_.end;
    // Every token followed by a blank in the buffer is whole; so is the last
    // one once the line has ended.
    const bool line_ends = nl != nullptr || src_.ended;
    size_t i = src_.start;
    if (state != TOKENS) {
      const size_t stop = find_blank(buf, i, limit);
      if (state == CHARACTERS && s != nullptr) s->characters(buf + i, stop - i);
      i = stop;
      if (stop < limit || line_ends) state = TOKENS;
    }
    if (state == TOKENS) {
      size_t pos = i, begin = 0;
      i = limit;
      while (next_token(buf, limit, &pos, &begin)) {
        if (pos == limit && !line_ends) {
          i = begin;  // unfinished
          break;
        }
        good &= emit(s, at, buf + begin, pos - begin);
      }
    }
    if (line_ends) {
      src_.start = src_.scanned = nl != nullptr ? limit + 1 : limit;
      break;
    }
    if (i < limit) {
      if (is_character_token(buf + i, limit - i)) {
        // Passed on in pieces as it arrives.
        if (s != nullptr) s->characters(buf + i + 2, limit - i - 2);
        state = CHARACTERS;
        i = limit;
      } else if (i == 0) {
        // Any other token must fit in the buffer; the rest of this one is
        // dropped.  Its prefix still tells an unknown item type.
        parse_status st = parse_item(buf, limit, &item);
        if (st == PARSE_OK) st = PARSE_TOO_LONG;
        report(at, buf, limit, st, item);
        good = false;
        state = SKIPPING;
        i = limit;
      }
    }
    src_.start = i;
    src_.scanned = limit;
    read_more(src_, s != nullptr);
  }
  // A failed read leaves the record unfinished: it is dropped.
  if (src_.error != 0 && s != nullptr) s->abandon(src_.error);
  return good;
}

// Writes the records of one input; false when a line was bad or the input
// could not be read to its end.
bool run_source(source &src) {
  line_writer lines(src);
  bool good = true;
  for (long number = 1;;) {
    const char *nl = static_cast<const char *>(
        std::memchr(input + src.scanned, '\n', src.end - src.scanned));
    if (nl != nullptr) {
      const size_t at = static_cast<size_t>(nl - input);
      good &= lines.whole_line(number++, input + src.start, at - src.start);
      src.start = src.scanned = at + 1;
      continue;
    }
    src.scanned = src.end;
    if (src.ended) {
      // The last line may lack its newline; a line cut short by a failed
      // read is dropped.
      if (src.error == 0 && src.start < src.end)
        good &= lines.whole_line(number, input + src.start, src.end - src.start);
      break;
    }
    if (src.end - src.start == input_size) {
      good &= lines.long_line(number++);
      continue;
    }
    read_more(src, false);
  }
  if (src.error != 0) {
    report_input_error(src.file, src.error);
    return false;
  }
  return good;
}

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
  // A terminal gets each record as it is made.
  if (!::isatty(1)) gather_unit_output(output_unit, gather_size);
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
