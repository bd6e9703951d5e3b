/* The C counterpart of bench/item_cost.cpp: the same records, each value
   through one snprintf with the conversion its layout needs, placed
   right-aligned in a blanked field of 25 characters, and each record handed
   to stdout (stdio, default buffering) with one fwrite.

     item_cost_stdio ITEMS RECORDS  */
#include <stdio.h>
#include <stdlib.h>

#include "item_values.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  int items = atoi(argv[1]);
  long records = atol(argv[2]);
  static struct item_values values;
  fill_item_values(&values);
  char *record = malloc((size_t)items * 26 + 3);
  if (record == NULL) return 1;
  int i = 0;
  for (long r = 0; r < records; ++r) {
    size_t n = 0;
    for (int k = 0; k < items; ++k) {
      char text[64];
      int len = snprintf(text, sizeof text, values.f_layout[i] ? "%+-#.*f" : "%+-#.*e",
                         values.precision[i], values.x[i]);
      record[n++] = ' ';
      memset(record + n, ' ', 25);
      memcpy(record + n + 25 - len, text, (size_t)len);
      n += 25;
      i = (i + 1) % item_value_count;
    }
    record[n++] = '\r';
    record[n++] = '\n';
    fwrite(record, 1, n, stdout);
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
