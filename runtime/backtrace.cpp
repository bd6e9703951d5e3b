// Fatal-signal reports and backtraces.
//
// Two forms of backtrace, both through libbacktrace:
//  - the simple form lists every frame's address.  It reads no debug
//    information and formats nothing beyond st_printf's stack buffer, so it
//    is what the signal handler uses;
//  - the full form lists function names and source positions, leaves out the
//    run-time's own frames (recognised by their symbol prefix) and stops after
//    `main`.  When the program has no usable debug information it turns into
//    the simple form, numbering on from where it stopped.
//
// Everything goes straight to descriptor 2 through the writers of error.cpp.
#include "runtime/backtrace.h"

#include "runtime/error.h"
#include "runtime/platform.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

volatile sig_atomic_t fatal_error_in_progress = 0;

namespace {

// The walker's context: created by the first backtrace that needs one and
// kept for the rest of the run (libbacktrace cannot release it).  A lock-free
// atomic pointer, so the signal handler may read it; two threads creating it
// at once each use their own, and the one stored last stays.
std::atomic<backtrace_state *> lbstate_saved{nullptr};

struct signal_name {
  int plat_signals::*number;
  const char *name;
  const char *description;
};

const signal_name signal_names[] = {
    {&plat_signals::sigquit, "SIGQUIT", "Terminal quit signal"},
    {&plat_signals::sigill, "SIGILL", "Illegal instruction"},
    {&plat_signals::sigtrap, "SIGTRAP", "Trace/breakpoint trap"},
    {&plat_signals::sigfpe, "SIGFPE", "Floating-point exception - erroneous arithmetic operation"},
    {&plat_signals::sigbus, "SIGBUS", "Access to an undefined portion of a memory object"},
    {&plat_signals::sigsegv, "SIGSEGV", "Segmentation fault - invalid memory reference"},
    {&plat_signals::sigsys, "SIGSYS", "Bad system call"},
    {&plat_signals::sigabrt, "SIGABRT", "Process abort signal"},
};

// True for a symbol of the run-time: after any leading underscores,
// "quadlist" followed by "_" (public entry points) or "i_" (internal ones).
bool is_runtime_symbol(const char *name) {
  while (*name == '_') ++name;
  if (std::strncmp(name, "quadlist", 8) != 0) return false;
  name += 8;
  return name[0] == '_' || (name[0] == 'i' && name[1] == '_');
}

// True for a source file of the run-time itself: one of its directories
// (QUADLIST_RUNTIME_DIRS, from the build) below the tree this file was built
// in.  The position tells the run-time's frames apart where the symbol
// cannot: a function inlined into another, or a file-local one.
#ifndef QUADLIST_RUNTIME_DIRS
#define QUADLIST_RUNTIME_DIRS ""
#endif
bool is_runtime_file(const char *filename) {
  static const char own_path[] = "runtime/backtrace.cpp";
  const size_t own_len = sizeof own_path - 1;
  const size_t file_len = sizeof __FILE__ - 1;
  if (filename == nullptr || file_len < own_len ||
      std::strcmp(__FILE__ + file_len - own_len, own_path) != 0)
    return false;
  const size_t root_len = file_len - own_len;
  if (std::strncmp(filename, __FILE__, root_len) != 0) return false;
  const char *rest = filename + root_len;
  for (const char *dir = QUADLIST_RUNTIME_DIRS; *dir != '\0';) {
    const char *end = std::strchr(dir, ':');
    size_t len = end != nullptr ? static_cast<size_t>(end - dir) : std::strlen(dir);
    if (len > 0 && std::strncmp(rest, dir, len) == 0 && std::strchr(rest + len, '/') == nullptr)
      return true;
    dir += len;
    if (*dir == ':') ++dir;
  }
  return false;
}

// The bottom of the stack: the unwinder reports the zero return address of
// the outermost frame, less one.  No frame at all.
bool is_stack_end(uintptr_t pc) { return pc == UINTPTR_MAX; }

// The saved context, created first if there is none yet.
backtrace_state *saved_state(backtrace_error_callback on_error) {
  backtrace_state *lbstate = lbstate_saved.load(std::memory_order_acquire);
  if (lbstate == nullptr) {
    lbstate = backtrace_create_state(nullptr, 1, on_error, nullptr);
    if (lbstate != nullptr) lbstate_saved.store(lbstate, std::memory_order_release);
  }
  return lbstate;
}

// The name of the symbol at a frame's address, for a frame that the debug
// information does not cover; null where the symbol table has none.
void take_symbol_name(void *data, uintptr_t, const char *symname, uintptr_t, uintptr_t) {
  *static_cast<const char **>(data) = symname;
}

// Stops a walk after its first frame.
int stop_after_first_frame(void *, uintptr_t) { return 1; }
void ignore_error(void *, const char *, int) {}

const char message_head[] = "\nCould not print backtrace: ";

// The longest line st_printf writes whole.
constexpr int line_limit = 511;

}  // namespace

