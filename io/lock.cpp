// The contended paths of io_lock: sleep until the holder releases the lock,
// wake one sleeper on release.
#include "io/lock.h"

#include "runtime/platform.h"

extern "C" {

void io_lock_wait(io_lock *l) {
  // Marking the lock 2 tells its holder to wake a sleeper on release; a
  // thread that gets the lock this way keeps the mark, which costs at most
  // one needless wake.
  while (l->state.exchange(2, std::memory_order_acquire) != 0)
    plat_wait(&l->state, 2);
}

void io_lock_wake(io_lock *l) { plat_wake_one(&l->state); }

}  // extern "C"

bool io_lock::lock_within(int ms) {
  // Waits in steps of 10 ms; a step that a release ends early counts as a
  // whole one, which only shortens the wait.
  for (int waited = 0;; waited += 10) {
    if (state.exchange(2, std::memory_order_acquire) == 0) return true;
    if (waited >= ms) return false;
    plat_wait_for(&state, 2, 10);
  }
}

extern "C" {

}  // extern "C"
