/* quadlist: list-formatted output of binary32, binary64, x87 extended and
   binary128 reals and complex values.

   Two ways in.

   One value at a time, into a buffer of the caller (thread-safe, no
   allocation, no locale, no environment, no unit):

       char field[QUADLIST_BUFFER_SIZE];
       quadlist_format(field, sizeof field, x);          kind from the type
       quadlist_format_real(field, sizeof field, &x, 8, QUADLIST_TRIM);

   One record per output statement, on a unit (unit 6 is standard output):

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
   "fort.n" in the working directory; a negative one is an error.  C++
   programs have <quadlist/quadlist.hpp>, which ties every item's kind to its
   type.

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

#include <float.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <quadlist/version.h>

#if defined(__GNUC__) && !defined(_WIN32)
#define QUADLIST_API __attribute__((visibility("default")))
#else
#define QUADLIST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QUADLIST_SYMBOL(name) __asm__("quadlist_" #name)

/* ---- One value at a time ------------------------------------------------ */

/* Flags of quadlist_format_real and quadlist_format_complex.  */
#define QUADLIST_PLUS 1u          /* "+" before non-negative values */
#define QUADLIST_DECIMAL_COMMA 2u /* "," as decimal character, ";" between complex parts */
#define QUADLIST_TRIM 4u          /* no padding blanks before or after the text */

/* Room for the longest field (a complex value of kind 16: 93 characters)
   and its terminating NUL.  */
#define QUADLIST_BUFFER_SIZE 94

/* The field of one real value of kind 4, 8, 10 or 16 at `value`, exactly as
   a list-formatted record holds it (without the record's leading blank or a
   separator): 16, 25, 30 or 45 characters, or without padding blanks under
   QUADLIST_TRIM.  Like snprintf: writes at most size - 1 characters and a
   terminating NUL when size > 0, and returns the length of the whole field,
   or -1 for any other kind.  A negative zero keeps its sign unless the
   program switched sign_zero off through set_options.  */
int quadlist_format_real(char *buf, size_t size, const void *value, int kind, unsigned flags)
    QUADLIST_API;
/* The same for a complex value (real part first) of kind 4, 8, 10 or 16:
   "(re,im)" right-aligned in 2w + 3 characters (35, 53, 63 or 93).  */
int quadlist_format_complex(char *buf, size_t size, const void *value, int kind, unsigned flags)
    QUADLIST_API;

/* ---- Standard layouts of one real value --------------------------------- */

/* Layouts of quadlist_to_chars, the values of C++'s std::chars_format.  */
#define QUADLIST_CHARS_SHORTEST 0   /* fixed or scientific, whichever is shorter */
#define QUADLIST_CHARS_SCIENTIFIC 1 /* d.ddde+XX */
#define QUADLIST_CHARS_FIXED 2      /* ddd.ddd */
#define QUADLIST_CHARS_GENERAL 3    /* as printf's %g */
#define QUADLIST_CHARS_HEX 4        /* h.hhhp+X, as printf's %a without "0x" */

/* Where the text ends, and 0 or an error number: EOVERFLOW when the range
   is too short (ptr is then `last` and the range's contents unspecified),
   EINVAL for an unknown kind or layout, or a precision with
   QUADLIST_CHARS_SHORTEST.  */
typedef struct quadlist_to_chars_result {
  char *ptr;
  int ec;
} quadlist_to_chars_result;

/* The real value of kind 4, 8, 10 or 16 at `value` as text in
   [first, last), without a terminating NUL, exactly as C++'s
   std::to_chars(first, last, x, format, precision) writes it: precision -1
   gives the shortest digits that read back as the same value (nearest of
   those), any other precision rounds the exact value to nearest, ties to
   even, for any number of digits.  Thread-safe, no allocation, no locale.  */
quadlist_to_chars_result quadlist_to_chars(char *first, char *last, const void *value, int kind,
                                           int format, int precision) QUADLIST_API;

/* ---- printf with every real kind ---------------------------------------- */

