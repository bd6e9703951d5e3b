// Start-up and exit of the run-time.
//
// Before `main`: the platform is prepared, the settings are read from the
// environment, the standard units are connected and the compiled-in options
// get their defaults.  At exit (after `main` returns, and on every exit
// through exit(), such as an error report's): the units are completed,
// flushed and closed.  The C streams are flushed after that by the C library
// itself, so text a program printed through stdio after its last statement
// still comes last.
#include "runtime/main.h"

#include "io/lock.h"
#include "io/unit.h"
#include "runtime/compile_options.h"
#include "runtime/environ.h"
#include "runtime/error.h"
#include "runtime/platform.h"

int32_t argc_save;
char **argv_save;

extern "C" {

void set_args(int argc, char **argv) {
  argc_save = argc;
  argv_save = argv;
}

void init() {
  plat_init();
  init_variables();
  init_units();
  // The locus line of a report names the unit's file through this lookup.
  set_unit_name_lookup(unit_name);
  // options.fpe would select floating-point traps to enable; no setting
  // fills it, so it stays 0 and the floating-point unit is left as the
  // process start-up set it (all exceptions masked).
  init_compile_options();
}

void cleanup() { close_units(); }

// Start-up runs once, from whichever comes first: the static initialiser
// below, or a statement of a program's own static initialiser that runs
// before it.  Another thread that comes meanwhile waits on the lock until it
// is complete.  (Not std::call_once: that would link the C++ exception
// machinery into every program, whose start-up then sets up an emergency
// exception pool on the heap and registers exit hooks of its own.)
static io_lock start_lock;
bool runtime_started;  // set once start-up is complete

static void start() {
  init();
  init_recursion_key();
}

void start_once() {
  start_lock.lock();
  if (!__atomic_load_n(&runtime_started, __ATOMIC_RELAXED)) {
    start();
    __atomic_store_n(&runtime_started, true, __ATOMIC_RELEASE);
  }
  start_lock.unlock();
}

// The static initialiser and finaliser.  They are not file-local because an
// error report during start-up (two standard units with one number) shows
// them in its backtrace.
void start_runtime() QL_INTERNAL(start_runtime) __attribute__((constructor));
void start_runtime() { ensure_started(); }

void end_runtime() QL_INTERNAL(end_runtime) __attribute__((destructor));
void end_runtime() {
  free_recursion_key();
  cleanup();
}

}  // extern "C"
