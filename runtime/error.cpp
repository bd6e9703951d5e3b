// Error termination: the writers to descriptor 2, the message table, the
// locus line and the reports that end the process or warn.
//
// Everything here writes straight to descriptor 2 through the platform layer,
// one write per piece, and formats only into fixed stack buffers, so the
// writers work in a signal handler, with the heap exhausted, and while units
// are locked.  A piece whose write fails ends the report; termination goes on
// with the status already chosen.

#include "runtime/error.h"

#include "runtime/backtrace.h"
#include "runtime/options.h"
#include "runtime/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
// One piece to descriptor 2.  An interrupted write that moved nothing is
// repeated; a short write is accepted as it is.
ptrdiff_t estr_put(const void *buf, size_t n) QL_INTERNAL(estr_put);
// The end of a statement error that nothing handles: the report, then exit
// status 2.  On the stack of the backtrace that follows, hence not file-local.
void statement_failure(st_parameter_common *cmp, const char *message)
    QL_INTERNAL(statement_failure) QL_NORETURN;
}

namespace {

constexpr size_t st_printf_buffer = 512;  // 511 characters and the terminator
constexpr size_t os_error_at_buffer = 256;
constexpr size_t strerror_buffer = 256;

str_piece piece(const char *s) { return {s, strlen(s)}; }

// The backtrace block follows a report when the environment asks for it, or
// leaves the choice to the compiled-in options and those ask for it.
bool backtrace_wanted() {
  return options.backtrace == 1 || (options.backtrace == -1 && compile_options.backtrace == 1);
}

// The message of each of the run-time's own error codes.
// LIBERROR_ALLOCATION and LIBERROR_NO_MEMORY have no text of their own; the
// range markers are no codes at all.
struct error_message {
  int code;
  const char *text;
};
constexpr error_message error_messages[] = {
    {LIBERROR_EOR, "End of record"},
    {LIBERROR_END, "End of file"},
    {LIBERROR_OK, "Successful return"},
    {LIBERROR_OS, "Operating system error"},
    {LIBERROR_OPTION_CONFLICT, "Conflicting statement options"},
    {LIBERROR_BAD_OPTION, "Bad statement option"},
    {LIBERROR_MISSING_OPTION, "Missing statement option"},
    {LIBERROR_ALREADY_OPEN, "File already opened in another unit"},
    {LIBERROR_BAD_UNIT, "Unattached unit"},
    {LIBERROR_FORMAT, "FORMAT error"},
    {LIBERROR_BAD_ACTION, "Incorrect ACTION specified"},
    {LIBERROR_ENDFILE, "Read past ENDFILE record"},
    {LIBERROR_BAD_US, "Corrupt unformatted sequential file"},
    {LIBERROR_READ_VALUE, "Bad value during read"},
    {LIBERROR_READ_OVERFLOW, "Numeric overflow on read"},
    {LIBERROR_INTERNAL, "Internal error in run-time library"},
    {LIBERROR_INTERNAL_UNIT, "Internal unit I/O error"},
    {LIBERROR_DIRECT_EOR, "Write exceeds length of DIRECT access record"},
    {LIBERROR_SHORT_RECORD, "I/O past end of record on unformatted file"},
    {LIBERROR_CORRUPT_FILE, "Unformatted file structure has been corrupted"},
    {LIBERROR_INQUIRE_INTERNAL_UNIT, "Inquire statement identifies an internal file"},
    {LIBERROR_BAD_WAIT_ID, "Bad ID in WAIT statement"},
    {LIBERROR_RECURSIVE_IO, "Recursive I/O not allowed"},
};
constexpr const char *unknown_error = "Unknown error code";

// The text of one of the run-time's codes, or null.
const char *error_text(int code) {
  for (const error_message &m : error_messages)
    if (m.code == code) return m.text;
  return nullptr;
}

// The unit layer's name lookup, registered at start-up; null before that.
unit_name_lookup unit_name_of = nullptr;

// The per-thread "a terminating report is in progress" flag.  A trivially
// initialised thread_local is zero from the first instruction of every
// thread, static initialisation included, so it needs no key and no set-up.
thread_local bool error_in_progress = false;

// Every report but the operating-system ones: the locus line of the
// statement (if any), then `where` (if any), the label, the text and a line
// end.  It returns before any backtrace is printed, so it never stands on the
// stack of one.
void write_report(st_parameter_common *cmp, const char *where, const char *label,
                  const char *text) {
  show_locus(cmp);
  str_piece report[4];
  int n = 0;
  if (where != nullptr) report[n++] = piece(where);
  report[n++] = piece(label);
  report[n++] = piece(text);
  report[n++] = piece("\n");
  estr_writev(report, n);
}

}  // namespace

