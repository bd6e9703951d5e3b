// quadfmt: writes list-formatted records of character, real and complex
// items given as tokens (quadfmt_parse.h) through the run-time's output
// statements on unit 6: one record of the arguments, or without arguments
// one record per line of standard input.  A bad token is reported with its
// line or argument number, its line gives no record and the exit status
// becomes 1.  Input streams through a fixed buffer: a line longer than the
// buffer is written as it is read, its long tokens as several touching
// character items.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <quadlist/quadlist.h>

#include "tools/quadfmt_parse.h"

namespace {

// The same compiled-in run-time options as the demonstration: warn_std,
// allow_std, pedantic, backtrace, sign_zero, bounds_check, fpe_summary.
constexpr int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};

const char usage[] =
    "usage: quadfmt ITEM...   write one record whose items are the arguments\n"
    "       quadfmt           write one record per line of standard input, whose\n"
    "                         items are the line's blank-separated tokens\n"
    "items: a:TEXT                          characters (TEXT may be empty)\n"
    "       r4:V r8:V r10:V r16:V           a real of kind 4, 8, 10 or 16\n"
    "       c4:V,V c8:V,V c10:V,V c16:V,V   a complex of that kind, real part first\n"
    "V:     0x and the bit pattern in 8, 16, 20 or 32 hex digits, or a decimal\n"
    "       number such as 0.1, -2.5e-3, inf or nan, rounded to nearest in the kind\n"
    "Exit status 1 when a token was bad (its line gives no record), else 0.\n";

// Lines up to this length are checked whole before their record begins.
constexpr size_t hold_size = 256 * 1024;
char hold[hold_size];

// How much of a bad token a message shows.
constexpr size_t shown_token = 80;

// Most characters are above ' ', which settles them with one comparison.
bool is_blank(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\r');
}

// Where a token came from, for messages and for the statement's locus.
struct origin {
  const char *what;  // "line" or "argument"
  long number;
};

void report(const origin &at, const char *tok, size_t len, parse_status status,
            const item_t &item) {
  std::fprintf(stderr, "quadfmt: %s %ld: '", at.what, at.number);
  std::fwrite(tok, 1, len < shown_token ? len : shown_token, stderr);
  std::fputs(len > shown_token ? "...': " : "': ", stderr);
  if (status == PARSE_BAD_HEX)
    std::fprintf(stderr, "a bit pattern of kind %d needs 0x and exactly %d hex digits\n",
                 item.kind, hex_digits(item.kind));
  else
    std::fprintf(stderr, "%s\n", parse_status_text(status));
}

// One output statement on unit 6.  Its locus, should the run-time report an
// error in it, is the input line (or the command line) it comes from.
class statement {
 public:
  statement(const char *source, long line) {
    dt_.common.flags = LIST_FORMAT;
    dt_.common.unit = 6;
    dt_.common.filename = source;
    dt_.common.line = static_cast<int32_t>(line);
    st_write(&dt_);
  }
  ~statement() { st_write_done(&dt_); }
  statement(const statement &) = delete;
  statement &operator=(const statement &) = delete;

  void characters(const char *p, size_t len) { transfer_character_write(&dt_, p, len); }

  void item(const item_t &it) {
    switch (it.type) {
      case ITEM_CHARACTER: characters(it.text, it.len); break;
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
  }

 private:
  st_parameter_dt dt_{};
};

// ---- arguments ----------------------------------------------------------

int run_arguments(int argc, char **argv) {
  bool good = true;
  item_t item;
  for (int i = 1; i < argc; ++i) {
    const parse_status st = parse_item(argv[i], std::strlen(argv[i]), &item);
    if (st != PARSE_OK) {
      report(origin{"argument", i}, argv[i], std::strlen(argv[i]), st, item);
      good = false;
    }
  }
  if (!good) return 1;
  statement s("<command line>", 1);
  for (int i = 1; i < argc; ++i) {
    parse_item(argv[i], std::strlen(argv[i]), &item);
    s.item(item);
  }
  return 0;
}

// ---- standard input -----------------------------------------------------

// The block of standard input being taken apart: [block_pos, block_end) is
// not consumed yet.  After the end of input (or a failure) nothing more is
// read.
constexpr size_t block_size = 64 * 1024;
char block[block_size];
size_t block_pos, block_end;
bool input_ended;
int input_error;  // the error number of a failed read, else 0

// Reads what standard input has, up to a block: false at its end.
bool read_block() {
  while (!input_ended) {
    const auto got = ::read(0, block, block_size);
    if (got > 0) {
      block_pos = 0;
      block_end = static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) input_error = errno;
    input_ended = true;
  }
  return false;
}

// The first newline or blank of p[0, n), or null.
const char *find_blank_or_newline(const char *p, size_t n) {
  for (const char *end = p + n; p < end; ++p)
    if (*p == '\n' || is_blank(*p)) return p;
  return nullptr;
}

enum fill_result { FILL_FULL, FILL_BLANK, FILL_LINE_END, FILL_INPUT_END };

// Appends bytes of the current line to buf[*n, cap).  Stops when the buffer
// is full, after the line's newline (not stored), at the end of input, or,
// with `token_only`, after the first blank (not stored).
fill_result fill(char *buf, size_t *n, size_t cap, bool token_only) {
  size_t i = *n;
  fill_result r = FILL_FULL;
  while (i < cap) {
    if (block_pos == block_end && !read_block()) {
      r = FILL_INPUT_END;
      break;
    }
    const char *p = block + block_pos;
    const size_t avail = std::min(block_end - block_pos, cap - i);
    const char *stop = token_only ? find_blank_or_newline(p, avail)
                                  : static_cast<const char *>(std::memchr(p, '\n', avail));
    const size_t take = stop != nullptr ? static_cast<size_t>(stop - p) : avail;
    std::memcpy(buf + i, p, take);
    i += take;
    block_pos += take;
    if (stop != nullptr) {
      ++block_pos;  // the newline or blank is consumed, not stored
      r = *stop == '\n' ? FILL_LINE_END : FILL_BLANK;
      break;
    }
  }
  *n = i;
  return r;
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
  while (i < n && !is_blank(s[i])) ++i;
  *pos = i;
  return true;
}

class line_writer {
 public:
  // Returns false when a token of the line was bad.
  bool whole_line(long number, size_t n);
  bool long_line(long number, size_t n);

