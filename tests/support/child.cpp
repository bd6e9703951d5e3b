/*
 * Forks a child to run a body with descriptor 1 on a pipe and descriptor 2 on an unlinked
 * temporary file, then collects both outputs and the wait status. Standard error goes to a file
 * because the parent drains the pipe first, and a second pipe left unread meanwhile could fill up
 * and block the child. The in-process capture uses the same kind of file.
 */
#include "child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int temp_descriptor() {
  char name[] = "/tmp/quadlist-child-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    perror("mkstemp");
    abort();
  }
  unlink(name);
  return fd;
}

std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

}  // namespace

child_result run_child(const std::function<void()> &body) {
  int out[2];
  if (pipe(out) != 0) {
    perror("pipe");
    abort();
  }
  int err = temp_descriptor();
  // Whatever the test framework holds in stdio buffers would be written a
  // second time by the child's exit.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    abort();
  }
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err, 2);
    close(out[0]);
    close(out[1]);
    close(err);
    body();
    exit(0);
  }
  // The pipe reports end of file only once its last write end is closed, so with this one open the
  // read below would never finish.
  close(out[1]);
  child_result r;
  r.out = read_all(out[0]);
  close(out[0]);
  waitpid(pid, &r.status, 0);
  // Parent and child share one file offset, which the child's writes leave past the text.
  lseek(err, 0, SEEK_SET);
  r.err = read_all(err);
  close(err);
  return r;
}

std::string capture_stderr(const std::function<void()> &body) {
  int fd = temp_descriptor();
  int saved = dup(2);
  dup2(fd, 2);
  body();
  dup2(saved, 2);
  close(saved);
  lseek(fd, 0, SEEK_SET);
  std::string text = read_all(fd);
  close(fd);
  return text;
}

bool exited_with(const child_result &r, int code) {
  return WIFEXITED(r.status) && WEXITSTATUS(r.status) == code;
}

bool killed_by(const child_result &r, int signum) {
  return WIFSIGNALED(r.status) && WTERMSIG(r.status) == signum;
}

std::string make_temp_dir() {
  char name[] = "/tmp/quadlist-dir-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  return name;
}

std::string read_file(const std::string &path) {
  std::string text;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    fclose(f);
  }
  return text;
}
