// The platform layer: the few operating-system services the run-time uses,
// behind one interface with one implementation per platform
// (runtime/platform_posix*.cpp, runtime/platform_win32*.cpp), chosen at build
// time.  Everything above this file is portable.
#pragma once

#include "runtime/libquadlist.h"

#include <atomic>
#include <cstdint>
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define QL_HAVE_SINGLE_THREADED 1
#endif

// The result of a file-type query on a descriptor.
struct plat_file_info {
  bool valid;        // false: the descriptor is not open
  bool regular;      // a regular file (gets a write-behind buffer)
  int64_t size;      // length of a regular file, else 0
};

// The signal numbers of this platform under the names the reports use;
// -1 where the platform has no such signal.
struct plat_signals {
  int sigquit, sigill, sigabrt, sigfpe, sigsegv, sigbus, sigsys, sigtrap;
};

extern "C" {
// One write; returns the count written or -1 with errno set.  A descriptor
// that is not ready (EAGAIN) is waited for, never reported; retrying
// interrupted or partial writes is the caller's business.
ptrdiff_t plat_write(int fd, const void *buf, size_t n) QL_INTERNAL(plat_write);

// File-type query (fstat).
plat_file_info plat_fstat(int fd) QL_INTERNAL(plat_fstat);

// Untranslated mode for a descriptor (no newline conversion).  No-op where
// descriptors have no text mode.
void plat_set_binary(int fd) QL_INTERNAL(plat_set_binary);

// Closes a descriptor; descriptors 0, 1 and 2 are never closed.
int plat_close(int fd) QL_INTERNAL(plat_close);

// Opens (creating if needed) a file for reading and writing, at its start,
// on a descriptor above 2: the standard descriptors stay what the process
// was started with, even when one of them was closed.  Returns the
// descriptor or -1 with errno set.
int plat_open_rw(const char *path) QL_INTERNAL(plat_open_rw);

// Cuts a file at a byte offset.
int plat_truncate(int fd, int64_t length) QL_INTERNAL(plat_truncate);
int64_t plat_seek(int fd, int64_t offset, int whence) QL_INTERNAL(plat_seek);
// Takes back the last `count` bytes written through fd into a regular file:
// cuts the file before them and moves the descriptor there.  Only while the
// file still ends where the descriptor stands, so that bytes another writer
// put behind them (a log shared through ">>") are never cut.  False, with
// nothing changed, when it cannot; errno is kept either way.
bool plat_take_back(int fd, int64_t count) QL_INTERNAL(plat_take_back);

// Start-up: where descriptors have a text mode, put standard error into
// binary mode before any report can be written.  No signal disposition is
// touched: a write to a pipe without a reader does what the program's own
// SIGPIPE disposition says.
void plat_init() QL_INTERNAL(plat_init);

plat_signals plat_signal_numbers() QL_INTERNAL(plat_signal_numbers);

// Registers a fatal-signal handler for each of `count` signal numbers, in
// their order, where the signal's disposition is still the default: a signal
// the process inherited as ignored (a background job of a shell ignores
// SIGQUIT) or that the program handles itself keeps what it has.  -1 (a
// signal the platform lacks) and a number the platform refuses are skipped.
// Where the platform has alternate signal stacks, the handler runs on one,
// so that it can report an overflow of the ordinary stack: the calling
// thread gets such a stack (mapped on the first call, kept for the rest of
// the run) unless it already has one.
void plat_catch_signals(const int signums[], int count, void (*handler)(int)) QL_INTERNAL(plat_catch_signals);

// Puts the default disposition back for every signal that plat_catch_signals
// registered `handler` for and that still has it, before the code of the
// handler goes away (the run-time unloaded with a shared object).  A signal
// the program has taken over since keeps the program's handler.
void plat_release_signals(void (*handler)(int)) QL_INTERNAL(plat_release_signals);

// True where the platform has alternate signal stacks.
extern const bool plat_has_signal_stacks QL_INTERNAL(plat_has_signal_stacks);

// Gives the calling thread an alternate signal stack for the fatal-signal
// handler unless it has one; a stack mapped here is released when the thread
// ends.  A no-op where the platform has no alternate stacks.
void plat_thread_signal_stack() QL_INTERNAL(plat_thread_signal_stack);

// One write to a descriptor that may be stuck (a pipe nobody drains): waits
// at most `timeout_ms` for it to take bytes, writes at most what it can take
// without blocking, and returns the count written, or -1 with errno set
// (EAGAIN when the wait ran out).  The descriptor's flags, which it shares
// with every process that holds it, are left alone.
ptrdiff_t plat_write_bounded(int fd, const void *buf, size_t n, int timeout_ms) QL_INTERNAL(plat_write_bounded);

// Sleeps while *word holds `expected`; may also return without a change
// (the caller looks again).  Wakes one thread sleeping on word.  Only for
// locks found taken: the uncontended paths never come here.
void plat_wait(std::atomic<int> *word, int expected) QL_INTERNAL(plat_wait);
// As plat_wait, for at most about `ms` milliseconds.
void plat_wait_for(std::atomic<int> *word, int expected, int ms) QL_INTERNAL(plat_wait_for);
void plat_wake_one(std::atomic<int> *word) QL_INTERNAL(plat_wake_one);
void plat_wake_all(std::atomic<int> *word) QL_INTERNAL(plat_wake_all);

// True while the process has never had a second thread: the C library
// clears its flag before it starts one and never sets it again.  A lock may
// then be taken and released with plain stores, as no other thread can look.
// False where the platform cannot tell.  In line: every lock asks.
inline bool plat_single_threaded() {
#ifdef QL_HAVE_SINGLE_THREADED
  return __libc_single_threaded != 0;
#else
  return false;
#endif
}

// Thread cancellation.  A thread may be cancelled while it holds a unit's
// lock, inside a call below that waits at one of the C library's
// cancellation points (a write, the wait for a descriptor to take bytes, an
// open or a close, a C stream's flush).  Such a call first runs the cleanup
// registered here, on the cancelled thread, so that the run-time gets back
// what that thread held; registered once, at start-up.  Where the platform
// has no cancellation, nothing is ever run.
void plat_on_cancel(void (*cleanup)()) QL_INTERNAL(plat_on_cancel);
// Runs fn(arg) under that cleanup and returns its result.  In a process that
// has never had a second thread nothing can cancel the call (a thread that
// cancels itself clears the C library's single-thread flag first), so it is
// just fn(arg).
int plat_cancellable(int (*fn)(void *), void *arg) QL_INTERNAL(plat_cancellable);

// fork(): `prepare` runs in the forking thread before the fork, `parent` and
// `child` after it in the two processes.  No-op where there is no fork.
void plat_at_fork(void (*prepare)(), void (*parent)(), void (*child)()) QL_INTERNAL(plat_at_fork);

// The platform's text for an error number, thread-safe, into buf.
const char *plat_strerror(int errnum, char *buf, size_t size) QL_INTERNAL(plat_strerror);
}
