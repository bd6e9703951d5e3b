// quadfmt's input.
//
// Input is read in blocks straight into one fixed buffer, each read taking
// whatever has arrived; lines and tokens are found in place (memchr for line
// ends, a word at a time for blanks) and never copied.  A line that is one
// real bit pattern, the commonest, goes from the buffer straight into its
// statement.  Any other line that fits in the buffer is checked whole
// before its record begins.  A longer line is written as it is read: a long
// character token goes out as several character items, which touch just
// like one item would, and a value token longer than the buffer is reduced
// as it arrives (quadfmt_long_token.h), so neither line nor token is ever
// held whole.  A token the end of a read cuts is read on until it ends
// (or fills the buffer), wherever the cut falls.  Such a line is still
// checked as far as the buffer reaches before its record
// begins; a bad token beyond that point is reported and left out of the
// record that is already under way.
#include "tools/quadfmt_input.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <unistd.h>
#if !defined(_WIN32)
#include <poll.h>
#endif

#include "tools/quadfmt_long_token.h"
#include "tools/quadfmt_messages.h"
#include "tools/quadfmt_output.h"
#include "tools/quadfmt_parse.h"

namespace quadfmt {

namespace {

// Lines up to this length are checked whole before their record begins.
constexpr size_t input_size = 256 * 1024;
char input[input_size + 8];  // the 8 for find_blank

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
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);  // the first byte in the low lane
#endif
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

// Whether a token that begins with s[0, n) has no known type prefix.
bool unknown_type(const char *s, size_t n) {
  item_t item;
  return parse_item(s, n < 8 ? n : 8, &item) == PARSE_UNKNOWN_TYPE;
}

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
  bool emit_long(statement *s, const origin &at);

  source &src_;
  // A value token longer than the buffer, reduced as it arrives.
  long_token long_;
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

bool line_writer::emit_long(statement *s, const origin &at) {
  const char *tok;
  size_t len;
  long_.finish(&tok, &len);
  item_t item;
  const parse_status st = parse_item(tok, len, &item);
  if (st != PARSE_OK) {
    report(at, long_.head(), long_.head_len(), st, item);
    return false;
  }
  if (s != nullptr) s->item(item);
  return true;
}

// line[0, n) is a complete line.
bool line_writer::whole_line(long number, const char *line, size_t n) {
  const origin at{src_.file, false, number};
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
  const origin at{src_.file, false, number};
  const char *buf = input;

  // Check the tokens that lie wholly in the buffer before the record begins.
  // A token that fills the whole buffer is checked as it goes on, except
  // for its type.
  bool good = true;
  item_t item;
  for (size_t pos = 0, begin = 0; next_token(buf, src_.end, &pos, &begin);) {
    if (pos < src_.end)
      good &= parse_item(buf + begin, pos - begin, &item) == PARSE_OK;
    else if (begin == 0)
      good &= is_character_token(buf, src_.end) || !unknown_type(buf, src_.end);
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
  // character token that is being passed on in pieces, the rest of a value
  // token being reduced, or the rest of a token of no known type that is
  // being skipped.
  enum { TOKENS, CHARACTERS, VALUE, SKIPPING } state = TOKENS;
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
      if (state == VALUE) long_.add(buf + i, stop - i);
      i = stop;
      if (stop < limit || line_ends) {
        if (state == VALUE) good &= emit_long(s, at);
        state = TOKENS;
      }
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
      } else if (i == 0 && src_.end < input_size) {
        // The token's rest has not come yet, but there is room for it: it
        // is read on, as the start of any later token is.
      } else if (i == 0 && !unknown_type(buf, limit)) {
        // A value token as long as the buffer: reduced as it arrives.
        long_.start(buf, limit);
        state = VALUE;
        i = limit;
      } else if (i == 0) {
        // A token of no known type: reported, the rest of it skipped.
        parse_item(buf, limit, &item);
        report(at, buf, limit, PARSE_UNKNOWN_TYPE, item);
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

// The length of the line at s[0, left) when it is one real as its bit
// pattern, the commonest line, with its line end; 0 for any other line, and
// for one that may go on beyond the buffer.  Such a line is known by its
// first bytes and taken whole when the line ends right behind its token: no
// newline lies inside (the token's bytes are its prefix and hex digits), so
// its end is not searched for, and it needs neither a token scan nor an item.
inline __attribute__((always_inline)) size_t bit_pattern_line(const char *s, size_t left,
                                                              real_bits *bits) {
  const size_t len = parse_real_bits(s, left, bits);
  if (len == 0 || len >= left) return 0;
  const char *after = s + len;
  const size_t line_end =
      after[0] == '\n' ? 1 : after[0] == '\r' && len + 1 < left && after[1] == '\n' ? 2 : 0;
  return line_end == 0 ? 0 : len + line_end;
}

// The lines from src.start on that are each one real as its bit pattern, as
// far as they go on in the buffer; returns the number of the line after
// them.  Their records are the records of one statement, which ends where
// they do: no input is read while it runs, so no reader waits for them
// meanwhile, and each record still goes to the output whole as it ends.
// The statements of such runs use one block, cleared once here, as the
// program starts.
st_parameter_dt bit_pattern_block;

long bit_pattern_lines(source &src, long number) {
  const size_t end = src.end;
  size_t start = src.start;
  real_bits bits;
  size_t step = bit_pattern_line(input + start, end - start, &bits);
  if (step == 0) return number;
  {
    statement s(&bit_pattern_block, src.locus, number++);
    for (;;) {
      s.only_real(bits.kind, bits.value);
      start += step;
      step = bit_pattern_line(input + start, end - start, &bits);
      if (step == 0) break;
      s.next_record(number++);
    }
  }
  src.start = src.scanned = start;
  return number;
}

}  // namespace

bool run_source(source &src) {
  line_writer lines(src);
  bool good = true;
  for (long number = 1;;) {
    number = bit_pattern_lines(src, number);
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

}  // namespace quadfmt
