// The lock of the statement machinery (io/lock.cpp): each unit and the unit
// table have one, and the run-time's start-up (runtime/main.cpp) takes one
// too.
//
// A statement takes and releases its unit's, so its cost is part of every
// record.  Uncontended, taking one is a single compare-and-swap and
// releasing it a single exchange; a thread that finds the lock taken sleeps
// on it (plat_wait, a futex on Linux) instead of spinning, since a
// unit is held for a whole statement, which may wait on a full pipe.
//
// In a process that has only ever had one thread, both are plain stores:
// the locked instructions would cost more than the rest of the lock, and
// nobody else can look.  A lock taken that way and released after a second
// thread started is released the atomic way, which sees any waiter; once
// there are threads, every lock is atomic for the rest of the run.
#pragma once

#include "runtime/libquadlist.h"
#include "runtime/platform.h"

#include <atomic>

struct io_lock;

extern "C" {
// The paths that wait and wake; reached only under contention.
void io_lock_wait(io_lock *l) QL_INTERNAL(io_lock_wait);
void io_lock_wake(io_lock *l) QL_INTERNAL(io_lock_wake);
}

struct io_lock {
  // 0 free, 1 held, 2 held and another thread may be waiting.
  std::atomic<int> state{0};

  void lock() {
    if (!try_lock()) io_lock_wait(this);
  }
  // Takes the lock if it is free; false, without waiting, if it is not.
  bool try_lock() {
    if (__builtin_expect(plat_single_threaded(), 1)) {
      if (state.load(std::memory_order_relaxed) != 0) return false;
      state.store(1, std::memory_order_relaxed);
      return true;
    }
    int expected = 0;
    return state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                         std::memory_order_relaxed);
  }
  // Takes the lock, waiting about `ms` milliseconds at most for it; false
  // when it is still taken then.
  bool lock_within(int ms);
  void unlock() {
    if (__builtin_expect(plat_single_threaded(), 1)) {
      state.store(0, std::memory_order_relaxed);
      return;
    }
    if (state.exchange(0, std::memory_order_release) == 2) io_lock_wake(this);
  }
};
