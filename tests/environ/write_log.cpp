// Writes records on unit 6 and logs every platform write the run-time makes.
//
//   environ_write_log LOGFD LEN...
//
// Each LEN gives one record holding a single character item of LEN letters.
// This program supplies the run-time's platform write itself: it forwards to
// ::write and appends "FD SIZE\n" for each call to descriptor LOGFD, so the
// log also covers the writes made at process end.

#include "runtime/platform.h"

#include <quadlist/quadlist.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
int log_fd = -1;
}

extern "C" ptrdiff_t plat_write(int fd, const void *buf, size_t n) {
  ptrdiff_t written = ::write(fd, buf, n);
  if (log_fd >= 0) {
    char line[64];
    int len = snprintf(line, sizeof line, "%d %zu\n", fd, n);
    if (::write(log_fd, line, size_t(len)) != len) _exit(99);
  }
  return written;
}

int main(int argc, char **argv) {
  if (argc < 2) return 64;
  log_fd = atoi(argv[1]);
  for (int i = 2; i < argc; ++i) {
    std::string text(size_t(atol(argv[i])), 'x');
    st_parameter_dt dt{};
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 6;
    dt.common.filename = __FILE__;
    dt.common.line = __LINE__;
    st_write(&dt);
    transfer_character_write(&dt, text.data(), text.size());
    st_write_done(&dt);
  }
  return 0;
}
