/* One value at a time into a buffer, from C: the kind follows from the
   type.  Prints each field between brackets.

       cc format.c $(pkg-config --cflags --libs quadlist) -o format  */
#include <quadlist/quadlist.h>

#include <complex.h>
#include <stdio.h>

int main(void) {
  char field[QUADLIST_BUFFER_SIZE];
  double third = 1.0 / 3.0;
  float tenth = 0.1f;
  double _Complex z = 1.0 - 0.5 * I;
  long double big = 1e300L;

  quadlist_format(field, sizeof field, third);
  printf("[%s]\n", field);
  quadlist_format_flags(field, sizeof field, tenth, QUADLIST_PLUS | QUADLIST_TRIM);
  printf("[%s]\n", field);
  quadlist_format_flags(field, sizeof field, z, QUADLIST_DECIMAL_COMMA);
  printf("[%s]\n", field);
  /* Like snprintf: the length of the whole field, whatever fits.  */
  int n = quadlist_format(field, 8, big);
  printf("[%s] %d\n", field, n);
#if QUADLIST_HAS_FLOAT128
  __float128 q = 1;
  q /= 3;
  quadlist_format_flags(field, sizeof field, q, QUADLIST_TRIM);
  printf("[%s]\n", field);
#endif
  return 0;
}
