/* quadlist output statements: the statement block, its entry points and
   program entry, for programs that write records on units.

       st_parameter_dt dt = {0};
       dt.common.flags = LIST_FORMAT;
       dt.common.unit = 6;
       dt.common.filename = "prog.c";
       dt.common.line = 12;
       st_write(&dt);
       transfer_character_write(&dt, "x =", 3);
       transfer_real_write(&dt, &x, 8);
       st_write_done(&dt);

   A program's `main` first calls set_args() and set_options(); the run-time
   connects the standard units before `main` and flushes them at exit: unit 6
   is standard output, unit 0 standard error, unit 5 standard input (which
   cannot be written).  Any other unit number n >= 0 writes to the file
   "fort.n" in the working directory; a negative one is an error.

   The names here are the statement interface's own, without a prefix
   (st_write, transfer_*, set_options, RETURN_OK, ...); a program that only
   formats values includes <quadlist/quadlist.h> alone, which this header
   includes, and keeps those names free.  Every entry point is exported
   under the symbol prefix "quadlist_": the short names are bound to those
   symbols by assembler labels.  Items point at values as the table in
   <quadlist/quadlist.h> shows; quadlist_strerror gives the message of a
   status code.  */

#ifndef QUADLIST_RUNTIME_H
#define QUADLIST_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#include <quadlist/quadlist.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUADLIST_SYMBOL(name) __asm__("quadlist_" #name)

/* ---- Output statements -------------------------------------------------- */

/* Bits of st_parameter_common.flags.  */
enum {
  RETURN_MASK = 3, /* outcome so far: RETURN_OK .. RETURN_EOR */
  HAS_ERR = 4,
  HAS_END = 8,
  HAS_EOR = 16,
  HAS_IOSTAT = 32,
  HAS_IOMSG = 64,
  LIST_FORMAT = 128
};

enum { RETURN_OK = 0, RETURN_ERROR = 1, RETURN_END = 2, RETURN_EOR = 3 };

/* The head of a statement's parameter block.

   Errors.  A statement that fails (a unit that cannot be opened, a record
   that cannot be written) writes its error code to *iostat when HAS_IOSTAT
   is set (for an operating-system failure, LIBERROR_OS, the system's error
   number), and its message into iomsg (blank-padded to iomsg_len) when
   HAS_IOMSG is set; iostat is written only on failure, so set it to 0 first.
   quadlist_strerror(code) gives the same message afterwards.  Every transfer call after a failure does nothing.  Without a status
   variable (and without HAS_ERR) the program ends with an error report on
   standard error naming filename and line, and exit status 2.  */
typedef struct st_parameter_common {
  int32_t flags;
  int32_t unit;
  const char *filename;
  int32_t line;
  uint32_t iomsg_len;
  char *iomsg;
  int32_t *iostat;
} st_parameter_common;

/* The parameter block of one output statement.  The caller fills `common`.
   The fields from `rec` to `sign_len` are placeholders: they select
   specifiers that list output never reads, keep the block's layout and stay
   zero.  `u` is the run-time's working area, cleared by st_write.  */
typedef struct st_parameter_dt {
  st_parameter_common common;
  int64_t rec;
  int32_t *size, *iolength;
  void *internal_unit_desc;
  const char *format;
  uint32_t format_len, advance_len;
  const char *advance;
  char *internal_unit;
  uint32_t internal_unit_len, namelist_name_len;
  const char *namelist_name;
  int32_t *id;
  int64_t pos;
  const char *asynchronous;
  uint32_t asynchronous_len, blank_len;
  const char *blank, *decimal;
  uint32_t decimal_len, delim_len;
  const char *delim, *pad;
  uint32_t pad_len, round_len;
  const char *round, *sign;
  uint32_t sign_len;
  union {
    char opaque[192];
    void *align_pointer;
    int64_t align_integer;
  } u;
} st_parameter_dt;

/* One output statement: st_write, one transfer call per item, st_write_done.
   A record that cannot be written (full device, closed descriptor, ...)
   fails the statement with LIBERROR_OS (5000) and the system's text: with
   HAS_IOSTAT the status variable receives the error number, the result bits
   RETURN_ERROR, and the statement returns (HAS_IOMSG: the text); without
   it the program ends with a report on standard error and status 2.  The
   failed statement's record is dropped whole; a descriptor that is not
   ready is waited for.  */
void st_write(st_parameter_dt *dtp) QUADLIST_SYMBOL(st_write) QUADLIST_API;
void st_write_done(st_parameter_dt *dtp) QUADLIST_SYMBOL(st_write_done) QUADLIST_API;

void transfer_character_write(st_parameter_dt *dtp, const void *p, size_t len)
    QUADLIST_SYMBOL(transfer_character_write) QUADLIST_API;
/* kind 4 (binary32), 8 (binary64) or 10 (x87 extended; see the table above) */
void transfer_real_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_real_write) QUADLIST_API;
/* kind 16 */
void transfer_real128_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_real128_write) QUADLIST_API;
/* kind 4, 8 or 10; real part followed by imaginary part */
void transfer_complex_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_complex_write) QUADLIST_API;
/* kind 16 */
void transfer_complex128_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_complex128_write) QUADLIST_API;
/* Any other kind ends the program with the internal error "bad real kind"
   (exit status 3): nothing ties `kind` to the type at `p` here, which is
   what quadlist.hpp's statement object adds.  */

/* ---- Program entry ------------------------------------------------------ */

/* Positions in the options array of set_options.  */
enum {
  QUADLIST_OPTION_WARN_STD,
  QUADLIST_OPTION_ALLOW_STD,
  QUADLIST_OPTION_PEDANTIC,
  QUADLIST_OPTION_BACKTRACE,  /* 1: backtraces in error reports, signal reports */
  QUADLIST_OPTION_SIGN_ZERO,  /* 1: a negative zero is written with its sign */
  QUADLIST_OPTION_BOUNDS_CHECK,
  QUADLIST_OPTION_FPE_SUMMARY,
  QUADLIST_OPTION_COUNT
};

/* The options the demonstration and quadfmt are compiled with, as an
   initialiser:
       static const int32_t opts[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;
       set_options(QUADLIST_OPTION_COUNT, opts);  */
#define QUADLIST_DEFAULT_OPTIONS {10308, 16383, 0, 1, 1, 0, 31}

/* Register the argument vector and the compiled-in options (by position, as
   above; `num` may be smaller than QUADLIST_OPTION_COUNT).  */
void set_args(int argc, char **argv) QUADLIST_SYMBOL(set_args) QUADLIST_API;
void set_options(int num, const int32_t options[]) QUADLIST_SYMBOL(set_options) QUADLIST_API;

/* Print a backtrace of the calling thread on standard error.  */
void quadlist_backtrace(void) QUADLIST_API;

#ifdef __cplusplus
}
#endif

#endif
