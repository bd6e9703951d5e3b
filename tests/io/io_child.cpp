// A test program that issues output statements described by its arguments,
// so that a driver can run it with standard output on a pipe, a file, a full
// device or a closed descriptor.  Starts like a program of the run-time
// (set_args, set_options), then reads its arguments as tokens:
//
//   a:TEXT      character item (TEXT may be empty)     a0     null empty item
//   n:COUNT     character item of COUNT bytes "0000000,0000001,..." cut to COUNT
//   many:K:COUNT  K such items in a row
//   r4:V r8:V r10:V r16:V   real item     c8:RE,IM c16:RE,IM   complex item
//   /           ends the statement (an empty one if it had no item)
//   iostat      the next statement has a status variable
//   iomsg       the next statement has a message variable (and a status
//               variable)
//   unit:N      the next statement is on unit N (default 6)
//   eor         the open statement meets an end-of-record condition
//   nest        starts a second statement on the same unit inside this one
//   nest-iostat the same with a status variable; its value goes into the
//               open statement as the item "iostat=N"
//   bad         passes an item of a type list output does not edit
//   sync        from now on, wait for one byte on descriptor 0 after each
//               statement (the driver reads the record first)
//   print:TEXT  writes TEXT through stdio, without a line end
//   openfile:P  opens P for writing; exits 97 unless it got descriptor 1 or
//               descriptor 1 is open
//
// A statement left open by the last token stays open when main returns.
//
// Each statement's end leaves "mark end LINE BITS IOSTAT MESSAGE" in the
// write seam's log: its source line (statements are numbered from 1), the
// result bits, and the status and message variables ("-" without them).
//
// QL_CHILD_EARLY=TEXT makes a static initialiser that runs before the
// run-time's own write a record with the item TEXT; QL_CHILD_LATE=TEXT a
// static finaliser that runs after the run-time's exit work.
#include "io/io.h"
#include "runtime/error.h"
#include "write_seam.h"

#include <fcntl.h>
#include <quadmath.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

st_parameter_dt dt;
bool open_stmt, sync_mode, next_iostat, next_iomsg;
int next_unit = 6, line;
int32_t iostat;
char iomsg[64];

void begin() {
  if (open_stmt) return;
  memset(&dt, 0, sizeof dt);
  dt.common.flags = LIST_FORMAT | (next_iostat || next_iomsg ? HAS_IOSTAT : 0) |
                    (next_iomsg ? HAS_IOMSG : 0);
  iostat = 0;
  memset(iomsg, '-', sizeof iomsg);
  dt.common.iostat = &iostat;
  dt.common.iomsg = iomsg;
  dt.common.iomsg_len = sizeof iomsg;
  dt.common.unit = next_unit;
  dt.common.filename = "io_child.cpp";
  dt.common.line = ++line;
  next_iostat = next_iomsg = false;
  next_unit = 6;
  st_write(&dt);
  open_stmt = true;
}

void mark_end() {
  std::string m = "end " + std::to_string(dt.common.line) + " " +
                  std::to_string(dt.common.flags & RETURN_MASK) + " ";
  m += dt.common.flags & HAS_IOSTAT ? std::to_string(iostat) : "-";
  std::string text(iomsg, sizeof iomsg);
  text.erase(text.find_last_not_of(' ') + 1);
  m += " " + (dt.common.flags & HAS_IOMSG ? text : "-");
  seam_mark(m.c_str());
}

void end() {
  begin();
  st_write_done(&dt);
  mark_end();
  open_stmt = false;
  if (sync_mode) {
    char c;
    if (read(0, &c, 1) != 1) exit(98);
  }
}

std::string counter_text(size_t count) {
  std::string s;
  char piece[16];
  for (size_t i = 0; s.size() < count; i++) {
    snprintf(piece, sizeof piece, "%07zu,", i);
    s += piece;
  }
  s.resize(count);
  return s;
}

void real_item(int kind, const char *text) {
  switch (kind) {
    case 4: { float v = strtof(text, nullptr); transfer_real_write(&dt, &v, 4); break; }
    case 8: { double v = strtod(text, nullptr); transfer_real_write(&dt, &v, 8); break; }
    case 10: { long double v = strtold(text, nullptr); transfer_real_write(&dt, &v, 10); break; }
    default: { __float128 v = strtoflt128(text, nullptr); transfer_real128_write(&dt, &v, 16); break; }
  }
}

