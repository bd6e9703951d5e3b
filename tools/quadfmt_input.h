// quadfmt's input: lines read in place from a descriptor, each written as
// one record (tools/quadfmt_input.cpp).
#pragma once

#include <cstddef>

namespace quadfmt {

// One input being read.  The reader's buffer is shared: one input at a time.
struct source {
  int fd;
  const char *file;   // for messages: null for standard input
  const char *locus;  // for the statements
  // The buffer's state: [start, end) is not consumed yet, and holds no
  // newline before `scanned`.  After the end of input, or a failed read,
  // nothing more is read.
  size_t start = 0, end = 0, scanned = 0;
  bool ended = false;
  int error = 0;  // the error number of a failed read, else 0
};

// Writes the records of the input's lines; false when a line was bad or the
// input could not be read to its end (reported).
bool run_source(source &src);

}  // namespace quadfmt
