// quadfmt's messages on standard error: each line assembled in place and
// written with one call (tools/quadfmt_messages.cpp).
#pragma once

#include <cstddef>

#include "tools/quadfmt_parse.h"

namespace quadfmt {

// One message line.  Text from outside (tokens, file names) goes in through
// shown(), which writes printable ASCII as it is and every other byte as
// \xNN, so that no input reaches a terminal as a control sequence.
class message {
 public:
  message &text(const char *s);
  message &bytes(const char *s, size_t n);
  message &number(long v);
  message &shown(const char *s, size_t n);
  // Adds the line end and writes the line to standard error.
  void write();

 private:
  char buf_[1024];
  size_t len_ = 0;
};

// Where a token came from, for messages and for the statement's locus.
struct origin {
  const char *file;  // a named input file, or null
  bool arguments;    // the command line: `number` is the argument's
  long number;       // the line or argument number
};

// "quadfmt: FILE:N: 'TOKEN': TEXT" for a bad token (cut after 80 bytes),
// FILE "-" for standard input and "(arguments)" for the command line,
// `item` holding what the parser made of its prefix.
void report(const origin &at, const char *tok, size_t len, parse_status status, const item_t &item);
// "quadfmt: FILE: TEXT" ("-" for standard input) for an input that cannot
// be opened or read.
void report_input_error(const char *file, int error);

}  // namespace quadfmt
