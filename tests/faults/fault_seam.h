// The write seam of the fault-injection tests (fault_seam.cpp).
#pragma once

// Writes "mark WHAT" into the seam's log, between the lines of the writes.
void fault_mark(const char *what);
