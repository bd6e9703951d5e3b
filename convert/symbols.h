// Symbol names of the run-time's internal functions and data.
//
// Every internal symbol carries the prefix "quadlisti_" at symbol level
// (public entry points carry "quadlist_"): backtraces leave the run-time's
// own frames out by that prefix, and a static program linking the run-time
// beside other code meets no clash of short names.  Declared here, in the
// conversion layer, because it is the lowest one and includes nothing of the
// others; runtime/libquadlist.h passes the same macro on to the rest.
#pragma once

#define QL_INTERNAL(name) __asm__("quadlisti_" #name)
