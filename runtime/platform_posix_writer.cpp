// The write-behind thread of the platform layer (plat_write_behind,
// declared in runtime/platform.h): one thread per gathering stream, which sleeps until
// it is handed a write, makes it, and hands the result back.  Writes are
// large (a megabyte), so a wake-up and a handover under a mutex cost little
// beside one.
#include "runtime/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <pthread.h>

struct plat_writer {
  pthread_t thread;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;  // signalled on every change of state
  plat_write_all_fn write;
  enum { IDLE, HANDED, DONE, STOPPING } state = IDLE;
  // The write in hand and, once DONE, its outcome.
  int fd = -1;
  const char *buf = nullptr;
  size_t n = 0, sent = 0;
  int result = 0, error = 0;
};

namespace {

void *writer_main(void *arg) {
  plat_writer *w = static_cast<plat_writer *>(arg);
  pthread_mutex_lock(&w->mutex);
  for (;;) {
    while (w->state != plat_writer::HANDED && w->state != plat_writer::STOPPING)
      pthread_cond_wait(&w->cond, &w->mutex);
    if (w->state == plat_writer::STOPPING) break;
    pthread_mutex_unlock(&w->mutex);
    size_t sent = 0;
    int r = w->write(w->fd, w->buf, w->n, &sent);
    int error = r != 0 ? errno : 0;
    pthread_mutex_lock(&w->mutex);
    w->sent = sent;
    w->result = r;
    w->error = error;
    w->state = plat_writer::DONE;
    pthread_cond_broadcast(&w->cond);
  }
  pthread_mutex_unlock(&w->mutex);
  return nullptr;
}

plat_writer *writer_start(plat_write_all_fn write) {
  void *mem = std::malloc(sizeof(plat_writer));
  if (mem == nullptr) return nullptr;
  plat_writer *w = new (mem) plat_writer;
  w->write = write;
  // The thread starts with every signal blocked that it need not take, so
  // that the process's signals keep going to the program's own threads.
  sigset_t all, old;
  sigfillset(&all);
  sigdelset(&all, SIGPIPE);
  sigdelset(&all, SIGXFSZ);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  int r = pthread_create(&w->thread, nullptr, writer_main, w);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (r != 0) {
    w->~plat_writer();
    std::free(mem);
    return nullptr;
  }
  return w;
}

void writer_submit(plat_writer *w, int fd, const char *buf, size_t n) {
  pthread_mutex_lock(&w->mutex);
  w->fd = fd;
  w->buf = buf;
  w->n = n;
  w->state = plat_writer::HANDED;
  pthread_cond_broadcast(&w->cond);
  pthread_mutex_unlock(&w->mutex);
}

int writer_wait(plat_writer *w, size_t *sent) {
  pthread_mutex_lock(&w->mutex);
  while (w->state != plat_writer::DONE) pthread_cond_wait(&w->cond, &w->mutex);
  w->state = plat_writer::IDLE;
  *sent = w->sent;
  int r = w->result, error = w->error;
  pthread_mutex_unlock(&w->mutex);
  if (r != 0) errno = error;
  return r;
}

void writer_stop(plat_writer *w) {
  pthread_mutex_lock(&w->mutex);
  w->state = plat_writer::STOPPING;
  pthread_cond_broadcast(&w->cond);
  pthread_mutex_unlock(&w->mutex);
  pthread_join(w->thread, nullptr);
  w->~plat_writer();
  std::free(w);
}

}  // namespace

const plat_writer_ops plat_write_behind = {writer_start, writer_submit, writer_wait, writer_stop};
