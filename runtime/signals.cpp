// The fatal-signal handlers: registered by set_options, released when the
// run-time goes away, and an alternate signal stack for each thread that
// issues statements while they are registered.
#include "runtime/signals.h"

#include "runtime/backtrace.h"
#include "runtime/platform.h"

int fatal_handlers_epoch = 0;

extern "C" {

// Everything the handler's backtrace needs is made ready first, so that a
// signal arriving inside the heap's code finds a handler that makes no heap
// call.  A signal the platform lacks is -1; one it refuses is skipped, and
// one the program ignores or handles itself keeps its disposition.
void register_fatal_signal_handlers() {
  prepare_backtrace();
  const plat_signals s = plat_signal_numbers();
  const int fatal[] = {s.sigquit, s.sigill, s.sigabrt, s.sigfpe,
                       s.sigsegv, s.sigbus, s.sigsys,  s.sigtrap};
  plat_catch_signals(fatal, sizeof fatal / sizeof fatal[0], backtrace_handler);
  // Threads look at their alternate stack only where there are such stacks.
  if (plat_has_signal_stacks) __atomic_store_n(&fatal_handlers_epoch, 1, __ATOMIC_RELAXED);
}

void thread_signal_stack_slow() {
  quadlisti::thread_handlers_epoch = __atomic_load_n(&fatal_handlers_epoch, __ATOMIC_RELAXED);
  plat_thread_signal_stack();
}

#if defined(__ELF__)
// The module the run-time is linked into, as the C start-up files define it:
// null in an executable that is not position-independent, whose code is
// never unmapped; the module's own address in a shared object (and in a
// position-independent executable, which cannot be told apart from one).
extern void *__dso_handle __attribute__((visibility("hidden")));
#endif

// When the run-time goes away with the shared object it is part of (its own
// library, or a plug-in it is linked into), a handler left registered would
// point into unmapped code, and the next fatal signal would end in SIGSEGV
// instead of its own default action.  It runs at process exit too, last of
// the run-time's finalisers (a smaller priority runs later), so that the
// units' write-out at exit still has its handlers.  In an executable of
// fixed position the handlers cannot outlive the code they point at: there
// is nothing to release, and an ending process is spared the calls.
void release_fatal_signal_handlers() QL_INTERNAL(release_fatal_signal_handlers)
    __attribute__((destructor(101)));
void release_fatal_signal_handlers() {
#if defined(__ELF__)
  if (__dso_handle == nullptr) return;
#endif
  plat_release_signals(backtrace_handler);
}

}  // extern "C"
