// A plug-in with the run-time linked in (the static library), as a host
// program loads it: plugin_start registers the run-time's options, and with
// them its fatal-signal handlers.
#include <quadlist/runtime.h>

extern "C" __attribute__((visibility("default"))) void plugin_start() {
  static const int32_t options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_options(7, options);
}
