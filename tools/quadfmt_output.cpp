// quadfmt's output statements.
#include "tools/quadfmt_output.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/quadfmt_messages.h"

namespace quadfmt {

namespace {

// Write-behind buffer of the output when it gathers records: records go
// out in writes of at least half of it (1 MiB), few enough that the
// system calls cost little next to the editing.
constexpr size_t gather_size = 2 * 1024 * 1024;

// The capacity quadfmt gives a pipe on its standard output: one write-out.
// A pipe of the usual 64 KiB takes a 1 MiB write in sixteen pieces, each a
// wait for the reader to drain it and a wake-up on both sides, and the
// records stop being made meanwhile; a pipe that holds the whole write-out
// takes it at once while the reader drains the one before.
constexpr int pipe_capacity = 1024 * 1024;

// The longest text of 1 under --format's conversion.
constexpr int max_format_width = 1 << 20;

// --format's "shortest" (real_format, declared in the header, holds the
// conversion as given).
bool real_shortest = false;

// The text of a real under --format: its length, -1 if it does not fit.
int format_real(int kind, const unsigned char *value, char *buf, size_t size) {
  if (!real_shortest) return quadlist_format_conversion(buf, size, real_format, value, kind);
  quadlist_to_chars_result r = quadlist_to_chars(buf, buf + size, value, kind, QUADLIST_CHARS_SHORTEST, -1);
  return r.ec == 0 ? int(r.ptr - buf) : -1;
}

}  // namespace

const char *real_format = nullptr;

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

statement::statement(const char *source, long line) : dt_(own_) {
  // A statement of a line that is not one bit pattern, or of the arguments:
  // the block's 192-byte working area is left to st_write, which clears it
  // anyway, and the rest is cleared in 32-byte
  // pieces, a few vector stores where one memset of the whole would become a
  // string instruction that is slow to start.
  // (On 32-bit targets the head is not a whole number of pieces: the rest
  // is one short clear of its own.)
  constexpr size_t cleared = offsetof(st_parameter_dt, u);
  constexpr size_t whole = cleared / 32 * 32;
  auto *block = reinterpret_cast<unsigned char *>(&dt_);
#pragma GCC unroll 8
  for (size_t k = 0; k < whole; k += 32) std::memset(block + k, 0, 32);
  if constexpr (whole < cleared) std::memset(block + whole, 0, cleared - whole);
  start(source, line);
}

statement::statement(st_parameter_dt *block, const char *source, long line) : dt_(*block) {
  dt_.common = st_parameter_common{};  // the previous statement's outcome and settings
  start(source, line);
}

void statement::start(const char *source, long line) {
  dt_.common.flags = LIST_FORMAT;
  dt_.common.unit = output_unit;
  dt_.common.filename = source;
  dt_.common.line = static_cast<int32_t>(line);
  status_.attach(&dt_.common);
  st_write(&dt_);
}

statement::~statement() {
  st_write_done(&dt_);
  if (!abandoned_) {
    status_.check(dt_.common);
    return;
  }
  // A record that grew past the early write-out size may have gone out in
  // part already: an empty record ends that line, so that the next record
  // does not join it.
  if (given_ >= QUADLIST_LONG_RECORD) statement end(dt_.common.filename, dt_.common.line);
}

// An upper bound of what an item adds to the record: the separator and the
// item, no wider than a complex binary128 field.
size_t statement::bound(size_t len) {
  return quadlist_list_separator_length() + (len > 100 ? len : 100);
}

void statement::characters(const char *p, size_t len) {
  given_ += bound(len);
  transfer_character_write(&dt_, p, len);
  status_.check(dt_.common);
}

void statement::item(const item_t &it) {
  switch (it.type) {
    case ITEM_CHARACTER: characters(it.text, it.len); return;
    case ITEM_REAL: real(it.kind, it.value); return;
    case ITEM_COMPLEX:
      given_ += bound(0);
      if (it.kind == 16)
        transfer_complex128_write(&dt_, it.value, it.kind);
      else
        transfer_complex_write(&dt_, it.value, it.kind);
      status_.check(dt_.common);
      return;
  }
}

void statement::real(int kind, const unsigned char *value) {
  if (real_format != nullptr) {
    // The text goes out as a character item that is separated from the
    // items around it as a number is.
    char buf[512];
    int n = format_real(kind, value, buf, sizeof buf);
    if (n < 0) {
      abandon(EOVERFLOW);
      return;
    }
    if (n >= int(sizeof buf)) {
      std::vector<char> big(size_t(n) + 1);
      n = format_real(kind, value, big.data(), big.size());
      real_text(big.data(), size_t(n));
    } else {
      real_text(buf, size_t(n));
    }
    return;
  }
  given_ += bound(0);
  if (kind == 16)
    transfer_real128_write(&dt_, value, kind);
  else
    transfer_real_write(&dt_, value, kind);
  status_.check(dt_.common);
}

void statement::real_text(const char *p, size_t len) {
  given_ += bound(len);
  quadlist_transfer_text_write(&dt_, p, len);
  status_.check(dt_.common);
}

bool set_real_format(const char *spec) {
  if (std::strcmp(spec, "shortest") == 0) {
    real_format = spec;
    real_shortest = true;
    return true;
  }
  char buf[8];
  double probe = 1;
  // A width or precision that would make every item megabytes long is
  // refused with the rest.
  const int n = quadlist_format_conversion(buf, sizeof buf, spec, &probe, 8);
  if (n < 0 || n > max_format_width) return false;
  real_format = spec;
  return true;
}

void statement::abandon(int error) {
  abandoned_ = true;
  quadlist_fail_statement(&dt_, error);
}

void flush_output() {
  st_parameter_common cmp{};
  cmp.unit = output_unit;
  status st;
  st.attach(&cmp);
  quadlist_flush(&cmp);
  st.check(cmp);
}

// A pipe on standard output is enlarged to pipe_capacity where the system
// allows it (Linux's F_SETPIPE_SZ); a refusal (the user's pipe limit, an
// older kernel) leaves it as it is, as does a pipe that is larger already.
// The tool's own choice: the run-time never changes a descriptor it is given.
namespace {
void enlarge_output_pipe() {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
  struct stat st;
  if (::fstat(1, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int now = ::fcntl(1, F_GETPIPE_SZ);
  if (now >= 0 && now < pipe_capacity) (void)::fcntl(1, F_SETPIPE_SZ, pipe_capacity);
#endif
}
}  // namespace

void gather_output() {
  if (::isatty(1)) return;
  enlarge_output_pipe();
  quadlist_gather_unit_output(output_unit, gather_size);
}

}  // namespace quadfmt
