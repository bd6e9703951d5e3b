// The table of connections and the preconnected standard units.
//
// The table is a list of every unit (the three standard units and whatever
// a program opens) and, for the unit numbers below small_unit_count, an
// array indexed by number.  Both are read without any lock: a unit is
// complete before it is published with a release store, and a unit that
// has been published stays where it is, at the same address, for the rest
// of the process (the one exception below).  Only insertion takes the
// table's lock, so that two threads never make the same unit twice.  Each
// unit has a lock of its own, held from the start of a statement to its
// end; a statement on a unit that exists takes that lock alone.  No error is
// ever raised while the table lock is held: an error ends the process, and
// the exit handler that closes the units takes that lock again.
//
// The standard units live in static storage, record buffer included, and a
// statement finds them through a pointer of their own: they are connected
// before any statement, so start-up needs no heap and the usual statement
// no table search.
//
// At process end (close_units) every unit is written out and closed, each
// under its own lock, so that a statement that another thread has under way
// completes first and its record goes out with the rest.  A statement that
// comes after that, from a destructor, an exit handler or a thread that is
// still running, connects the unit for itself alone and closes it again when
// it ends: a standard unit on its descriptor, any other unit on its file,
// positioned at the end so that the records written before stay; in both
// cases unbuffered, so that each record is out when its statement ends.
// The units themselves stay in the table, since another thread may be about
// to use one.  The exception: in a process that has only ever had one
// thread nobody else can, and the units are released (a leak checker sees
// the heap given back); a later statement then gets a unit of its own,
// outside the table, released with its statement.
#include "io/unit.h"

#include "io/fbuf.h"
#include "io/stream.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Taken to insert a unit and to close the table; lookups never take it.
io_lock unit_table_lock;
gfc_unit *unit_table;  // every unit, newest first
// Units 0 to small_unit_count - 1 by number, also in unit_table.
constexpr int small_unit_count = 128;
gfc_unit *small_units[small_unit_count];
bool units_closed;     // set under unit_table_lock, read without it

// Its address identifies the calling thread as a unit's holder.  Every
// statement takes it, so it lives in the initial TLS block, where its
// address is one register read away instead of a call into the dynamic
// linker (one byte of the space kept for libraries loaded later).
#if defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local const char this_thread = 0;

// Without a lock (see the head comment).
gfc_unit *lookup(int n) {
  if (n >= 0 && n < small_unit_count) return __atomic_load_n(&small_units[n], __ATOMIC_ACQUIRE);
  for (gfc_unit *u = __atomic_load_n(&unit_table, __ATOMIC_ACQUIRE); u != nullptr; u = u->next)
    if (u->unit_number == n) return u;
  return nullptr;
}

// Puts a complete unit into the table (the table lock is held).
void publish(gfc_unit *u) {
  u->next = unit_table;
  __atomic_store_n(&unit_table, u, __ATOMIC_RELEASE);
  if (u->unit_number >= 0 && u->unit_number < small_unit_count)
    __atomic_store_n(&small_units[u->unit_number], u, __ATOMIC_RELEASE);
}

// A unit is read by its holder and by the recursion check of any thread.
void set_owner(gfc_unit *u, const void *who) { __atomic_store_n(&u->owner, who, __ATOMIC_RELAXED); }

// Takes a unit's lock ahead of the statements that keep coming for it (see
// give_way); end_ahead releases it and lets them go on.
void lock_ahead(gfc_unit *u) {
  u->give_way.store(1, std::memory_order_seq_cst);
  u->lock.lock();
}

void end_ahead(gfc_unit *u) {
  set_owner(u, nullptr);
  u->lock.unlock();
  u->give_way.store(0, std::memory_order_release);
  plat_wake_all(&u->give_way);
}

struct standard_unit {
  int32_t options_t::*number;
  int fd;
  const char *name;
  unit_action action;
  unit_endfile endfile;
  unit_delim delim;
  size_t buffer_size;  // initial size of the record buffer
};

// In the order the units are connected.
constexpr standard_unit standard_units[] = {
    {&options_t::stdin_unit, 0, "stdin", ACTION_READ, NO_ENDFILE, DELIM_UNSPECIFIED, 512},
    {&options_t::stdout_unit, 1, "stdout", ACTION_WRITE, AT_ENDFILE, DELIM_UNSPECIFIED, 512},
    {&options_t::stderr_unit, 2, "stderr", ACTION_WRITE, AT_ENDFILE, DELIM_NONE, 256},
};
constexpr size_t standard_count = sizeof standard_units / sizeof standard_units[0];

