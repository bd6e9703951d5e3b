// In-process tests of the pieces below the statement protocol: the record
// buffer, item layout on a unit made by hand, record space, stream kinds,
// the compiled-in options, the numeric locale left alone, and that statements
// allocate nothing once the record buffer has grown.
#include "io/fbuf.h"
#include "io/list_write.h"
#include "io/unit.h"
#include "io/stream.h"
#include "io/write.h"
#include "runtime/backtrace.h"
#include "runtime/compile_options.h"
#include "runtime/error.h"
#include "runtime/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Allocation counting: the test binary is linked with --wrap for these.
static long allocations;
extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
void *__wrap_malloc(size_t n) { allocations++; return __real_malloc(n); }
void *__wrap_calloc(size_t n, size_t s) { allocations++; return __real_calloc(n, s); }
void *__wrap_realloc(void *p, size_t n) { allocations++; return __real_realloc(p, n); }
}

namespace {

// A unit of its own, not in the table, with a record buffer and no stream.
struct HandUnit {
  gfc_unit u{};
  st_parameter_dt dt{};
  int32_t iostat = 0;
  explicit HandUnit(unit_delim delim = DELIM_UNSPECIFIED, int64_t recl = default_recl,
                    int number = 99) {
    u.unit_number = number;
    u.recl = u.bytes_left = recl;
    u.flags.cc = CC_LIST;
    u.delim_status = delim;
    fbuf_init(&u, 512);
    dt.common.flags = LIST_FORMAT | HAS_IOSTAT;
    dt.common.iostat = &iostat;
    dt_priv(&dt).current_unit = &u;
    dt_priv(&dt).first_item = true;
  }
  ~HandUnit() { fbuf_destroy(&u); }
  std::string text() const { return std::string(u.fbuf->buf, u.fbuf->pos); }
};

// Records of many sizes through one buffer: every reservation lands behind
// the bytes before it, which survive any growth; the buffer grows only when
// a reservation does not fit, then to a whole multiple of its size, and is
// reused from record to record without shrinking.
TEST(RecordBuffer, KeepsItsContentAndGrowsOnlyWhenNeeded) {
  for (size_t initial : {256u, 512u}) {
    gfc_unit u{};
    fbuf_init(&u, initial);
    std::string want;
    const size_t reservations[] = {1, 100, 155, 1, 0, 700, 3, 2048, 5000, 17};
    char fill = 'a';
    for (size_t n : reservations) {
      size_t before = u.fbuf->len;
      bool fits = u.fbuf->pos + n <= before;
      char *p = fbuf_alloc(&u, n);
      ASSERT_EQ(p, u.fbuf->buf + want.size());
      memset(p, fill, n);
      want.append(n, fill++);
      EXPECT_EQ(std::string(u.fbuf->buf, u.fbuf->pos), want);
      EXPECT_EQ(u.fbuf->act, want.size());
      EXPECT_GE(u.fbuf->len, want.size());
      EXPECT_EQ(u.fbuf->len % initial, 0u) << u.fbuf->len;
      if (fits) EXPECT_EQ(u.fbuf->len, before) << n;
    }
    // The next record starts at the front of the same buffer.
    size_t grown = u.fbuf->len;
    fbuf_cut(&u, 0);
    EXPECT_EQ(fbuf_alloc(&u, 10), u.fbuf->buf);
    EXPECT_EQ(u.fbuf->len, grown);
    fbuf_destroy(&u);
  }
}

TEST(ListItems, DelimitersAndSeparators) {
  struct Case { unit_delim delim; std::vector<const char *> items; const char *expected; } cases[] = {
      {DELIM_UNSPECIFIED, {"it's", "a\"b"}, " it'sa\"b"},
      {DELIM_NONE, {"x", "", "y"}, " xy"},
      {DELIM_APOSTROPHE, {"it's"}, " 'it''s'"},
      {DELIM_QUOTE, {"say \"hi\""}, " \"say \"\"hi\"\"\""},
      {DELIM_QUOTE, {""}, " \"\""},
      // delimited character items do not touch
      {DELIM_APOSTROPHE, {"a", "b"}, " 'a' 'b'"},
  };
  for (const Case &c : cases) {
    HandUnit h(c.delim);
    for (const char *item : c.items)
      list_formatted_write_scalar(&h.dt, BT_CHARACTER, const_cast<char *>(item), 1, strlen(item));
    EXPECT_EQ(h.text(), c.expected);
    EXPECT_EQ(h.dt.common.flags & RETURN_MASK, 0);
  }
}

TEST(ListItems, WithoutDelimiterModeTextStaysBare) {
  HandUnit h(DELIM_QUOTE);
  write_character(&h.dt, "a\"b", 1, 3, NODELIM);
  EXPECT_EQ(h.text(), "a\"b");
}

TEST(RecordSpace, OnlyStandardUnitsOutgrowTheirRecordLength) {
  struct Case { int number; int64_t recl; size_t ask; bool ok; } cases[] = {
      {99, 10, 10, true},
      {99, 10, 11, false},                                    // end of record
      {options.stdout_unit, default_recl, 11, true},           // starts over
      {options.stderr_unit, default_recl, 11, true},
      {options.stdout_unit, 10, 11, false},                   // not the default length
  };
  for (const Case &c : cases) {
    HandUnit h(DELIM_UNSPECIFIED, c.recl, c.number);
    h.u.bytes_left = 10;
    char *p = write_block(&h.dt, c.ask);
    EXPECT_EQ(p != nullptr, c.ok) << c.number << " " << c.ask;
    if (c.ok) {
      EXPECT_EQ(h.u.fbuf->pos, c.ask);
    } else {
      EXPECT_EQ(h.dt.common.flags & RETURN_MASK, RETURN_EOR);
      EXPECT_EQ(h.iostat, LIBERROR_EOR);
      EXPECT_EQ(h.u.fbuf->pos, 0u);
    }
  }
}

TEST(Streams, KindFollowsFileTypeAndSettings) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  char path[] = "/tmp/ql_stream_XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  // The same regular file on descriptor 0, a standard descriptor.
  int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(dup2(file, 0), 0);

