// Running a piece of the run-time where it may end the process: in a forked
// child whose descriptor 2 goes to a temporary file, so that a test sees the
// exact bytes of a report and how the child ended.
#pragma once

#include <functional>
#include <string>

struct child_result {
  std::string err;  // everything the child wrote to descriptor 2
  int status;       // the raw wait status
};

// Runs `body` in a child.  A body that returns ends the child with status
// `returned_status`, so a report that should have ended the process shows up.
child_result run_child(const std::function<void()> &body);

constexpr int returned_status = 100;

// Runs `body` in this process with descriptor 2 sent to a temporary file and
// returns what it wrote.
std::string capture_stderr(const std::function<void()> &body);

bool exited_with(const child_result &r, int code);
bool killed_by(const child_result &r, int signum);

// A freshly made, empty directory below the system's temporary directory.
std::string make_temp_dir();
std::string read_file(const std::string &path);
