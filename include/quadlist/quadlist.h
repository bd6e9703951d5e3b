/* quadlist: list-formatted output of binary32, binary64, x87 extended and
   binary128 reals and complex values.

   A program writes one record per output statement:

       st_parameter_dt dt = {0};
       dt.common.flags = LIST_FORMAT;
       dt.common.unit = 6;
       dt.common.filename = "prog.c";
       dt.common.line = 12;
       st_write(&dt);
       transfer_character_write(&dt, "x =", 3);
       transfer_real_write(&dt, &x, 8);
       st_write_done(&dt);

   `main` first calls set_args() and set_options(); the run-time connects the
   standard units before `main` and flushes them at exit.

   Every entry point is exported under the symbol prefix "quadlist_"; the
   short names below are bound to those symbols by assembler labels.

   What an item of each real kind points at, little-endian throughout:

     kind  x86-64 and i686                    aarch64
     4     float                              float
     8     double                             double
     10    long double (x87 extended; 16      the 80-bit x87 bit pattern in
           bytes on x86-64, 12 on i686)       16 bytes, the last 6 ignored
     16    __float128                         long double

   A complex item is two reals of its kind, real part first.  */

#ifndef QUADLIST_QUADLIST_H
#define QUADLIST_QUADLIST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUADLIST_SYMBOL(name) __asm__("quadlist_" #name)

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
void st_write(st_parameter_dt *dtp) QUADLIST_SYMBOL(st_write);
void st_write_done(st_parameter_dt *dtp) QUADLIST_SYMBOL(st_write_done);

void transfer_character_write(st_parameter_dt *dtp, const void *p, size_t len)
    QUADLIST_SYMBOL(transfer_character_write);
/* kind 4 (binary32), 8 (binary64) or 10 (x87 extended; see the table above) */
void transfer_real_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_real_write);
/* kind 16 (binary128) */
void transfer_real128_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_real128_write);
/* real part followed by imaginary part; kind 4, 8 or 10 */
void transfer_complex_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_complex_write);
void transfer_complex128_write(st_parameter_dt *dtp, const void *p, int kind)
    QUADLIST_SYMBOL(transfer_complex128_write);

/* Program entry: register the argument vector and the compiled-in options
   (warn_std, allow_std, pedantic, backtrace, sign_zero, bounds_check,
   fpe_summary, by position).  */
void set_args(int argc, char **argv) QUADLIST_SYMBOL(set_args);
void set_options(int num, const int32_t options[]) QUADLIST_SYMBOL(set_options);

/* Print a backtrace of the calling thread on standard error.  */
void backtrace(void) QUADLIST_SYMBOL(backtrace);

#ifdef __cplusplus
}
#endif

#endif
