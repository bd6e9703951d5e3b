/* The stdio way of doing what `quadfmt` does for binary128 items: reads lines
   "r16:0x" + 32 hex digits (the bit pattern, most significant digit first)
   and writes each value as one list-formatted record, " " + 45-character
   field + CR LF, through quadmath_snprintf and stdout with its default
   buffering.  The bulk benchmark runs it against quadfmt on the same input.  */
#include "list_fields.h"

#include <stdint.h>
#include <stdlib.h>

static int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Parses "r16:0x" + 32 hex digits into x; 0 on success.  */
static int parse_r16(const char *line, size_t len, __float128 *x) {
  uint64_t half[2] = {0, 0}; /* most significant first */
  if (len != 38 || memcmp(line, "r16:0x", 6) != 0) return -1;
  for (int i = 0; i < 32; ++i) {
    int v = hex_digit((unsigned char)line[6 + i]);
    if (v < 0) return -1;
    half[i / 16] = half[i / 16] << 4 | (uint64_t)v;
  }
  uint64_t mem[2] = {half[1], half[0]}; /* little-endian: low half first */
  memcpy(x, mem, sizeof *x);
  return 0;
}

int main(void) {
  char line[256];
  char rec[64];
  long lineno = 0;
  int status = 0;
  while (fgets(line, sizeof line, stdin)) {
    size_t len = strlen(line);
    ++lineno;
    if (len && line[len - 1] == '\n') --len;
    if (len && line[len - 1] == '\r') --len;
    __float128 x;
    if (parse_r16(line, len, &x) != 0) {
      fprintf(stderr, "quadfmt_stdio: line %ld: not an r16:0x item\n", lineno);
      status = 1;
      continue;
    }
    rec[0] = ' ';
    int n = 1 + lf_real(rec + 1, &lf_r16, x, 1);
    rec[n++] = '\r';
    rec[n++] = '\n';
    fwrite(rec, 1, (size_t)n, stdout);
  }
  if (fflush(stdout) != 0) return 1;
  return status;
}
