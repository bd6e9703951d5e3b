// Running a piece of the run-time in a forked child whose descriptor 1 is a
// pipe, so that a test sees the exact bytes of unit 6 and how the child ended.
#pragma once

#include <functional>
#include <string>

struct child_run {
  std::string out;  // everything the child wrote to descriptor 1
  std::string err;  // and to descriptor 2
  int status;       // the raw wait status
};

// Runs `body` in a child that ends with exit(0) when the body returns, so the
// run-time's exit hooks still deliver what unit 6 holds.
child_run run_in_child(const std::function<void()> &body);

// A directory for the test's own files below the system's temporary directory.
std::string make_temp_dir();