 private:
  bool emit(statement *s, const origin &at, const char *tok, size_t len);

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

// hold[0, n) is a complete line.
bool line_writer::whole_line(long number, size_t n) {
  const origin at{"line", number};
  bool good = true;
  size_t pos = 0, begin = 0, count = 0, after_cached = 0;
  while (next_token(hold, n, &pos, &begin)) {
    item_t scratch;
    item_t &item = count < cached ? items_[count] : scratch;
    const parse_status st = parse_item(hold + begin, pos - begin, &item);
    if (st != PARSE_OK) {
      report(at, hold + begin, pos - begin, st, item);
      good = false;
    }
    if (++count == cached) after_cached = pos;
  }
  if (!good) return false;
  statement s("<stdin>", number);
  for (size_t i = 0; i < count && i < cached; ++i) s.item(items_[i]);
  // Tokens beyond the cache are parsed again.
  for (pos = after_cached; count > cached && next_token(hold, n, &pos, &begin);)
    emit(&s, at, hold + begin, pos - begin);
  return true;
}

// hold[0, n) is the full buffer, the start of a line that goes on in the input.
bool line_writer::long_line(long number, size_t n) {
  const origin at{"line", number};

  // Check the tokens that lie wholly in the buffer before the record begins.
  // A token other than characters that fills the whole buffer is too long.
  bool good = true;
  item_t item;
  for (size_t pos = 0, begin = 0; next_token(hold, n, &pos, &begin);) {
    if (pos < n)
      good &= parse_item(hold + begin, pos - begin, &item) == PARSE_OK;
    else if (begin == 0)
      good &= n >= 2 && hold[0] == 'a' && hold[1] == ':';
  }

  // A bad line is still read to its end, so that all its bad tokens are
  // reported, but it gets no statement.
  std::optional<statement> record;
  if (good) record.emplace("<stdin>", number);
  statement *s = good ? &*record : nullptr;

  bool ended = false;
  for (;;) {
    // Every token followed by a blank in the buffer is whole; so is the last
    // one once the line has ended.
    size_t pos = 0, begin = 0, rest = 0;
    for (;;) {
      if (!next_token(hold, n, &pos, &begin)) {
        rest = n;
        break;
      }
      if (pos == n && !ended) {
        rest = begin;
        break;
      }
      good &= emit(s, at, hold + begin, pos - begin);
    }
    if (ended) break;

    // The unfinished token moves to the front of the buffer.
    n -= rest;
    std::memmove(hold, hold + rest, n);

    fill_result r;
    if (n >= 2 && hold[0] == 'a' && hold[1] == ':') {
      // A character token: pass it on in pieces as it arrives.
      size_t from = 2;
      do {
        r = fill(hold, &n, hold_size, true);
        if (s != nullptr) s->characters(hold + from, n - from);
        from = 0;
        n = 0;
      } while (r == FILL_FULL);
    } else if (n == hold_size) {
      // Any other token must fit in the buffer; drop the rest of this one.
      const item_t dummy{};
      report(at, hold, n, PARSE_TOO_LONG, dummy);
      good = false;
      do {
        n = 0;
        r = fill(hold, &n, hold_size, true);
      } while (r == FILL_FULL);
      n = 0;
    } else {
      r = fill(hold, &n, hold_size, false);
      ended = r != FILL_FULL;
      continue;
    }
    if (r == FILL_LINE_END || r == FILL_INPUT_END) break;
    r = fill(hold, &n, hold_size, false);
    ended = r != FILL_FULL;
  }
  return good;
}

int run_stdin() {
  line_writer lines;
  bool good = true;
  for (long number = 1;; ++number) {
    size_t n = 0;
    const fill_result r = fill(hold, &n, hold_size, false);
    if (r == FILL_INPUT_END && n == 0) break;
    if (r == FILL_FULL)
      good &= lines.long_line(number, n);
    else
      good &= lines.whole_line(number, n);
    if (r == FILL_INPUT_END) break;
  }
  if (input_error != 0) {
    errno = input_error;
    std::perror("quadfmt: standard input");
    return 1;
  }
  return good ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  set_args(argc, argv);
  set_options(7, compiled_options);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  return argc > 1 ? run_arguments(argc, argv) : run_stdin();
}
