/*
 * Forks a child with standard output on a pipe and standard error in an unlinked temporary file,
 * then collects both texts and the wait status.
 */
#include "child.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  return s;
}

}  // namespace

child_run run_in_child(const std::function<void()> &body) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  char err_path[] = "/tmp/edit_child_err_XXXXXX";
  // A file never fills up like a pipe, so the parent can drain descriptor 1 to its end before
  // reading this.
  int err = mkstemp(err_path);
  if (err < 0) std::abort();
  unlink(err_path);
  std::fflush(nullptr);  // nothing of the parent's stdio buffers reaches the child's pipe
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err, 2);
    close(out[0]);
    close(out[1]);
    body();
    std::exit(0);
  }
  // While the parent holds this write end, read_all would never see end of file.
  close(out[1]);
  child_run r;
  r.out = read_all(out[0]);
  close(out[0]);
  waitpid(pid, &r.status, 0);
  // The child's writes moved the offset it shares with the parent.
  lseek(err, 0, SEEK_SET);
  r.err = read_all(err);
  close(err);
  return r;
}

std::string make_temp_dir() {
  char dir[] = "/tmp/edit_test_XXXXXX";
  // mkdtemp replaces the X's in place, so dir must be a writable array.
  if (!mkdtemp(dir)) std::abort();
  return dir;
}