extern "C" {

void set_unit_name_lookup(unit_name_lookup lookup) { unit_name_of = lookup; }

ptrdiff_t estr_put(const void *buf, size_t n) {
  ptrdiff_t r;
  do {
    r = plat_write(2, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

ptrdiff_t estr_write(const char *str) { return estr_put(str, strlen(str)); }

ptrdiff_t estr_writev(const str_piece *pieces, int count) {
  ptrdiff_t total = 0;
  for (int i = 0; i < count; i++) {
    ptrdiff_t r = estr_put(pieces[i].str, pieces[i].len);
    if (r == -1) return -1;
    total += r;
  }
  return total;
}

int st_printf(const char *format, ...) {
  char buffer[st_printf_buffer];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n < 0) return -1;
  size_t len = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
  return static_cast<int>(estr_put(buffer, len));
}

const char *translate_error(int code) {
  const char *text = error_text(code);
  return text != nullptr ? text : unknown_error;
}

void show_locus(st_parameter_common *cmp) {
  if (!options.locus || cmp == nullptr || cmp->filename == nullptr) return;
  if (cmp->unit > 0) {
    const char *name = unit_name_of != nullptr ? unit_name_of(cmp->unit) : nullptr;
    if (name != nullptr) {
      st_printf("At line %d of file %s (unit = %d, file = '%s')\n", cmp->line, cmp->filename,
                cmp->unit, name);
    } else {
      st_printf("At line %d of file %s (unit = %d)\n", cmp->line, cmp->filename, cmp->unit);
    }
    return;
  }
  st_printf("At line %d of file %s\n", cmp->line, cmp->filename);
}

void recursion_check() {
  if (error_in_progress) sys_abort();
  error_in_progress = true;
}

// Nothing to create or delete: the flag is a thread_local (see above), which
// the thread machinery provides and releases.  It must in particular stay
// usable after free_recursion_key, because the exit handlers that flush the
// units run after it and may still raise a report.
void init_recursion_key() {}
void free_recursion_key() {}

void exit_error(int status) {
  if (backtrace_wanted()) {
    estr_write("\nError termination. Backtrace:\n");
    show_backtrace(false);
  }
  exit(status);
}

void sys_abort() {
  if (backtrace_wanted()) {
    estr_write("\nProgram aborted. Backtrace:\n");
    show_backtrace(false);
    signal(SIGABRT, SIG_DFL);
  }
  abort();
}

void generate_error(st_parameter_common *cmp, int family, const char *message) {
  int errnum = errno;
  if ((cmp->flags & RETURN_MASK) == RETURN_ERROR) return;

  // An operating-system failure is described by the platform's error number.
  // When there is none (0 would read as success), the code itself stands in.
  bool by_errno = family == LIBERROR_OS && errnum != 0;

  if (cmp->flags & HAS_IOSTAT) *cmp->iostat = by_errno ? errnum : family;

  char errbuf[strerror_buffer];
  if (message == nullptr)
    message = by_errno ? plat_strerror(errnum, errbuf, sizeof errbuf) : translate_error(family);

  if (cmp->flags & HAS_IOMSG) {
    size_t len = strlen(message);
    if (len > cmp->iomsg_len) len = cmp->iomsg_len;
    memcpy(cmp->iomsg, message, len);
    memset(cmp->iomsg + len, ' ', cmp->iomsg_len - len);
  }

  int bits;
  int branch;
  switch (family) {
    case LIBERROR_EOR: bits = RETURN_EOR; branch = HAS_EOR; break;
    case LIBERROR_END: bits = RETURN_END; branch = HAS_END; break;
    default: bits = RETURN_ERROR; branch = HAS_ERR; break;
  }
  cmp->flags = (cmp->flags & ~RETURN_MASK) | bits;
  if (cmp->flags & branch) return;
  if (cmp->flags & HAS_IOSTAT) return;

  statement_failure(cmp, message);
}

void statement_failure(st_parameter_common *cmp, const char *message) {
  recursion_check();
  write_report(cmp, nullptr, "Fortran runtime error: ", message);
  exit_error(2);
}

void generate_warning(st_parameter_common *cmp, const char *message) {
  write_report(cmp, nullptr, "Fortran runtime warning: ", message != nullptr ? message : " ");
}

notification notification_std(int std) {
  if (!compile_options.pedantic) return NOTIFICATION_SILENT;
  int warning = compile_options.warn_std & std;
  if ((compile_options.allow_std & std) != 0 && warning == 0) return NOTIFICATION_SILENT;
  return warning ? NOTIFICATION_WARNING : NOTIFICATION_ERROR;
}

bool notify_std(st_parameter_common *cmp, int std, const char *message) {
  switch (notification_std(std)) {
    case NOTIFICATION_SILENT: return true;
    case NOTIFICATION_WARNING: generate_warning(cmp, message); return false;
    case NOTIFICATION_ERROR: break;
  }
  statement_failure(cmp, message);
}

void os_error(const char *message) {
  int errnum = errno;
  recursion_check();
  char errbuf[strerror_buffer];
  const str_piece report[] = {piece("Operating system error: "),
                              piece(plat_strerror(errnum, errbuf, sizeof errbuf)), piece("\n"),
                              piece(message != nullptr ? message : ""), piece("\n")};
  estr_writev(report, 5);
  exit_error(1);
}

void os_error_at_exit(const char *message) {
  if (error_in_progress) return;
  os_error(message);
}

void os_error_at(const char *where, const char *format, ...) {
  int errnum = errno;
  recursion_check();
  char text[os_error_at_buffer];
  va_list ap;
  va_start(ap, format);
  if (vsnprintf(text, sizeof text, format, ap) < 0) text[0] = '\0';
  va_end(ap);
  char errbuf[strerror_buffer];
  const str_piece report[] = {piece(where), piece(": "), piece(text), piece(": "),
                              piece(plat_strerror(errnum, errbuf, sizeof errbuf)), piece("\n")};
  estr_writev(report, 6);
  exit_error(1);
}

}  // extern "C"

namespace {

// The formatted reports: the text formatted into a fixed buffer (cut to it),
// then written like the others.  Nothing at all is written when formatting
// fails.
void write_formatted(const char *where, const char *label, const char *format, va_list ap) {
  char text[st_printf_buffer];
  if (vsnprintf(text, sizeof text, format, ap) < 0) return;
  write_report(nullptr, where, label, text);
}

}  // namespace

extern "C" {

void runtime_error(const char *format, ...) {
  recursion_check();
  va_list ap;
  va_start(ap, format);
  write_formatted(nullptr, "Fortran runtime error: ", format, ap);
  va_end(ap);
  exit_error(2);
}

void runtime_error_at(const char *where, const char *format, ...) {
  recursion_check();
  va_list ap;
  va_start(ap, format);
  write_formatted(where, "\nFortran runtime error: ", format, ap);
  va_end(ap);
  exit_error(2);
}

void runtime_warning_at(const char *where, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  write_formatted(where, "\nFortran runtime warning: ", format, ap);
  va_end(ap);
}

void internal_error(st_parameter_common *cmp, const char *message) {
  recursion_check();
  write_report(cmp, nullptr, "Internal Error: ", message);
  exit_error(3);
}

}  // extern "C"

extern "C" {

// A status variable holds one of the run-time's codes or, after an
// operating-system failure, the system's error number (generate_error):
// the same two sources give the text here.  System error numbers are
// positive and stay below the run-time's codes.
const char *quadlist_strerror(int iostat) {
  const char *text = error_text(iostat);
  if (text != nullptr) return text;
  if (iostat <= 0 || iostat >= LIBERROR_OS) return unknown_error;
  static thread_local char system_text[strerror_buffer];
  return plat_strerror(iostat, system_text, sizeof system_text);
}

}  // extern "C"
