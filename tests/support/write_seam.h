// The write seam of the test programs (write_seam.cpp): linked into a program
// with the linker option --wrap=write, it sits between the run-time's
// platform layer and the operating system, so everything above it (retries,
// waits, the failure policy) runs as it does in a real program.
//
//   QL_SEAM_PLAN  comma-separated "WHICH:ACTION" for the watched writes,
//                 counted from 1 in the order they are made; WHICH is N,
//                 N-M (from N to M) or * (every one).  ACTION is an error
//                 name (EINTR, EAGAIN, EPIPE, ENOSPC, EIO, EBADF, EFBIG):
//                 nothing is written and the call fails with that error; or
//                 short=K: at most K bytes are written.  The first item that
//                 matches a write applies.
//   QL_SEAM_LOG   file that receives one line per watched write,
//                 "write FD REQUESTED RESULT ERRNO HEX-OF-THE-REQUESTED-BYTES"
//                 (ERRNO 0 when the write succeeded), and the lines of
//                 seam_mark.
//
// Watched are the writes to every descriptor but 2: standard error carries
// the reports, which the tests read from it directly.  Without the two
// variables the seam only passes the writes on.
#pragma once

// Writes "mark WHAT" into the seam's log, between the lines of the writes.
void seam_mark(const char *what);
