// The FLUSH statement: completed records that a buffered stream still holds
// go out now.  A program that gathers records (quadfmt) issues it before it
// waits for input, so that a reader never waits for records already made.
#include "io/flush.h"

#include "io/unit.h"
#include "io/stream.h"
#include "runtime/error.h"

#include <cerrno>

extern "C" {

void st_flush(st_parameter_common *cmp) {
  if ((cmp->flags & 1) == 0) cmp->flags &= ~RETURN_MASK;  // RETURN_ERROR and RETURN_EOR stand
  if ((cmp->flags & RETURN_MASK) != 0) return;
  if (find_unit(cmp->unit) == nullptr) return;
  bool held_here;
  gfc_unit *u = find_or_create_unit(cmp->unit, &held_here);
  if (held_here) {
    // A statement of this thread is open on the unit: not ours to touch.
    generate_error(cmp, LIBERROR_RECURSIVE_IO, nullptr);
    return;
  }
  if (u->s != nullptr) {
    errno = 0;
    // The error is raised with the unit held, as in any statement, so that
    // an error report finds it in a consistent state.
    if (sflush(u->s) != 0) generate_error(cmp, LIBERROR_OS, nullptr);
  }
  unlock_unit(u);
}

}  // extern "C"