// The storage of one standard unit: the connection, its stream, its record
// buffer with the first buffer, and its owned name.
struct standard_storage {
  gfc_unit unit;
  unix_stream stream;
  struct fbuf record;
  char name[8];
  char buffer[512];
};
constinit standard_storage standard_storage_of[standard_count]{};

// The connected standard units, for the statement's lookup; null where none
// is connected (a negative number, or after close_units).
gfc_unit *standard_connected[standard_count];

bool is_standard_storage(const gfc_unit *u) {
  for (const standard_storage &s : standard_storage_of)
    if (u == &s.unit) return true;
  return false;
}

inline gfc_unit *standard_if(size_t i, int n) {
  gfc_unit *u = __atomic_load_n(&standard_connected[i], __ATOMIC_ACQUIRE);
  return u != nullptr && u->unit_number == n ? u : nullptr;
}

__attribute__((always_inline)) inline gfc_unit *find_standard(int n) {
  static_assert(standard_count == 3);
  // Standard output first: nearly every statement is on it.
  if (gfc_unit *u = standard_if(1, n)) return u;
  if (gfc_unit *u = standard_if(2, n)) return u;
  return standard_if(0, n);
}

}  // namespace

extern "C" {

// A connection record for unit n with the properties of a formatted
// sequential connection and no stream yet.
gfc_unit *make_unit(int n) QL_INTERNAL(make_unit);

// The same in storage that the caller provides.
static gfc_unit *make_unit_in(void *storage, int n) {
  gfc_unit *u = new (storage) gfc_unit();
  u->unit_number = n;
  u->flags = unit_flags{ACCESS_SEQUENTIAL, ACTION_READWRITE, FORM_FORMATTED, STATUS_UNKNOWN,
                        BLANK_NULL, DELIM_UNSPECIFIED, PAD_YES, POSITION_ASIS,
                        DECIMAL_POINT, ENCODING_DEFAULT, ROUND_PROCDEFINED, SIGN_PROCDEFINED,
                        ASYNC_NO, SHARE_UNSPECIFIED, CC_LIST, RECORD_END_CRLF};
  u->recl = default_recl;
  u->endfile = NO_ENDFILE;
  u->mode = READING;
  return u;
}

gfc_unit *make_unit(int n) { return make_unit_in(xcalloc(1, sizeof(gfc_unit)), n); }

static void destroy_unit(gfc_unit *u) {
  if (is_standard_storage(u)) {
    fbuf_destroy_fixed(u);
    u->~gfc_unit();
    return;
  }
  fbuf_destroy(u);
  free(u->filename);
  u->~gfc_unit();
  free(u);
}

// The connection of a standard unit under number n, not yet in the table:
// in its static storage at start-up, on the heap for a statement after
// process end (store null).
gfc_unit *connect_standard(const standard_unit &std, int n, standard_storage *store)
    QL_INTERNAL(connect_standard);
gfc_unit *connect_standard(const standard_unit &std, int n, standard_storage *store) {
  gfc_unit *u = store != nullptr ? make_unit_in(&store->unit, n) : make_unit(n);
  if (std.fd != 0) plat_set_binary(std.fd);
  u->s = store != nullptr ? fd_to_stream_in(std.fd, &store->stream) : fd_to_stream(std.fd);
  u->flags.action = std.action;
  u->flags.status = STATUS_OLD;
  u->flags.delim = std.delim;
  u->endfile = std.endfile;
  if (store != nullptr) {
    static_assert(sizeof store->name > sizeof "stdout");
    memcpy(store->name, std.name, strlen(std.name) + 1);
    u->filename = store->name;
    fbuf_init_fixed(u, &store->record, store->buffer, std.buffer_size);
  } else {
    u->filename = fc_strdup(std.name, strlen(std.name));
    fbuf_init(u, std.buffer_size);
  }
  return u;
}

// ---- cancellation and fork ------------------------------------------------

// A thread cancelled inside a statement (plat_on_cancel): its units go back,
// their unfinished records dropped, as if the statements had failed.  Rare:
// the table is searched for them.
static void give_back_on_cancel() {
  for (gfc_unit *u = __atomic_load_n(&unit_table, __ATOMIC_ACQUIRE); u != nullptr; u = u->next)
    if (unit_held_here(u)) {
      fbuf_cut(u, 0);
      u->current_record = 0;
      set_owner(u, nullptr);
      u->lock.unlock();
    }
}

// Marks the units that the forking thread holds across fork().
const char held_for_fork = 0;

// How long fork() waits for a unit's statement to end.  A thread inside a
// statement of one unit may be waiting for another unit that the fork has
// taken already (a statement started inside a statement); that unit is
// given up after this wait, and the child handles it as a unit whose
// statement's thread is gone.
constexpr int fork_wait_ms = 1000;

// Before fork(): every unit's lock is taken, so that the child gets each
// unit between two statements, never in the middle of one that a thread of
// the parent (which the child does not have) was making.  Units made
// meanwhile are taken too, until the table stands still.
static void units_before_fork() {
  gfc_unit *done = nullptr;  // the head of the part already taken
  for (;;) {
    gfc_unit *head = __atomic_load_n(&unit_table, __ATOMIC_ACQUIRE);
    if (head == done) return;
    for (gfc_unit *u = head; u != done; u = u->next) {
      if (unit_held_here(u)) continue;  // fork from inside a statement
      u->give_way.store(1, std::memory_order_seq_cst);
      if (u->lock.lock_within(fork_wait_ms)) {
        set_owner(u, &held_for_fork);
      } else {
        u->give_way.store(0, std::memory_order_release);
        plat_wake_all(&u->give_way);
      }
    }
    done = head;
  }
}

static void units_after_fork_in_parent() {
  for (gfc_unit *u = __atomic_load_n(&unit_table, __ATOMIC_ACQUIRE); u != nullptr; u = u->next)
    if (__atomic_load_n(&u->owner, __ATOMIC_RELAXED) == &held_for_fork) end_ahead(u);
}

// In the child, the only thread is the one that forked.  What the parent's
// write-behind buffers hold are the parent's records, which the parent
// writes out: the child drops them, or they would reach the file twice.  A
// lock that another thread of the parent took after the units were taken
// (a unit made in that moment, the table's) belongs to nobody now.
static void units_after_fork_in_child() {
  for (gfc_unit *u = __atomic_load_n(&unit_table, __ATOMIC_ACQUIRE); u != nullptr; u = u->next) {
    if (unit_held_here(u)) continue;
    if (__atomic_load_n(&u->owner, __ATOMIC_RELAXED) != &held_for_fork &&
        u->lock.state.load(std::memory_order_relaxed) != 0) {
      fbuf_cut(u, 0);
      u->current_record = 0;
    }
    if (u->s != nullptr) stream_drop_pending(u->s);
    set_owner(u, nullptr);
    u->lock.state.store(0, std::memory_order_relaxed);
    u->give_way.store(0, std::memory_order_relaxed);
  }
  unit_table_lock.state.store(0, std::memory_order_relaxed);
  // A unit published in the list but not yet in the array.
  for (gfc_unit *u = unit_table; u != nullptr; u = u->next)
    if (u->unit_number >= 0 && u->unit_number < small_unit_count && small_units[u->unit_number] == nullptr)
      small_units[u->unit_number] = u;
}

void init_units() {
  plat_on_cancel(give_back_on_cancel);
  plat_at_fork(units_before_fork, units_after_fork_in_parent, units_after_fork_in_child);
  for (size_t i = 0; i < standard_count; ++i) {
    const standard_unit &std = standard_units[i];
    int n = options.*std.number;
    if (n < 0) continue;
    if (find_unit(n) != nullptr) internal_error(nullptr, "insert(): Duplicate key found!");
    gfc_unit *u = connect_standard(std, n, &standard_storage_of[i]);
    std::lock_guard<io_lock> hold(unit_table_lock);
    publish(u);
    __atomic_store_n(&standard_connected[i], u, __ATOMIC_RELEASE);
  }
}

// A statement's own unit after process end, outside the table (see the
// head comment).
static gfc_unit *make_late_unit(int n) {
  gfc_unit *u = nullptr;
  for (const standard_unit &std : standard_units)
    if (options.*std.number == n) {
      u = connect_standard(std, n, nullptr);
      stream_set_unbuffered(u->s);
      break;
    }
  if (u == nullptr) u = make_unit(n);  // connect_unit opens its file
  u->one_statement = true;
  u->unlisted = true;
  return u;
}

// Writes out and closes a unit's stream at process end (its lock is held).
// The first failure is kept for the report.
static void close_at_exit(gfc_unit *u, int *failed_errno, char (&failed_unit)[160]) {
  if (u->s == nullptr) return;
  if (sclose(u->s) != 0 && *failed_errno == 0) {
    *failed_errno = errno != 0 ? errno : EIO;
    snprintf(failed_unit, sizeof failed_unit, "unit %d (file '%s')", u->unit_number,
             u->filename != nullptr ? u->filename : "");
  }
  u->s = nullptr;
}

void close_units() {
  // Decided once: a thread that the program starts from an exit handler
  // after this point would meet released units either way.
  const bool alone = plat_single_threaded();
  gfc_unit *list;
  {
    std::lock_guard<io_lock> hold(unit_table_lock);
    __atomic_store_n(&units_closed, true, __ATOMIC_RELAXED);
    list = unit_table;
    if (alone) {
      __atomic_store_n(&unit_table, nullptr, __ATOMIC_RELEASE);
      // Every unit of the array is in the list too (publish puts it in
      // both): only their slots need clearing.
      for (gfc_unit *u = list; u != nullptr; u = u->next)
        if (u->unit_number >= 0 && u->unit_number < small_unit_count)
          __atomic_store_n(&small_units[u->unit_number], nullptr, __ATOMIC_RELEASE);
      for (gfc_unit *&slot : standard_connected) __atomic_store_n(&slot, nullptr, __ATOMIC_RELEASE);
    }
  }
  // The first write-out that fails is reported once every unit is closed,
  // so that the others still get their bytes out.
  int failed_errno = 0;
  char failed_unit[160] = "";
  while (list != nullptr) {
    gfc_unit *u = list;
    list = u->next;
    // When the process ends from inside a statement (an error report), this
    // thread already holds the unit; waiting for it would never end.  That
    // statement never resumes: its unfinished record is dropped.
    if (unit_held_here(u)) {
      fbuf_cut(u, 0);
      u->current_record = 0;
    } else {
      lock_ahead(u);
    }
    // Every statement completes its record or drops it, so no record is
    // left open here; a buffered stream writes out its pending bytes.
    close_at_exit(u, &failed_errno, failed_unit);
    u->one_statement = true;
    end_ahead(u);
    if (alone) destroy_unit(u);
  }
  if (failed_errno != 0) {
    char message[224];
    snprintf(message, sizeof message, "Cannot write the output of %s at process end", failed_unit);
    errno = failed_errno;
    os_error_at_exit(message);
  }
}

gfc_unit *find_unit(int n) { return lookup(n); }

// The table's part of find_or_create_unit: the unit if it is there, else a
// new one put there.
gfc_unit *table_unit(int n) QL_INTERNAL(table_unit);
gfc_unit *table_unit(int n) {
  gfc_unit *u = lookup(n);
  if (u != nullptr) return u;
  if (__atomic_load_n(&units_closed, __ATOMIC_RELAXED)) return make_late_unit(n);
  // Allocated outside the table lock (allocation may report); another
  // thread may have inserted the unit meanwhile, or closed the table.  A
  // unit that close_units will not see any more must not collect records.
  gfc_unit *fresh = make_unit(n);
  {
    std::lock_guard<io_lock> hold(unit_table_lock);
    u = lookup(n);
    if (u == nullptr && !__atomic_load_n(&units_closed, __ATOMIC_RELAXED)) {
      publish(fresh);
      u = fresh;
      fresh = nullptr;
    }
  }
  if (fresh != nullptr) destroy_unit(fresh);
  return u != nullptr ? u : make_late_unit(n);
}

// find_or_create_unit for a unit that is not a standard one, or whose lock
// is taken.
__attribute__((noinline)) static gfc_unit *find_or_create_unit_slow(int n, bool *held_here) {
  gfc_unit *u = find_standard(n);
  if (u == nullptr) {
    if (n < 0) {
      *held_here = false;
      return nullptr;
    }
    u = table_unit(n);
  }
  *held_here = unit_held_here(u);
  if (*held_here) return u;
  u->lock.lock();
  while (__builtin_expect(u->give_way.load(std::memory_order_acquire) != 0, 0)) {
    u->lock.unlock();
    while (u->give_way.load(std::memory_order_acquire) != 0) plat_wait(&u->give_way, 1);
    u->lock.lock();
  }
  set_owner(u, &this_thread);
  return u;
}

gfc_unit *find_or_create_unit(int n, bool *held_here) {
  // The usual statement: on standard output, whose lock is free (so no
  // statement of this thread holds it either).
  gfc_unit *u = standard_if(1, n);
  if (__builtin_expect(u != nullptr && u->lock.try_lock(), 1)) {
    if (__builtin_expect(u->give_way.load(std::memory_order_acquire) != 0, 0)) {
      u->lock.unlock();
      return find_or_create_unit_slow(n, held_here);
    }
    *held_here = false;
    set_owner(u, &this_thread);
    return u;
  }
  return find_or_create_unit_slow(n, held_here);
}

void end_one_statement(gfc_unit *u) {
  // Its records are out already: the stream is unbuffered.
  if (u->s != nullptr) sclose(u->s);
  u->s = nullptr;
  if (u->unlisted) {
    destroy_unit(u);
    return;
  }
  // Closed before the lock goes: the next statement finds it unconnected.
  __atomic_store_n(&u->owner, nullptr, __ATOMIC_RELAXED);
  u->lock.unlock();
}

bool unit_held_here(const gfc_unit *u) {
  return __atomic_load_n(&u->owner, __ATOMIC_RELAXED) == &this_thread;
}

bool open_default_file(st_parameter_common *cmp, gfc_unit *u) QL_INTERNAL(open_default_file);

// The connection of a unit for one statement after process end.
static bool connect_after_close(st_parameter_common *cmp, gfc_unit *u) {
  for (const standard_unit &std : standard_units)
    if (options.*std.number == u->unit_number) {
      u->s = fd_to_stream(std.fd);
      stream_set_unbuffered(u->s);
      return true;
    }
  return open_default_file(cmp, u);
}

bool connect_unit(st_parameter_common *cmp, gfc_unit *u) {
  if (__builtin_expect(u->one_statement, 0)) return connect_after_close(cmp, u);
  return open_default_file(cmp, u);
}

bool open_default_file(st_parameter_common *cmp, gfc_unit *u) {
  char path[32];
  snprintf(path, sizeof path, "fort.%d", u->unit_number);
  stream *s = open_external(path);
  if (s == nullptr) {
    int err = errno;
    char text[128], message[256];
    snprintf(message, sizeof message, "Cannot open file '%s': %s", path,
             plat_strerror(err, text, sizeof text));
    errno = err;  // a status variable receives the error number
    generate_error(cmp, LIBERROR_OS, message);
    return false;
  }
  u->s = s;
  if (u->one_statement) {
    // After process end: behind the records written before, not over them.
    sseek(s, 0, SEEK_END);
    u->endfile = AT_ENDFILE;
    stream_set_unbuffered(s);
  }
  // A unit connected again after process end keeps its name and buffer.
  if (u->filename == nullptr) __atomic_store_n(&u->filename, fc_strdup(path, strlen(path)), __ATOMIC_RELEASE);
  if (u->fbuf == nullptr) fbuf_init(u, 512);
  return true;
}

// The unit, locked, for a setting made before the program's first statement
// on it; created without a stream if need be, as a statement would.
static gfc_unit *unit_for_setting(int n) {
  bool held_here;
  gfc_unit *u = find_or_create_unit(n, &held_here);
  return held_here ? nullptr : u;
}

bool set_unit_decimal(int n, unit_decimal decimal) {
  gfc_unit *u = unit_for_setting(n);
  if (u == nullptr) return false;
  u->flags.decimal = decimal;
  unlock_unit(u);
  return true;
}

bool set_unit_record_end(int n, unit_record_end end) {
  gfc_unit *u = unit_for_setting(n);
  if (u == nullptr) return false;
  u->flags.record_end = end;
  unlock_unit(u);
  return true;
}

bool gather_unit_output(int n, int64_t buffer_size) {
  gfc_unit *u = unit_for_setting(n);
  if (u == nullptr) return false;
  bool done = u->s != nullptr && u->flags.action != ACTION_READ && stream_gather(u->s, buffer_size);
  unlock_unit(u);
  return done;
}

const char *unit_name(int n) {
  for (gfc_unit *u = __atomic_load_n(&unit_table, __ATOMIC_ACQUIRE); u != nullptr; u = u->next)
    if (u->unit_number == n) return __atomic_load_n(&u->filename, __ATOMIC_ACQUIRE);
  return nullptr;
}

}  // extern "C"
