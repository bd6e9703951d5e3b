// quadfmt's reads.
//
// On POSIX systems a thread of its own reads each input: while the main
// thread edits the records of one block, the next is read into the other of
// two buffers, and the blocks are handed over in order under a mutex.  The
// thread has every signal blocked, so that signals reach the main thread as
// they did before there was a second one, and it makes no statement.  It
// reads until the input ends or a read fails, hands over that last block of
// size 0 with the read's error, and ends; as the main thread reads every
// input to that block, joining it never waits for more input.  Where no
// thread can be made, and on Windows, the blocks are read when they are
// asked for.
#include "tools/quadfmt_reader.h"

#include <cerrno>

#include <unistd.h>
#if !defined(_WIN32)
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#endif

namespace quadfmt {

namespace {

// The two buffers: one input is read at a time.
alignas(64) char buffers[2][block_room];

#if defined(_WIN32)
// Pipes and consoles cannot be asked whether a read would wait: the records
// go out before every read.  Descriptors are never non-blocking there.
bool readable_now(int) { return false; }
void wait_readable(int) {}
#else
bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;  // an error too: the read will tell
}

void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}
#endif

// One block of whatever the input has, at least a byte unless it has
// ended or the read failed.  A non-blocking input is waited for, not taken
// for ended.
block read_block(int fd, char *buffer) {
  for (;;) {
    const auto got = ::read(fd, buffer + block_headroom, block_size);
    if (got > 0) return block{buffer, static_cast<size_t>(got), 0};
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_readable(fd);
      continue;
    }
    return block{buffer, 0, got < 0 ? errno : 0};
  }
}

}  // namespace

struct reader::state {
  int fd;
  // The buffers not in use, and the blocks read and not yet taken (in the
  // order of the input, from `first`).
  char *free[2];
  int free_count;
  block blocks[2];
  int first, count;
#if !defined(_WIN32)
  bool threaded;
  pthread_t thread;
  pthread_mutex_t lock;
  pthread_cond_t changed;
#endif
};

namespace {

reader::state the_state;

#if !defined(_WIN32)
void *read_ahead(void *arg) {
  auto &s = *static_cast<reader::state *>(arg);
  for (;;) {
    pthread_mutex_lock(&s.lock);
    while (s.free_count == 0) pthread_cond_wait(&s.changed, &s.lock);
    char *buffer = s.free[--s.free_count];
    pthread_mutex_unlock(&s.lock);

    const block b = read_block(s.fd, buffer);

    pthread_mutex_lock(&s.lock);
    s.blocks[(s.first + s.count) % 2] = b;
    ++s.count;
    pthread_cond_broadcast(&s.changed);
    pthread_mutex_unlock(&s.lock);
    if (b.size == 0) return nullptr;
  }
}

// The reading thread, with every signal blocked (it inherits the mask it
// is made under) and a small stack: it only reads and waits.
bool start_thread(reader::state &s) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 256 * 1024);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const bool made = pthread_create(&s.thread, &attr, read_ahead, &s) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  return made;
}
#endif

}  // namespace

reader::reader(int fd) : state_(&the_state) {
  state &s = *state_;
  s.fd = fd;
  s.free[0] = buffers[0];
  s.free[1] = buffers[1];
  s.free_count = 2;
  s.first = s.count = 0;
#if !defined(_WIN32)
  pthread_mutex_init(&s.lock, nullptr);
  pthread_cond_init(&s.changed, nullptr);
  s.threaded = start_thread(s);
#endif
}

reader::~reader() {
#if !defined(_WIN32)
  state &s = *state_;
  if (s.threaded) pthread_join(s.thread, nullptr);
  pthread_cond_destroy(&s.changed);
  pthread_mutex_destroy(&s.lock);
#endif
}

bool reader::ready() {
#if !defined(_WIN32)
  state &s = *state_;
  if (s.threaded) {
    pthread_mutex_lock(&s.lock);
    const bool have = s.count > 0;
    pthread_mutex_unlock(&s.lock);
    // With nothing read yet, the thread is reading or about to, and its
    // read returns at once if the descriptor has something to tell.
    if (have) return true;
  }
#endif
  return readable_now(state_->fd);
}

block reader::next() {
  state &s = *state_;
#if !defined(_WIN32)
  if (s.threaded) {
    pthread_mutex_lock(&s.lock);
    while (s.count == 0) pthread_cond_wait(&s.changed, &s.lock);
    const block b = s.blocks[s.first];
    s.first = (s.first + 1) % 2;
    --s.count;
    pthread_mutex_unlock(&s.lock);
    return b;
  }
#endif
  // Read here: the caller holds at most one buffer while it asks.
  return read_block(s.fd, s.free[--s.free_count]);
}

void reader::release(char *buffer) {
  state &s = *state_;
#if !defined(_WIN32)
  if (s.threaded) {
    pthread_mutex_lock(&s.lock);
    s.free[s.free_count++] = buffer;
    pthread_cond_broadcast(&s.changed);
    pthread_mutex_unlock(&s.lock);
    return;
  }
#endif
  s.free[s.free_count++] = buffer;
}

}  // namespace quadfmt
