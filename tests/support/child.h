// Running a piece of the run-time in a forked child, so that a test sees the
// exact bytes it writes to descriptors 1 and 2 and how it ended: the child's
// descriptor 1 is a pipe, its descriptor 2 a temporary file.
#pragma once

#include <functional>
#include <string>

struct child_result {
  std::string out;  // everything the child wrote to descriptor 1
  std::string err;  // and to descriptor 2
  int status;       // the raw wait status
};

// Runs `body` in a child.  A body that returns ends the child through
// exit(0), so the run-time's exit hooks still deliver what its units hold;
// a report that should have ended the process then shows as status 0.
child_result run_child(const std::function<void()> &body);

// Runs `body` in this process with descriptor 2 sent to a temporary file and
// returns what it wrote.
std::string capture_stderr(const std::function<void()> &body);

bool exited_with(const child_result &r, int code);
bool killed_by(const child_result &r, int signum);

// A freshly made, empty directory below the system's temporary directory.
std::string make_temp_dir();
std::string read_file(const std::string &path);
