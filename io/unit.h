// Units: the table of connections and the preconnected standard units
// (io/unit.cpp).
#pragma once

#include "io/io.h"

extern "C" {
// Start-up, after init_variables: connects the standard units.
void init_units() QL_INTERNAL(init_units);
// Process end: completes, flushes and releases every unit.  A write-out
// that fails is reported on standard error and ends the process with status
// 1.  Statements after it still work, each on a connection of its own.
void close_units() QL_INTERNAL(close_units);

// The connection of unit n for a new statement, created without a stream
// when n >= 0 is not connected yet; null for a negative number that names no
// connection.  One look into the table.  The unit comes back locked by the
// calling thread, unless that thread holds it already (a statement of its
// own is open on it): then *held_here is set and the unit is not locked
// again, which would never return.
gfc_unit *find_or_create_unit(int n, bool *held_here) QL_INTERNAL(find_or_create_unit);
// The connection of unit n if it exists (not locked), else null.
gfc_unit *find_unit(int n) QL_INTERNAL(find_unit);
// Ends a statement on a unit connected for it alone (after process end):
// closes the connection and releases the lock, or the whole unit when it
// is not in the table.
void end_one_statement(gfc_unit *u) QL_INTERNAL(end_one_statement) __attribute__((cold));
// True when the calling thread holds the unit's lock.
bool unit_held_here(const gfc_unit *u) QL_INTERNAL(unit_held_here);

// Connects a unit that has no stream yet: to its default file "fort.N" in
// the working directory (sequential, read-write, formatted, status
// unknown), or after process end for the statement alone (see
// io/unit.cpp).  On failure the error is raised on the statement; false if
// the statement goes on (it has a status variable or an error branch).
bool connect_unit(st_parameter_common *cmp, gfc_unit *u) QL_INTERNAL(connect_unit);

// Settings a program makes for unit n before its first statement on it
// (quadfmt's command-line options).  The unit is created without a stream
// when it does not exist yet; false for a negative number that names none.
bool set_unit_decimal(int n, unit_decimal decimal) QL_INTERNAL(set_unit_decimal);
bool set_unit_record_end(int n, unit_record_end end) QL_INTERNAL(set_unit_record_end);
// Lets unit n gather many records into one write whatever its descriptor
// (stream_gather); the program then ends each burst with a FLUSH statement
// (st_flush) before it waits.  False when the unit has no stream yet or the
// settings ask for no buffer.
bool gather_unit_output(int n, int64_t buffer_size) QL_INTERNAL(gather_unit_output);

// The name of the file connected to unit n, or null: the error layer's
// lookup for the locus line.  It takes no lock and allocates nothing; the
// name stays valid until the unit is released at process end.
const char *unit_name(int n) QL_INTERNAL(unit_name);
}

// Ends a statement's hold on its unit; a connection made for that statement
// alone (after process end) is closed with it.  Every statement ends here,
// hence in line.
inline void unlock_unit(gfc_unit *u) {
  if (__builtin_expect(u->one_statement, 0)) {
    end_one_statement(u);
    return;
  }
  __atomic_store_n(&u->owner, nullptr, __ATOMIC_RELAXED);
  u->lock.unlock();
}
