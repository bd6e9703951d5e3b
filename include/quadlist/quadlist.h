/* quadlist: list-formatted output of binary32, binary64, x87 extended and
   binary128 reals and complex values: the value API.

   One value at a time, into a buffer of the caller (thread-safe, no
   allocation, no locale, no environment, no unit):

       char field[QUADLIST_BUFFER_SIZE];
       quadlist_format(field, sizeof field, x);          kind from the type (C11)
       quadlist_format_real(field, sizeof field, &x, 8, QUADLIST_TRIM);

   This header declares only names that begin with quadlist_ or QUADLIST_,
   so it fits beside any program's own names.  Output statements (records on
   units, with the statement block and its entry points) are declared by
   <quadlist/runtime.h>, which includes this header; C++ programs have
   <quadlist/quadlist.hpp> (C++17 or later), which ties every value's kind
   to its type.

   What a value of each real kind is, in the machine's own byte order
   (little-endian on x86 and aarch64, big-endian on s390x):

     kind  x86-64 and i686          aarch64              s390x
     4     float                    float                float
     8     double                   double               double
     10    long double (x87         the 80-bit x87       the 80-bit pattern in
           extended; 16 bytes on    pattern in 16        16 bytes, most
           x86-64, 12 on i686)      bytes, the last 6    significant byte first
                                    ignored              (sign and exponent,
                                                         then the significand),
                                                         the last 6 ignored
     16    __float128               long double          long double

   A complex value is two reals of its kind, real part first.  */

#ifndef QUADLIST_QUADLIST_H
#define QUADLIST_QUADLIST_H

#include <float.h>
#include <stddef.h>

#include <quadlist/version.h>

#if defined(__GNUC__) && !defined(_WIN32)
#define QUADLIST_API __attribute__((visibility("default")))
#else
#define QUADLIST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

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
   terminating NUL when size > 0, and returns the length of the whole field.
   For any other kind it returns -1 and leaves an empty string (a NUL at
   buf[0] when size > 0); `value` is then not read.  A negative zero keeps
   its sign unless the program switched sign_zero off (set_options in
   <quadlist/runtime.h>).  */
int quadlist_format_real(char *buf, size_t size, const void *value, int kind, unsigned flags)
    QUADLIST_API;
/* The same for a complex value (real part first) of kind 4, 8, 10 or 16:
   "(re,im)" right-aligned in 2w + 3 characters (35, 53, 63 or 93); -1 and
   an empty string for any other kind.  */
int quadlist_format_complex(char *buf, size_t size, const void *value, int kind, unsigned flags)
    QUADLIST_API;

/* ---- Layouts of a real value ----------------------------------------- */

/* The layouts of quadlist_to_chars and the formats of quadlist_from_chars:
   the values of C++'s std::chars_format (with 0 for the shortest text).  */
#define QUADLIST_CHARS_SHORTEST 0   /* written: fixed or scientific, whichever is shorter */
#define QUADLIST_CHARS_SCIENTIFIC 1 /* d.ddde+XX; read: digits [. digits] e [+|-] digits */
#define QUADLIST_CHARS_FIXED 2      /* ddd.ddd; read: digits [. digits], no exponent */
#define QUADLIST_CHARS_GENERAL 3    /* written as printf's %g; read: either */
#define QUADLIST_CHARS_HEX 4        /* h.hhhp+X, printf's %a without "0x"; read:
                                       hexdigits [. hexdigits] [p [+|-] digits] */

/* ---- Text to values ----------------------------------------------------- */

/* Added to a format: a number out of range is still stored, rounded (to
   infinity, zero or a subnormal value), as strtod stores it; the result is
   still ERANGE.  */
#define QUADLIST_CHARS_STORE_OUT_OF_RANGE 8

/* Reads the longest prefix of [first, last) that is a real number of the
   format (above; an optional '-' first; no '+', no blank), or "inf",
   "infinity", "nan" or "nan(chars)" in any case, as a value of kind 4, 8, 10
   or 16, correctly rounded to nearest, ties to even, and stores it at
   `value` (the kind's storage, as in the table above).  C++'s
   std::from_chars, as a function:
     0       read; *end (when end is not null) points behind the text read
     EINVAL  no number at first (or a bad kind or format); *end = first,
             *value untouched
     ERANGE  the number rounds to infinity or to zero (kinds 10 and 16: or
             is inexact below the smallest normal value; or a NaN's chars
             read as a number beyond 64 bits); *end behind the text read,
             *value untouched
   (EINVAL and ERANGE from <errno.h>.)  Any number of digits is read in
   constant memory, with no allocation and no locale.  NaN: kinds 4 and 8 give
   the default quiet NaN (under QUADLIST_CHARS_HEX the positive one of
   payload 1); kinds 10 and 16 take the chars, when they read whole as an
   unsigned number (0x hexadecimal, 0 octal, else decimal), as the payload
   below the quiet bit: the C++ library's rules for float, double and long
   double.  */
int quadlist_from_chars(const char *first, const char *last, void *value, int kind, int format,
                        const char **end) QUADLIST_API;

/* ---- Values to text ----------------------------------------------------- */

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
/* `ap` is a va_list (<stdarg.h>), named here by the compiler's own type so
   that this header defines no names of <stdarg.h>.  */
int quadlist_vsnprintf(char *buf, size_t size, const char *format, __builtin_va_list ap)
    QUADLIST_API;

/* One printf conversion of the real value of kind 4, 8, 10 or 16 at `value`
   (the kind's storage, as in the table above), for a program that has a
   value's bytes rather than its type: `conversion` is "%", any flags of
   "-+ #0", an optional width and ".precision" (no "*", no length), and one of
   e E f F g G a A.  As quadlist_snprintf would write the value under that
   conversion with the kind's length ("L" for 10, "Q" for 16), with snprintf's
   contract; -1 for any other conversion or kind.  */
int quadlist_format_conversion(char *buf, size_t size, const char *conversion, const void *value,
                               int kind) QUADLIST_API;

/* ---- Status codes ------------------------------------------------------ */

/* The message of a status code that an output statement stores in its
   status variable: the run-time's own codes (5000 and up, and 0, -1, -2)
   and the system's error numbers (errno values) that an operating-system
   failure stores.  It is the code's own message, which the statement's
   message variable holds unless the failure had a more particular one.
   Any other code from 1 to 4999 gives the system's text for that number
   (glibc's "Unknown error 4999"), any other code "Unknown error code".
   The text is static, or, for a system error number, in a buffer of the
   calling thread that the next call on that thread reuses; it is never a
   null pointer.  */
const char *quadlist_strerror(int iostat) QUADLIST_API;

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
