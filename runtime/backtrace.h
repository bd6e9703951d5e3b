// Fatal-signal reports and backtraces (runtime/backtrace.cpp).
#pragma once

#include "runtime/libquadlist.h"

#include <csignal>
#include <cstdint>

// The state of one backtrace, on the stack of show_backtrace and handed to
// the walker's callbacks as their data argument.
struct mystate {
  int32_t frame;           // number of the next listed frame, from 0
  bool try_simple;         // symbolic information unavailable: walk again, simply
  bool in_signal_handler;  // only signal-safe output (no system texts)
  // The full form walks twice: first a survey that writes nothing and finds
  // out whether the walk reaches main and where its last frame with a
  // source position is; then the listing, which lists no further than that
  // frame when main is not on the stack (nothing when no frame of the
  // program has a position).  Frames are counted without the run-time's.
  // A survey that found no name or file at all, not even the run-time's,
  // could not read the debug information (memory exhausted, say): the
  // listing is then the simple one.
  bool survey = false;            // this walk writes nothing
  bool reached_main = false;      // survey: a frame of main was seen
  bool symbolic = false;          // survey: some frame, the run-time's too, had a name or file
  int32_t seen = 0;               // frames seen so far in this walk
  int32_t last_positioned = -1;   // survey: the last frame with a position, or -1
  int32_t list_until = every_frame;  // listing: the last frame to list
  // Every call of the full callback, the run-time's frames included, counts
  // as an entry; the survey notes the last entry of the run-time, and the
  // listing hides the frames without a position above it.
  int32_t entries = 0;
  int32_t last_runtime_entry = -1;
  int32_t hide_through = -1;          // listing: hide position-less frames before this entry
  // Where set, a frame that the debug information neither names nor places
  // takes its name from the symbol table: the frames of a program without
  // debug information that calls a run-time with it (a shared library).
  struct backtrace_state *symbols = nullptr;
  static constexpr int32_t every_frame = -2;
};

extern "C" {
// Set on the first entry into backtrace_handler and never cleared: a fatal
// signal that arrives while a report is being written ends the process at
// once instead of starting a second report.
extern volatile sig_atomic_t fatal_error_in_progress QL_INTERNAL(fatal_error_in_progress);

// Prints one backtrace on standard error: the simple form (addresses only,
// safe in a signal handler) when in_signal_handler is true, otherwise the full
// form with names and positions, falling back to the simple form.
void show_backtrace(bool in_signal_handler) QL_INTERNAL(show_backtrace);

// Makes everything the signal handler's walk needs ready before any signal:
// the walker's context, and the unwinder's own tables, which it sets up
// (through the heap) on its first walk.  Called when the handlers are
// registered.  A failure is silent; the handler then tries again itself.
void prepare_backtrace() QL_INTERNAL(prepare_backtrace);

// The handler registered for the fatal signals: report, simple backtrace,
// then the signal's default action.
void backtrace_handler(int signum) QL_INTERNAL(backtrace_handler);

// "\nProgram received signal NAME: DESCRIPTION.\n", or the bare number for a
// signal without a name.
void show_signal(int signum) QL_INTERNAL(show_signal);

// Callbacks of the stack walker; data is a mystate (none for the error
// callback of the walker's own set-up).
int full_callback(void *data, uintptr_t pc, const char *filename, int lineno,
                  const char *function) QL_INTERNAL(full_callback);
int simple_callback(void *data, uintptr_t pc) QL_INTERNAL(simple_callback);
void error_callback(void *data, const char *msg, int errnum) QL_INTERNAL(error_callback);
}
