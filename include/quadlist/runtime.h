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
   quadlist_strerror(code) gives the code's message afterwards (the
   message variable may hold a more particular one: "Cannot write to file
   opened for READ" for code 5007).  Every transfer call after a failure
   does nothing.  Without a status variable (and without HAS_ERR) the
   program ends with an error report on standard error naming filename and
   line, and exit status 2.  */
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

/* Text written as it is, as an item of its own that is separated from the
   items around it as a value is (character items next to each other touch):
   a value the program has formatted itself, with quadlist_format_conversion
   say, in place of its list field.  */
void quadlist_transfer_text_write(st_parameter_dt *dtp, const char *p, size_t len) QUADLIST_API;

/* Ends the record under way and begins the next one in the same statement,
   as a slash in an explicit format does: the record goes to the unit's
   stream whole, exactly as st_write_done would hand it over, and the next
   item begins a new record with its leading blank.  A program that writes
   many records in a row saves a statement's set-up for each one.  Nothing
   happens once the statement has failed; a failed write of the record fails
   the statement.  */
void quadlist_next_record(st_parameter_dt *dtp) QUADLIST_API;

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

/* ---- Unit settings, FLUSH, a statement given up -------------------------- */

/* A program's own choices in place of the environment's, made after
   set_options and before the first statement on the unit (a tool's
   command-line options).  Each returns 0, or -1 for a value it refuses (a
   negative unit number, an empty separator, ...).  */

/* The text between a record's items for every unit (one blank by default).
   The text is not copied: it must stay valid for the whole run.  */
int quadlist_set_list_separator(const char *text, size_t len) QUADLIST_API;
/* The length of the separator in use (the environment's, or the above).  */
size_t quadlist_list_separator_length(void) QUADLIST_API;
/* 1: a plus sign before non-negative numbers in every record.  */
void quadlist_set_optional_plus(int on) QUADLIST_API;
/* 1: the unit writes a decimal comma, and ';' between complex parts.  */
int quadlist_set_unit_decimal_comma(int unit, int on) QUADLIST_API;
/* The line end of the unit's records.  */
#define QUADLIST_RECORD_END_CRLF 0
#define QUADLIST_RECORD_END_LF 1
int quadlist_set_unit_record_end(int unit, int end) QUADLIST_API;
/* Lets a connected unit gather records into writes of up to half of
   `buffer_size` bytes whatever its descriptor (a terminal, a pipe); the
   program then issues quadlist_flush before it waits for input, so that a
   reader sees every record made so far.  -1 when the unit is not connected
   or writes unbuffered.  */
int quadlist_gather_unit_output(int unit, size_t buffer_size) QUADLIST_API;

/* The FLUSH statement: writes out what unit cmp->unit still holds of
   completed records (fill `flags`, `unit`, `filename`, `line` and the status
   variable as for st_write).  A failed write fails the statement as any
   statement fails.  */
void quadlist_flush(st_parameter_common *cmp) QUADLIST_API;

/* Gives up the statement under way (between st_write and st_write_done):
   it fails with LIBERROR_OS and the text of the system error `error`, so
   that its record is dropped.  A record that grew past QUADLIST_LONG_RECORD
   bytes may have gone out in part already: the program ends that line with
   an empty record of its own.  */
void quadlist_fail_statement(st_parameter_dt *dtp, int error) QUADLIST_API;
/* A record under way goes out in parts once it holds this many bytes.  */
#define QUADLIST_LONG_RECORD 524288

#ifdef __cplusplus
}
#endif

#endif
