/* Calls into the shared object of plugin.c.  */
#include <stddef.h>
#include <stdio.h>

int plugin_run(char *field, size_t size);

int main(void) {
  char field[32];
  int n = plugin_run(field, sizeof field);
  printf("%d [%s]\n", n, field);
  return 0;
}