void complex_item(int kind, const char *text) {
  const char *comma = strchr(text, ',');
  if (comma == nullptr) exit(96);
  if (kind == 8) {
    double v[2] = {strtod(text, nullptr), strtod(comma + 1, nullptr)};
    transfer_complex_write(&dt, v, 8);
  } else {
    __float128 v[2] = {strtoflt128(text, nullptr), strtoflt128(comma + 1, nullptr)};
    transfer_complex128_write(&dt, v, 16);
  }
}

void token(const char *t) {
  auto arg = [t](const char *prefix) -> const char * {
    size_t n = strlen(prefix);
    return strncmp(t, prefix, n) == 0 ? t + n : nullptr;
  };
  const char *v;
  if (strcmp(t, "/") == 0) end();
  else if (strcmp(t, "iostat") == 0) next_iostat = true;
  else if (strcmp(t, "iomsg") == 0) next_iomsg = true;
  else if (strcmp(t, "sync") == 0) sync_mode = true;
  else if ((v = arg("unit:"))) next_unit = atoi(v);
  else if ((v = arg("print:"))) fputs(v, stdout);
  else if ((v = arg("openfile:"))) {
    int fd = open(v, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || (fd != 1 && fcntl(1, F_GETFD) == -1)) exit(97);
  } else {
    begin();
    if (strcmp(t, "a0") == 0) transfer_character_write(&dt, nullptr, 0);
    else if ((v = arg("a:"))) transfer_character_write(&dt, v, strlen(v));
    else if ((v = arg("n:"))) {
      std::string s = counter_text(strtoul(v, nullptr, 10));
      transfer_character_write(&dt, s.data(), s.size());
    } else if ((v = arg("many:"))) {
      char *count;
      unsigned long k = strtoul(v, &count, 10);
      std::string s = counter_text(strtoul(count + 1, nullptr, 10));
      for (unsigned long i = 0; i < k; i++) transfer_character_write(&dt, s.data(), s.size());
    } else if ((v = arg("r4:"))) real_item(4, v);
    else if ((v = arg("r8:"))) real_item(8, v);
    else if ((v = arg("r10:"))) real_item(10, v);
    else if ((v = arg("r16:"))) real_item(16, v);
    else if ((v = arg("c8:"))) complex_item(8, v);
    else if ((v = arg("c16:"))) complex_item(16, v);
    else if (strcmp(t, "eor") == 0) generate_error(&dt.common, LIBERROR_EOR, nullptr);
    else if (strcmp(t, "nest") == 0 || strcmp(t, "nest-iostat") == 0) {
      const bool with_status = t[4] != '\0';
      int32_t status = -1;
      st_parameter_dt inner{};
      inner.common = dt.common;
      inner.common.flags = LIST_FORMAT | (with_status ? HAS_IOSTAT : 0);
      inner.common.iostat = &status;
      st_write(&inner);
      st_write_done(&inner);
      if (with_status) {
        std::string s = "iostat=" + std::to_string(status);
        transfer_character_write(&dt, s.data(), s.size());
      }
    } else if (strcmp(t, "bad") == 0) {
      int x = 0;
      dt_priv(&dt).transfer(&dt, BT_INTEGER, &x, 4, 4, 1);
    } else {
      exit(99);
    }
  }
}

// A statement of its own with one character item, on unit 6.
void lone_record(const char *text) {
  st_parameter_dt lone{};
  lone.common.flags = LIST_FORMAT;
  lone.common.unit = 6;
  lone.common.filename = "io_child.cpp";
  lone.common.line = 0;
  st_write(&lone);
  transfer_character_write(&lone, text, strlen(text));
  st_write_done(&lone);
}

// Priority 101 puts them ahead of and behind every initialiser and finaliser
// without one, the run-time's included.
__attribute__((constructor(101))) void early_statement() {
  if (const char *text = getenv("QL_CHILD_EARLY")) lone_record(text);
}

__attribute__((destructor(101))) void late_statement() {
  if (const char *text = getenv("QL_CHILD_LATE")) lone_record(text);
}

}  // namespace

int main(int argc, char **argv) {
  static const int32_t options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_args(argc, argv);
  set_options(7, options);
  for (int i = 1; i < argc; i++) token(argv[i]);
  return 0;
}