void show_signal(int signum) {
  const plat_signals numbers = plat_signal_numbers();
  for (const signal_name &s : signal_names) {
    int n = numbers.*s.number;
    if (n > 0 && n == signum) {
      st_printf("\nProgram received signal %s: %s.\n", s.name, s.description);
      return;
    }
  }
  st_printf("\nProgram received signal %d.\n", signum);
}

void backtrace_handler(int signum) {
  if (fatal_error_in_progress) {
    // A fatal signal while a report is being written (a fault inside the
    // report, or another thread's signal).  While its handler runs a signal
    // is blocked, so a raise under the installed handler would only leave
    // it pending and then re-enter here; with the default action back in
    // place the pending signal ends the process as soon as this handler
    // returns, before the interrupted report goes on.
    signal(signum, SIG_DFL);
    raise(signum);
    return;
  }
  fatal_error_in_progress = 1;

  show_signal(signum);
  estr_write("\nBacktrace for this error:\n");
  show_backtrace(true);

  // Let the signal end the process the way it would have without us.  No
  // exit handlers run: output still held in unit buffers stays unwritten.
  signal(signum, SIG_DFL);
  raise(signum);
}

// The walks are called from this body itself: a helper inlined here would
// show up as a frame of its own in the full form.  Never inlined itself
// (clang would, into the handler): every backtrace starts with this frame,
// and the signal handler's frame follows it.
__attribute__((noinline)) void show_backtrace(bool in_signal_handler) {
  mystate state = {0, false, in_signal_handler};

  backtrace_state *lbstate = saved_state(error_callback);
  if (lbstate == nullptr) return;  // a later backtrace tries again

  if (!in_signal_handler) {
    // Where the walk does not reach main (a report from the exit handlers
    // after main returned, or from a thread), what lies below the program's
    // last frame with a position is the C library's start-up or thread
    // machinery, without names or positions: it is not listed.
    mystate survey = {0, false, false};
    survey.survey = true;
    backtrace_full(lbstate, 0, full_callback, error_callback, &survey);
    if (!survey.try_simple && !survey.reached_main) {
      // The debug information of some objects (the run-time's, the C
      // library's) without the program's: libbacktrace then names none of
      // the program's frames.  Where the symbol table finds main on the
      // stack, the walk lists by its names.
      mystate named = {0, false, false};
      named.survey = true;
      named.symbols = lbstate;
      backtrace_full(lbstate, 0, full_callback, error_callback, &named);
      if (named.reached_main) {
        survey = named;
        state.symbols = lbstate;
      }
    }
    bool addresses_only = false;
    if (!survey.try_simple && !survey.symbolic) {
      addresses_only = true;
      state.list_until = -1;  // the walk's messages only
    } else if (!survey.try_simple && !survey.reached_main) {
      state.list_until = survey.last_positioned;
    }
    state.hide_through = survey.last_runtime_entry;
    backtrace_full(lbstate, 0, full_callback, error_callback, &state);
    if (!state.try_simple && !addresses_only) return;
  }
  backtrace_simple(lbstate, 0, simple_callback, error_callback, &state);
  // Keeps the call above from becoming a jump: the walk starts at this
  // frame, which must still be on the stack.
  __asm__ __volatile__("" ::: "memory");
}

void quadlist_backtrace() { show_backtrace(false); }

// The start-up files of a static program register its frame tables with the
// unwinder, whose first lookup then sorts them into an array it allocates.
// The run-time's link options redirect that call (--wrap) to the function
// below, which declines the first call: it is the start-up files' own, made
// before any constructor runs.  The unwinder then searches the sorted index
// the linker built (--eh-frame-hdr), without allocating.  Later calls, from a
// program that registers tables of its own, go on to the unwinder.  Linked
// without those options, nothing calls these functions and the __real_
// names stay null.
namespace {
const void *declined_tables;
}

#ifdef __ELF__
extern "C" {
void __real___register_frame_info(const void *, void *) __attribute__((weak));
void *__real___deregister_frame_info(const void *) __attribute__((weak));

void __wrap___register_frame_info(const void *begin, void *object) {
  if (declined_tables == nullptr) {
    declined_tables = begin;
    return;
  }
  if (__real___register_frame_info) __real___register_frame_info(begin, object);
}

void *__wrap___deregister_frame_info(const void *begin) {
  if (begin == declined_tables) return nullptr;
  return __real___deregister_frame_info ? __real___deregister_frame_info(begin) : nullptr;
}
}
#endif