  int closed = dup(file);
  close(closed);

  options_t saved = options;
  struct Case { int fd; int32_t all, pre, size; bool buffered; int64_t bsize; int fd_after; } cases[] = {
      {pipefd[1], 0, 0, 0, false, 0, pipefd[1]},
      {file, 0, 0, 0, true, 8192, file},
      {file, 0, 0, 100, true, 100, file},
      {file, 0, 0, -5, true, 8192, file},
      {file, 1, 0, 0, false, 0, file},
      {0, 0, 1, 0, false, 0, 0},
      {0, 0, 0, 0, true, 8192, 0},
      {file, 0, 1, 0, true, 8192, file},
      {closed, 0, 0, 0, false, 0, -1},  // a closed descriptor is not kept
  };
  for (const Case &c : cases) {
    options.all_unbuffered = c.all;
    options.unbuffered_preconnected = c.pre;
    options.formatted_buffer_size = c.size;
    stream *s = fd_to_stream(c.fd);
    auto *us = reinterpret_cast<unix_stream *>(s);
    EXPECT_EQ(us->buffer != nullptr, c.buffered) << c.fd;
    EXPECT_EQ(us->buffer_size, c.bsize);
    EXPECT_EQ(stream_fd(s), c.fd_after);
    // Closing the test's own descriptors is not the stream's business here.
    us->fd = -1;
    sclose(s);
  }
  options = saved;
  dup2(saved_stdin, 0);
  close(saved_stdin);
  close(file);
  close(pipefd[0]);
  close(pipefd[1]);
}

// Others may write through the stream's descriptor too (stdio on a
// standard descriptor): the position a statement cuts the file at is the
// descriptor's, behind their bytes and the stream's own pending ones.
TEST(Streams, CutAtTheDescriptorsPosition) {
  options_t saved = options;
  for (int32_t unbuffered : {0, 1}) {
    options.all_unbuffered = unbuffered;
    char path[] = "/tmp/ql_cut_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    stream *s = fd_to_stream(fd);
    ASSERT_EQ(swrite(s, "ab", 2), 2);
    ASSERT_EQ(sflush(s), 0);
    ASSERT_EQ(write(fd, "cd", 2), 2);  // behind the stream's back
    ASSERT_EQ(swrite(s, "ef", 2), 2);
    EXPECT_EQ(stell(s), 6) << unbuffered;
    EXPECT_EQ(struncate(s, stell(s)), 0);
    EXPECT_EQ(sflush(s), 0);
    char back[16] = {};
    EXPECT_EQ(pread(fd, back, sizeof back, 0), 6);
    EXPECT_STREQ(back, "abcdef") << unbuffered;
    reinterpret_cast<unix_stream *>(s)->fd = -1;
    sclose(s);
    close(fd);
  }
  options = saved;
}

