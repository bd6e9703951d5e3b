// A program of the run-time that writes one record per argument: argument
// "N" is a statement with one character item of N bytes.  Record i's text is
// "<i>:" followed by letters, so that a record that arrives twice, out of
// order or torn shows.  After each statement and before returning from main
// it leaves a mark in the write seam's log, which tells the driver which
// statement (or the exit) each write belongs to.
#include "fault_seam.h"

#include <quadlist/quadlist.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  static const int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_args(argc, argv);
  set_options(7, compiled_options);
  for (int i = 1; i < argc; i++) {
    std::string text = std::to_string(i) + ":";
    size_t n = strtoul(argv[i], nullptr, 10);
    for (size_t k = 0; text.size() < n; k++) text += char('a' + k % 26);
    text.resize(n);

    st_parameter_dt dt{};
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 6;
    dt.common.filename = "fault_child.cpp";
    dt.common.line = i;
    st_write(&dt);
    transfer_character_write(&dt, text.data(), text.size());
    st_write_done(&dt);
    fault_mark(("statement " + std::to_string(i)).c_str());
  }
  fault_mark("exit");
  return 0;
}
