// quadfmt's output: its statements on unit 6, each with a status variable,
// and the FLUSH statement it issues before it waits (tools/quadfmt_output.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include <quadlist/runtime.h>

#include "tools/quadfmt_parse.h"

namespace quadfmt {

// Every statement goes to this unit, preconnected to standard output.
constexpr int output_unit = 6;

// --format's conversion for real items (set_real_format), null for list
// fields.
extern const char *real_format;

// The end of the program after a failed statement: "quadfmt: write error:
// TEXT" (nothing for a broken pipe), status 1.
[[noreturn]] void write_failed(int iostat, const char *iomsg, size_t len);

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
  // Ends the program if the statement failed.
  void check(const st_parameter_common &cmp) const {
    if ((cmp.flags & RETURN_MASK) != RETURN_OK) write_failed(iostat, iomsg, sizeof iomsg);
  }
};

// One output statement on unit 6.  Its locus is the input line (or the
// command line) it comes from.  A failed statement ends the program when it
// ends (or, for a long line, at the item after the failure).
class statement {
 public:
  statement(const char *source, long line);
  // The same in `block`, which its owner cleared once and keeps for one
  // statement after another: st_write clears the working area itself and
  // the run-time never writes the rest, so only the common part is set
  // here.  For the statements of a loop, which then clear nothing.
  statement(st_parameter_dt *block, const char *source, long line);
  ~statement();
  statement(const statement &) = delete;
  statement &operator=(const statement &) = delete;

  void characters(const char *p, size_t len);
  void item(const item_t &it);
  // A real of the kind (4, 8, 10 or 16) in item_t's layout.
  void real(int kind, const unsigned char *value);
  // The same as the one item of a line that is a bit pattern alone, the
  // commonest statement: such a record is never abandoned, so its length
  // is not counted.
  void only_real(int kind, const unsigned char *value);
  // Ends the record and begins the next one in this statement, whose locus
  // is then input line `line`: a run of such lines shares one statement.
  void next_record(long line);

  // The statement's items can no longer be had (its input failed): it
  // fails, so that its record is dropped, and the program goes on.  Of a
  // record so long that part of it may have gone out already, that part is
  // ended as a line of its own.
  void abandon(int error);

 private:
  static size_t bound(size_t len);
  // A real's --format text: a character item separated like a number.
  void real_text(const char *p, size_t len);

  void start(const char *source, long line);

  // The block of a statement made with a block of its own (cleared up to
  // its working area, which st_write clears itself); dt_ is the block in use.
  st_parameter_dt own_;
  st_parameter_dt &dt_;
  status status_;
  bool abandoned_ = false;
  size_t given_ = 0;  // at least the bytes of the record so far
};

// In line: one of each per line of a run of bit-pattern lines.
inline void statement::only_real(int kind, const unsigned char *value) {
  if (real_format != nullptr) return real(kind, value);
  if (kind == 16)
    transfer_real128_write(&dt_, value, kind);
  else
    transfer_real_write(&dt_, value, kind);
  status_.check(dt_.common);
}

inline void statement::next_record(long line) {
  quadlist_next_record(&dt_);
  status_.check(dt_.common);
  dt_.common.line = static_cast<int32_t>(line);
}

// Real items (not the parts of complex ones) in a printf conversion
// ("%.40e", "%a", ...) or, for "shortest", the shortest digits that read
// back, instead of their list fields; false for any other spec.
bool set_real_format(const char *spec);

// Writes out the records the output still holds.
void flush_output();

// Lets the output gather records into large writes (not on a terminal,
// which gets each record as it is made).
void gather_output();

}  // namespace quadfmt