/* The C library's snprintf and vsnprintf, with %e %E %f %F %g %G %a %A of
   double, long double ("L") and __float128 ("Q", where it is a type of its
   own) written exactly, every digit correctly rounded, with all flags,
   widths and precisions ("*" included); %n and %% here, and every other
   conversion by the C library, one at a time.  Positional arguments
   ("%1$d") are not supported.  As with quadmath_snprintf, a negative "*"
   width of a "Q" conversion counts as no width.  Returns the length of the whole text (at
   most size - 1 characters and a NUL are written), or -1 for a conversion
   it does not know.  Thread-safe; no locale: the decimal point is '.'.  */
int quadlist_snprintf(char *buf, size_t size, const char *format, ...) QUADLIST_API;
int quadlist_vsnprintf(char *buf, size_t size, const char *format, va_list ap) QUADLIST_API;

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
   Every transfer call after a failure does nothing.  Without a status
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

/* ---- The kind from the type (C11) --------------------------------------- */

/* QUADLIST_LDBL_KIND: the kind of long double, 0 where no kind matches it.
   QUADLIST_HAS_FLOAT128: __float128 is a type of its own.  */
#if LDBL_MANT_DIG == 64
#define QUADLIST_LDBL_KIND 10
#elif LDBL_MANT_DIG == 113
#define QUADLIST_LDBL_KIND 16
#elif LDBL_MANT_DIG == 53
#define QUADLIST_LDBL_KIND 8
#else
#define QUADLIST_LDBL_KIND 0
#endif
#if defined(__SIZEOF_FLOAT128__) && LDBL_MANT_DIG != 113
#define QUADLIST_HAS_FLOAT128 1
#else
#define QUADLIST_HAS_FLOAT128 0
#endif

#if !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L

/* quadlist_format(buf, size, x) and quadlist_format_flags(buf, size, x, flags):
   quadlist_format_real or quadlist_format_complex with the kind of x's type.
   A type without a kind (an integer, a pointer) does not compile.  */
#define QUADLIST_DEFINE_FORMAT_(name, type, fn, kind)                       \
  static inline int name(char *buf, size_t size, type x, unsigned flags) { \
    return fn(buf, size, &x, kind, flags);                                 \
  }
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_float, float, quadlist_format_real, 4)
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_double, double, quadlist_format_real, 8)
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_complex_float, float _Complex, quadlist_format_complex, 4)
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_complex_double, double _Complex, quadlist_format_complex,
                        8)
#if QUADLIST_LDBL_KIND
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_long_double, long double, quadlist_format_real,
                        QUADLIST_LDBL_KIND)
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_complex_long_double, long double _Complex,
                        quadlist_format_complex, QUADLIST_LDBL_KIND)
#define QUADLIST_GENERIC_LDBL_                             \
  long double: quadlist_format_of_long_double,             \
  long double _Complex: quadlist_format_of_complex_long_double,
#else
#define QUADLIST_GENERIC_LDBL_
#endif
#if QUADLIST_HAS_FLOAT128
/* The compiler's complex binary128 (libquadmath's __complex128).  */
typedef _Complex float __attribute__((mode(TC))) quadlist_complex128;
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_float128, __float128, quadlist_format_real, 16)
QUADLIST_DEFINE_FORMAT_(quadlist_format_of_complex128, quadlist_complex128,
                        quadlist_format_complex, 16)
#define QUADLIST_GENERIC_FLOAT128_                \
  __float128: quadlist_format_of_float128,        \
  quadlist_complex128: quadlist_format_of_complex128,
#else
#define QUADLIST_GENERIC_FLOAT128_
#endif

#define quadlist_format_flags(buf, size, x, flags)                   \
  _Generic((x),                                                      \
      float: quadlist_format_of_float,                               \
      double: quadlist_format_of_double,                             \
      QUADLIST_GENERIC_LDBL_                                         \
      QUADLIST_GENERIC_FLOAT128_                                     \
      float _Complex: quadlist_format_of_complex_float,              \
      double _Complex: quadlist_format_of_complex_double)(buf, size, x, flags)
#define quadlist_format(buf, size, x) quadlist_format_flags(buf, size, x, 0u)

#endif /* C11 */

#endif
