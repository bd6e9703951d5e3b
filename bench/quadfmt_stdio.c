/* The stdio way of doing what `quadfmt` does for binary128 and binary64
   items: reads lines "r16:0x" + 32 hex digits or "r8:0x" + 16 hex digits (the
   bit pattern, most significant digit first) and writes each value as one
   list-formatted record, " " + field + CR LF, through quadmath_snprintf
   (binary128) or snprintf (binary64) and stdout with a 64 KiB buffer.  The
   bulk benchmarks run it against quadfmt on the same input.  */
#include "list_fields.h"

#include <stdint.h>
#include <stdlib.h>

static int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Parses `digits` hex digits at p into words (most significant first);
   0 on success.  */
static int parse_hex(const char *p, int digits, uint64_t *half) {
  for (int i = 0; i < digits; ++i) {
    int v = hex_digit((unsigned char)p[i]);
    if (v < 0) return -1;
    half[i / 16] = half[i / 16] << 4 | (uint64_t)v;
  }
  return 0;
}

/* Parses "r16:0x" + 32 hex digits or "r8:0x" + 16 hex digits into x (a
   binary64 value widens exactly); the kind's fields in *kind, 0 on success.  */
static int parse_line(const char *line, size_t len, __float128 *x, const struct lf_kind **kind) {
  uint64_t half[2] = {0, 0};
  if (len == 38 && memcmp(line, "r16:0x", 6) == 0) {
    if (parse_hex(line + 6, 32, half) != 0) return -1;
    uint64_t mem[2] = {half[1], half[0]}; /* little-endian: low half first */
    memcpy(x, mem, sizeof *x);
    *kind = &lf_r16;
    return 0;
  }
  if (len == 21 && memcmp(line, "r8:0x", 5) == 0) {
    if (parse_hex(line + 5, 16, half) != 0) return -1;
    double d;
    memcpy(&d, half, sizeof d);
    *x = d;
    *kind = &lf_r8;
    return 0;
  }
  return -1;
}

int main(void) {
  char line[256];
  char rec[64];
  long lineno = 0;
  int status = 0;
  static char outbuf[64 * 1024];
  setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
  while (fgets(line, sizeof line, stdin)) {
    size_t len = strlen(line);
    ++lineno;
    if (len && line[len - 1] == '\n') --len;
    if (len && line[len - 1] == '\r') --len;
    __float128 x;
    const struct lf_kind *kind;
    if (parse_line(line, len, &x, &kind) != 0) {
      fprintf(stderr, "quadfmt_stdio: line %ld: not an r16:0x or r8:0x item\n", lineno);
      status = 1;
      continue;
    }
    rec[0] = ' ';
    int n = 1 + lf_real(rec + 1, kind, x, kind == &lf_r16);
    rec[n++] = '\r';
    rec[n++] = '\n';
    fwrite(rec, 1, (size_t)n, stdout);
  }
  if (fflush(stdout) != 0) return 1;
  return status;
}