// The defaults touch only the options that have one; the rest keep what
// they hold.
TEST(CompileOptions, DefaultsLeaveTheUnsetFieldsAlone) {
  compile_options_t saved = compile_options;
  compile_options = compile_options_t{};
  compile_options.pedantic = compile_options.convert = 3;
  compile_options.backtrace = 4;
  compile_options.record_marker = 8;
  compile_options.max_subrecord_length = 9;
  compile_options.bounds_check = 10;
  init_compile_options();
  EXPECT_EQ(compile_options.warn_std, 68);
  EXPECT_EQ(compile_options.allow_std, 511);
  EXPECT_EQ(compile_options.pedantic, 0);
  EXPECT_EQ(compile_options.backtrace, 0);
  EXPECT_EQ(compile_options.sign_zero, 1);
  EXPECT_EQ(compile_options.fpe_summary, 0);
  EXPECT_EQ(compile_options.convert, 3);
  EXPECT_EQ(compile_options.record_marker, 8u);
  EXPECT_EQ(compile_options.max_subrecord_length, 9);
  EXPECT_EQ(compile_options.bounds_check, 10);
  compile_options = saved;
}

using handler_t = void (*)(int);
handler_t handler_of(int signum) {
  struct sigaction sa;
  sigaction(signum, nullptr, &sa);
  return sa.sa_handler;
}

// set_options takes its values by position: warn_std, allow_std, pedantic,
// backtrace, sign_zero, bounds_check, fpe_summary; an eighth is ignored.  A
// non-zero backtrace registers the signal handler.
TEST(CompileOptions, SetOptionsMapsByPosition) {
  const int fatal[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS, SIGSYS, SIGTRAP};
  int32_t compile_options_t::*const by_position[] = {
      &compile_options_t::warn_std,  &compile_options_t::allow_std,
      &compile_options_t::pedantic,  &compile_options_t::backtrace,
      &compile_options_t::sign_zero, &compile_options_t::bounds_check,
      &compile_options_t::fpe_summary,
  };
  const int32_t values[8] = {101, 102, 103, 104, 105, 106, 107, 108};
  compile_options_t saved = compile_options;
  for (int num : {0, 3, 4, 7, 8}) {
    compile_options = compile_options_t{};
    for (int s : fatal) signal(s, SIG_DFL);
    set_options(num, values);
    for (int i = 0; i < 7; i++)
      EXPECT_EQ(compile_options.*by_position[i], i < num ? values[i] : 0) << num << " " << i;
    EXPECT_EQ(compile_options.convert, 0);
    EXPECT_EQ(compile_options.record_marker, 0u);
    EXPECT_EQ(compile_options.max_subrecord_length, 0);
    for (int s : fatal)
      EXPECT_EQ(handler_of(s), num > 3 ? &backtrace_handler : SIG_DFL) << num << " " << s;
  }
  // A zero backtrace registers nothing.
  const int32_t off[4] = {1, 2, 3, 0};
  compile_options = compile_options_t{};
  for (int s : fatal) signal(s, SIG_DFL);
  set_options(4, off);
  for (int s : fatal) EXPECT_EQ(handler_of(s), SIG_DFL) << s;
  for (int s : fatal) signal(s, SIG_DFL);
  compile_options = saved;
}

// Runs f with descriptors 1 and 2 on /dev/null, so that records written to
// the standard units do not mix with the test's own output.
template <class F> void quietly(F f) {
  fflush(stdout);
  int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  f();
  dup2(out, 1);
  dup2(err, 2);
  close(out), close(err), close(null);
}

void statement(int unit, bool end = true, st_parameter_dt *dtp = nullptr) {
  static st_parameter_dt own;
  st_parameter_dt &dt = dtp ? *dtp : own;
  memset(&dt, 0, sizeof dt);
  dt.common.flags = LIST_FORMAT;
  dt.common.unit = unit;
  dt.common.filename = __FILE__;
  dt.common.line = __LINE__;
  st_write(&dt);
  static const char text[] = "value";
  double d = 0.1;
  __float128 q[2] = {1, -3};
  transfer_character_write(&dt, text, 5);
  transfer_real_write(&dt, &d, 8);
  transfer_complex128_write(&dt, q, 16);
  if (end) st_write_done(&dt);
}

// The locale is process-wide: a statement that switched it would switch it
// for every thread of the host.  The program's own choice stays in force
// while statements run, nested ones included.
TEST(Statements, NumericLocaleIsLeftAsTheProgramSetIt) {
  const char *start = setlocale(LC_NUMERIC, "C.utf8");
  if (start == nullptr) GTEST_SKIP() << "no C.utf8 locale";
  quietly([] {
    st_parameter_dt outer, inner;
    statement(6, false, &outer);
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C.utf8");
    statement(0, false, &inner);  // another unit, nested
    st_write_done(&inner);
    st_write_done(&outer);
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C.utf8");
  });
  setlocale(LC_NUMERIC, "C");
}

TEST(Statements, NoAllocationOnceTheRecordBufferHasGrown) {
  quietly([] {
    for (int i = 0; i < 10; i++) statement(6);
    allocations = 0;
    for (int i = 0; i < 1000; i++) statement(6);
  });
  EXPECT_EQ(allocations, 0);
}

