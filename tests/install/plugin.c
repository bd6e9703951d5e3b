/* A shared object with quadlist's static library linked in: one record on
   unit 6 through a statement, and one field through the value API.  */
#include <quadlist/runtime.h>

int plugin_run(char *field, size_t size) {
  const double third = 1.0 / 3.0;
  st_parameter_dt dt = {0};
  dt.common.flags = LIST_FORMAT;
  dt.common.unit = 6;
  dt.common.filename = __FILE__;
  dt.common.line = __LINE__;
  st_write(&dt);
  transfer_character_write(&dt, "plugin", 6);
  transfer_real_write(&dt, &third, 8);
  st_write_done(&dt);
  return quadlist_format_flags(field, size, 0.25f, QUADLIST_TRIM);
}