// The handler's walk is the simple one, which reads no debug information:
// what must be ready is the context (libbacktrace takes its memory from mmap,
// never from the heap) and the unwinder.  In a static program that kept the
// start-up registration, the unwinder's first lookup sorts the frame tables
// into an array it allocates; a signal arriving in the middle of malloc or
// free would then call malloc again, inside the heap's own lock.  One walk
// now leaves only lookups for later walks; the sort and the unwinder's own
// once-initialisations happen at the first frame's lookup whatever the depth,
// so the walk stops after that frame.  Where the registration was declined,
// and in dynamically linked programs, the unwinder reads the linker's index
// or the dynamic linker's list of loaded objects without allocating; only
// the latter cannot be told apart here, so they take the cheap walk too.
void prepare_backtrace() {
  backtrace_state *lbstate = saved_state(ignore_error);
  if (lbstate == nullptr || declined_tables != nullptr) return;
  backtrace_simple(lbstate, 0, stop_after_first_frame, ignore_error, nullptr);
}

int full_callback(void *data, uintptr_t pc, const char *filename, int lineno,
                  const char *function) {
  mystate *state = static_cast<mystate *>(data);
  if (is_stack_end(pc)) return 0;
  if (function == nullptr && filename == nullptr && lineno == 0 && state->symbols != nullptr)
    backtrace_syminfo(state->symbols, pc, take_symbol_name, ignore_error, &function);
  if (function != nullptr || filename != nullptr) state->symbolic = true;
  const int32_t entry = state->entries++;
  if ((function != nullptr && is_runtime_symbol(function)) || is_runtime_file(filename)) {
    state->last_runtime_entry = entry;
    return 0;
  }
  const int32_t index = state->seen++;
  const bool is_main = function != nullptr && std::strcmp(function, "main") == 0;
  if (state->survey) {
    if (filename != nullptr || lineno != 0) state->last_positioned = index;
    if (is_main) state->reached_main = true;
    return is_main ? 1 : 0;
  }
  if (state->list_until != mystate::every_frame && index > state->list_until) return 1;
  // The run-time calls no code of the program: a frame without a position
  // above one of the run-time's is the run-time's too (a file-local helper
  // named by the symbol table alone), or the C library's on its behalf.
  if (filename == nullptr && lineno == 0 && entry < state->hide_through) return 0;
  // Frames with neither name nor position before the first listed one are
  // the C library's, between the run-time and the program (the exit path
  // that called the exit handlers): nothing to show.
  if (function == nullptr && filename == nullptr && lineno == 0 && state->frame == 0) return 0;

  // C++ functions come by their linkage names; show them readable.  Only
  // "_Z" names are handed over: the demangler also reads bare type codes
  // ("i" would become "int").
  char *demangled = nullptr;
  const char *shown = function != nullptr ? function : "???";
  if (function != nullptr && function[0] == '_' && function[1] == 'Z') {
    int status = 0;
    demangled = abi::__cxa_demangle(function, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) shown = demangled;
  }
  // st_printf cuts a line at line_limit characters, which would cost a long
  // name (demangled templates easily are) the line's end and join the next
  // line to it; cut the name instead.
  int frame = state->frame;
  unsigned long address = static_cast<unsigned long>(pc);
  int room = line_limit - 1 - std::snprintf(nullptr, 0, "#%d  0x%lx in ", frame, address);
  st_printf("#%d  0x%lx in %.*s\n", frame, address, room, shown);
  std::free(demangled);

  if (filename != nullptr || lineno != 0) {
    room = line_limit - 1 - std::snprintf(nullptr, 0, "\tat :%d", lineno);
    st_printf("\tat %.*s:%d\n", room, filename != nullptr ? filename : "???", lineno);
  }
  ++state->frame;

  return is_main ? 1 : 0;
}

int simple_callback(void *data, uintptr_t pc) {
  mystate *state = static_cast<mystate *>(data);
  if (is_stack_end(pc)) return 0;
  st_printf("#%d  0x%lx\n", static_cast<int>(state->frame), static_cast<unsigned long>(pc));
  ++state->frame;
  return 0;
}

void error_callback(void *data, const char *msg, int errnum) {
  mystate *state = static_cast<mystate *>(data);
  if (msg == nullptr) msg = "???";

  if (errnum < 0) {
    // No usable debug information: the full walk becomes the simple one.
    if (state != nullptr) state->try_simple = true;
    return;
  }
  if (state != nullptr && state->survey) return;  // the listing tells
  if (errnum == 0) {
    const str_piece pieces[] = {{message_head, sizeof message_head - 1},
                                {msg, std::strlen(msg)},
                                {"\n", 1}};
    estr_writev(pieces, 3);
    return;
  }
  // The walker's own set-up reports without a state; it may run inside the
  // signal handler, so it gets the signal-safe form too.
  if (state == nullptr || state->in_signal_handler) {
    char digits[256];
    char *end = digits + sizeof digits;
    char *p = end;
    unsigned value = static_cast<unsigned>(errnum);
    do {
      *--p = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    const str_piece pieces[] = {{message_head, sizeof message_head - 1},
                                {msg, std::strlen(msg)},
                                {", errno: ", 9},
                                {p, static_cast<size_t>(end - p)},
                                {"\n", 1}};
    estr_writev(pieces, 5);
    return;
  }
  char text[256];
  st_printf("\nCould not print backtrace: %s: %s\n", msg,
            plat_strerror(errnum, text, sizeof text));
}
