// Units: the table of connections and the preconnected standard units
// (io/unit.cpp).
#pragma once

#include "io/io.h"

extern "C" {
// Start-up, after init_variables: connects the standard units.
void init_units() QL_INTERNAL(init_units);
// Process end: completes, flushes and releases every unit.
void close_units() QL_INTERNAL(close_units);

// The connection of unit n, created without a stream when n >= 0 is not
// connected yet; null for a negative number that names no connection.  The
// unit comes back locked.
gfc_unit *find_or_create_unit(int n) QL_INTERNAL(find_or_create_unit);
// The connection of unit n if it exists (not locked), else null.
gfc_unit *find_unit(int n) QL_INTERNAL(find_unit);
void unlock_unit(gfc_unit *u) QL_INTERNAL(unlock_unit);

// A copy of the name of the file connected to unit n (free() it), or null.
char *filename_from_unit(int n) QL_INTERNAL(filename_from_unit);
}
