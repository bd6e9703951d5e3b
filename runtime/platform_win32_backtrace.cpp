// Stack walking on Windows, behind libbacktrace's calls.
//
// The addresses come from the system's own stack capture, which follows the
// chain of frame pointers (the Windows build keeps them).  No symbolic
// information is read: the full walk reports it as unavailable with a
// negative error number, which makes the caller fall back to the simple walk,
// so a report lists numbered addresses.  Nothing here allocates or takes a
// lock, so the simple walk is safe inside a signal handler.
#include <backtrace.h>

#include <windows.h>

// Nothing to keep between walks: one shared, empty state serves every thread.
struct backtrace_state {};

namespace {
backtrace_state the_state;

// Frames are captured in pieces of this size, so the walk needs only a small
// stack buffer whatever the depth.
constexpr DWORD capture_piece = 48;
}  // namespace

backtrace_state *backtrace_create_state(const char *, int, backtrace_error_callback, void *) {
  return &the_state;
}

int backtrace_full(backtrace_state *, int, backtrace_full_callback, backtrace_error_callback
                   error_callback, void *data) {
  error_callback(data, "no symbolic information on this platform", -1);
  return 0;
}

// No symbol table is read either.
int backtrace_syminfo(backtrace_state *, uintptr_t, backtrace_syminfo_callback,
                      backtrace_error_callback error_callback, void *data) {
  error_callback(data, "no symbol table on this platform", -1);
  return 0;
}

// Reports each frame's return address less one, an address inside the call
// instruction, innermost first, from the caller of this function on (skip 0),
// down to the frame whose return address is 0.
//
// Implementations of the capture differ in whether the first address is the
// one inside this function (Windows) or the one inside its caller (Wine), so
// the walk starts at this function's own return address wherever it comes.
__attribute__((noinline)) int backtrace_simple(backtrace_state *, int skip,
                                               backtrace_simple_callback callback,
                                               backtrace_error_callback, void *data) {
  const void *own_return = __builtin_return_address(0);
  int to_skip = skip > 0 ? skip : 0;
  void *pcs[capture_piece];
  DWORD next = 0;
  WORD got = RtlCaptureStackBackTrace(next, capture_piece, pcs, nullptr);
  WORD first = 0;
  for (WORD i = 0; i < got && i < 3; ++i) {
    if (pcs[i] == own_return) {
      first = i;
      break;
    }
  }
  for (;;) {
    for (WORD i = first; i < got; ++i) {
      if (pcs[i] == nullptr) return 0;
      if (to_skip > 0) {
        --to_skip;
        continue;
      }
      int r = callback(data, reinterpret_cast<uintptr_t>(pcs[i]) - 1);
      if (r != 0) return r;
    }
    if (got < capture_piece) return 0;
    next += got;
    first = 0;
    got = RtlCaptureStackBackTrace(next, capture_piece, pcs, nullptr);
  }
}