// The locus line of a report names the unit's file without allocating: a
// report must come out with the heap exhausted.
TEST(Statements, LocusLineNamesTheFileWithoutAllocating) {
  st_parameter_common cmp{};
  cmp.unit = 6;
  cmp.filename = "x.f";
  cmp.line = 1;
  int32_t saved = options.locus;
  options.locus = 1;
  long during = -1;
  quietly([&] {
    allocations = 0;
    show_locus(&cmp);
    during = allocations;
  });
  options.locus = saved;
  EXPECT_EQ(during, 0);
  EXPECT_STREQ(unit_name(6), "stdout");
}

// The standard units are connected without the heap: their connections,
// streams, record buffers and names are static.  Only a write-behind
// buffer, for a standard descriptor that is a regular file, is allocated.
TEST(Startup, StandardUnitsTakeNoHeap) {
  long buffers = 0, during = -1;
  quietly([&] {
    for (int fd = 0; fd <= 2; fd++) {
      struct stat st;
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !options.all_unbuffered &&
          !options.unbuffered_preconnected)
        buffers++;
    }
    close_units();
    allocations = 0;
    init_units();
    during = allocations;
    statement(6);  // the units work as before
  });
  EXPECT_EQ(during, buffers);
  EXPECT_STREQ(unit_name(6), "stdout");
  EXPECT_STREQ(unit_name(0), "stderr");
}

// The statement lock admits one thread at a time, also when threads queue on
// it: a plain counter incremented under it loses no increment.
TEST(Locks, AdmitOneThreadAtATime) {
  io_lock lock;
  long counter = 0;
  constexpr int threads = 4, rounds = 20000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++)
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; i++) {
        lock.lock();
        long seen = counter;
        if (i % 64 == 0) std::this_thread::yield();  // holders that linger make others wait
        counter = seen + 1;
        lock.unlock();
      }
    });
  for (std::thread &w : workers) w.join();
  EXPECT_EQ(counter, long(threads) * rounds);
  EXPECT_EQ(lock.state.load(), 0);
}

// A lock taken while the process still has one thread (with plain stores)
// and released after a second thread has started and come to wait on it
// must wake that thread.  Each test runs in a process of its own, so the
// lock is taken before any thread exists; run with others, it may not be.
TEST(Locks, TakenBeforeTheFirstThreadWakesAWaiterAfterIt) {
  if (!plat_single_threaded()) GTEST_SKIP() << "the process has had threads already";
  io_lock lock;
  lock.lock();
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    lock.lock();
    entered = true;
    lock.unlock();
  });
  // The waiter has marked the lock; give it time to fall asleep on it.
  while (lock.state.load() != 2) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load());
  lock.unlock();
  for (int i = 0; i < 500 && !entered.load(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!entered.load()) {
    waiter.detach();  // asleep for good: the process ends it
    FAIL() << "the waiting thread was not woken";
  }
  waiter.join();
  EXPECT_EQ(lock.state.load(), 0);
}

TEST(Statements, ConcurrentStatementsKeepTheirRecordsWhole) {
  // Four threads write to unit 6 (on a pipe here); every record must arrive
  // whole: one statement's items and terminator are never mixed with
  // another's.
  constexpr int threads = 4, per_thread = 300;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);
  int out = dup(1);
  dup2(fds[1], 1);
  close(fds[1]);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; t++)
    writers.emplace_back([t] {
      std::string name = "thread" + std::to_string(t);
      for (int i = 0; i < per_thread; i++) {
        st_parameter_dt dt{};
        dt.common.flags = LIST_FORMAT;
        dt.common.unit = 6;
        st_write(&dt);
        transfer_character_write(&dt, name.data(), name.size());
        std::string n = std::to_string(i);
        for (char c : n) transfer_character_write(&dt, &c, 1);  // many small items
        st_write_done(&dt);
      }
    });
  for (std::thread &w : writers) w.join();
  dup2(out, 1);  // closes the pipe's last write end
  close(out);
  reader.join();
  close(fds[0]);

  std::vector<int> next(threads, 0);
  size_t at = 0;
  while (at < got.size()) {
    size_t end = got.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string rec = got.substr(at, end - at);
    ASSERT_EQ(rec.compare(0, 7, " thread"), 0) << rec;
    int t = rec[7] - '0';
    ASSERT_TRUE(t >= 0 && t < threads) << rec;
    EXPECT_EQ(rec.substr(8), std::to_string(next[t]++)) << rec;  // each thread in order
    at = end + 2;
  }
  for (int t = 0; t < threads; t++) EXPECT_EQ(next[t], per_thread);
}

}  // namespace
