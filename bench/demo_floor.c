/* The floor of the start-up benchmark: a static program that writes the
   demonstration's 704 bytes, precomputed, in one call and exits.  Whatever
   the demonstration executes beyond this is the cost of its run-time and its
   arithmetic.  */
#include <unistd.h>

static const char records[] =
    " 1/3?  0.333333333333333333333333333333333317      \r\n"
    " 1.0?   1.00000000000000000000000000000000000      \r\n"
    " 3.0?   3.00000000000000000000000000000000000      \r\n"
    " 3.0?   3.00000000    \r\n"
    " 3.0?  0.333333333333333333333333333333333317      \r\n"
    "\r\n"
    "   3.0000000000000000     \r\n"
    "  0.33333333333333331     \r\n"
    "   1.0000000000000000     \r\n"
    "\r\n"
    "                 (1.00000000000000000000000000000000000,3.00000000000000000000000000000000000)\r\n"
    "        (9.999999999999999999999999999999999278E-0002,-0.299999999999999999999999999999999990)   9.99999999999999999999999999999999928E-0002 -0.299999999999999999999999999999999990      \r\n"
    "                (0.999999999999999999999999999999999904,0.00000000000000000000000000000000000)\r\n";

int main(void) {
  return write(1, records, sizeof records - 1) == (ssize_t)(sizeof records - 1) ? 0 : 1;
}
