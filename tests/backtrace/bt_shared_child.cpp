// A program on the shared run-time that uses its public interface alone, for
// the full backtrace of a dynamic program (also of its copy without debug
// information).  argv[1] picks the way:
//   full            a full backtrace through helper -> MAIN__ -> main
//   bad-statement   a statement with a real of kind 7 in bad_statement,
//                   called from main: an internal error with its backtrace
#include <quadlist/runtime.h>

#include <cstdint>
#include <cstring>

namespace bt_shared_child {
__attribute__((noinline)) void helper(int depth) {
  quadlist_backtrace();
  __asm__ volatile("" : : "r"(depth));  // keeps the call out of tail position
}

__attribute__((noinline)) void bad_statement() {
  st_parameter_dt dt;
  std::memset(&dt, 0, sizeof dt);
  dt.common.flags = LIST_FORMAT;
  dt.common.unit = 6;
  dt.common.filename = __FILE__;
  dt.common.line = __LINE__;
  st_write(&dt);
  const double x = 1;
  transfer_real_write(&dt, &x, 7);
  st_write_done(&dt);
  __asm__ volatile("");
}
}  // namespace bt_shared_child

extern "C" __attribute__((noinline)) void MAIN__() {
  bt_shared_child::helper(1);
  __asm__ volatile("");
}

int main(int argc, char **argv) {
  static const int32_t options[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;
  set_args(argc, argv);
  set_options(QUADLIST_OPTION_COUNT, options);
  if (argc < 2) return 95;
  if (!std::strcmp(argv[1], "full")) MAIN__();
  if (!std::strcmp(argv[1], "bad-statement")) bt_shared_child::bad_statement();
  __asm__ volatile("");
  return 0;
}
