/* The value API on one platform, for a comparison across platforms: reads
   tokens rK:0xHEX and cK:0xHEX,0xHEX (one per line; blank lines skipped),
   lays each value out in memory as the platform documents it, and writes,
   for each flag combination, the field of quadlist_format_real or
   quadlist_format_complex between bars, and for a real the text of
   quadlist_to_chars in each format (shortest digits and chosen precisions),
   one line per token.

   The layout here is written out from the platform table of the README (the
   machine's own byte order; kind 10 as the 80-bit pattern, on a big-endian
   machine sign and exponent first), independently of the library; before
   reading any input the child checks it against the compiler's own types
   where the platform has them, and exits with status 3 if they disagree.  */
#include <quadlist/quadlist.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int big_endian(void) {
  const uint16_t one = 1;
  unsigned char b[2];
  memcpy(b, &one, 2);
  return b[0] == 0;
}

/* n bytes of v at p, in the machine's byte order.  */
static void put(unsigned char *p, uint64_t v, int n) {
  int k;
  for (k = 0; k < n; ++k) p[big_endian() ? n - 1 - k : k] = (unsigned char)(v >> (8 * k));
}

static int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* "0x" and 2 x bytes hex digits into high:low (the pattern's top 64 bits
   above its low 64); the end of the pattern, or NULL.  */
static const char *read_hex(const char *s, int kind, uint64_t *high, uint64_t *low) {
  int digits = kind == 10 ? 20 : 2 * kind, i;
  if (s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return NULL;
  s += 2;
  *high = *low = 0;
  for (i = 0; i < digits; ++i) {
    int d = hex_value((unsigned char)s[i]);
    if (d < 0) return NULL;
    *high = *high << 4 | *low >> 60;
    *low = *low << 4 | (uint64_t)d;
  }
  return s + digits;
}

/* The value of the pattern high:low of the kind at p (16 bytes of room).  */
static void lay_out(unsigned char *p, int kind, uint64_t high, uint64_t low) {
  memset(p, 0, 16);
  switch (kind) {
    case 4: put(p, low, 4); break;
    case 8: put(p, low, 8); break;
    case 10:
      if (big_endian()) {
        put(p, high, 2);
        put(p + 2, low, 8);
      } else {
        put(p, low, 8);
        put(p + 8, high, 2);
      }
      break;
    default:
      put(p + (big_endian() ? 8 : 0), low, 8);
      put(p + (big_endian() ? 0 : 8), high, 8);
      break;
  }
}

/* The layout against the compiler's types: 1.5 in each kind it has.  */
static int layout_matches_the_types(void) {
  unsigned char b[16];
  float f = 1.5f;
  double d = 1.5;
  int ok = 1;
  lay_out(b, 4, 0, 0x3FC00000u);
  ok &= memcmp(b, &f, sizeof f) == 0;
  lay_out(b, 8, 0, 0x3FF8000000000000u);
  ok &= memcmp(b, &d, sizeof d) == 0;
#if QUADLIST_LDBL_KIND == 16
  {
    long double q = 1.5L;
    lay_out(b, 16, 0x3FFF800000000000u, 0);
    ok &= memcmp(b, &q, sizeof q) == 0;
  }
#elif QUADLIST_LDBL_KIND == 10
  {
    long double x = 1.5L;
    lay_out(b, 10, 0x3FFF, 0xC000000000000000u);
    ok &= memcmp(b, &x, 10) == 0;
  }
#endif
  return ok;
}

/* A long text (the fixed layouts of the widest values take thousands of
   digits) as its length and FNV-1a hash, so the output stays small and is
   still compared byte for byte.  */
static void print_text(const char *text, size_t n) {
  uint32_t hash = 2166136261u;
  size_t i;
  if (n <= 80) {
    printf("%.*s", (int)n, text);
    return;
  }
  for (i = 0; i < n; ++i) hash = (hash ^ (unsigned char)text[i]) * 16777619u;
  printf("#%lu:%08lx", (unsigned long)n, (unsigned long)hash);
}

/* quadlist_to_chars in every format, without and with a precision.  */
static void write_chars(const unsigned char *value, int kind) {
  static const int formats[][2] = {
      {QUADLIST_CHARS_SHORTEST, -1}, {QUADLIST_CHARS_SCIENTIFIC, -1}, {QUADLIST_CHARS_FIXED, -1},
      {QUADLIST_CHARS_GENERAL, -1},  {QUADLIST_CHARS_HEX, -1},        {QUADLIST_CHARS_SCIENTIFIC, 0},
      {QUADLIST_CHARS_SCIENTIFIC, 6}, {QUADLIST_CHARS_SCIENTIFIC, 16},
      {QUADLIST_CHARS_SCIENTIFIC, 45}, {QUADLIST_CHARS_FIXED, 3},     {QUADLIST_CHARS_FIXED, 40},
      {QUADLIST_CHARS_GENERAL, 1},   {QUADLIST_CHARS_GENERAL, 25},    {QUADLIST_CHARS_HEX, 0},
      {QUADLIST_CHARS_HEX, 7}};
  static char text[12000];
  size_t i;
  for (i = 0; i < sizeof formats / sizeof formats[0]; ++i) {
    quadlist_to_chars_result r =
        quadlist_to_chars(text, text + sizeof text, value, kind, formats[i][0], formats[i][1]);
    printf("|%d:", r.ec);
    if (r.ec == 0) print_text(text, (size_t)(r.ptr - text));
  }
}

static void write_fields(const unsigned char *value, int kind, int complex_item) {
  static const unsigned flag_sets[] = {0, QUADLIST_PLUS, QUADLIST_DECIMAL_COMMA, QUADLIST_TRIM};
  char field[QUADLIST_BUFFER_SIZE];
  size_t i;
  for (i = 0; i < sizeof flag_sets / sizeof flag_sets[0]; ++i) {
    int n = complex_item ? quadlist_format_complex(field, sizeof field, value, kind, flag_sets[i])
                         : quadlist_format_real(field, sizeof field, value, kind, flag_sets[i]);
    printf("|%s|%d", field, n);
  }
  if (!complex_item) write_chars(value, kind);
  printf("\n");
}

int main(void) {
  char line[256];
  if (!layout_matches_the_types()) {
    fprintf(stderr, "value_child: the layout disagrees with the compiler's types\n");
    return 3;
  }
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned char value[32];
    uint64_t high, low;
    int kind;
    char type;
    const char *s;
    if (line[0] == '\n') continue;
    if (sscanf(line, "%c%d:", &type, &kind) != 2 || (type != 'r' && type != 'c')) return 2;
    s = strchr(line, ':') + 1;
    if ((s = read_hex(s, kind, &high, &low)) == NULL) return 2;
    lay_out(value, kind, high, low);
    if (type == 'c') {
      /* the imaginary part at the kind's storage size */
      size_t part = kind == 10 ? (QUADLIST_LDBL_KIND == 10 ? sizeof(long double) : 16)
                               : (size_t)kind;
      if (*s++ != ',' || (s = read_hex(s, kind, &high, &low)) == NULL) return 2;
      lay_out(value + part, kind, high, low);
    }
    write_fields(value, kind, type == 'c');
  }
  return 0;
}
