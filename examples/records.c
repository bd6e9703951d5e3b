/* A few list-formatted records written through quadlist from C.

   Build against an installed quadlist, either with CMake
       find_package(quadlist REQUIRED)
       target_link_libraries(records PRIVATE quadlist::quadlist)
   or with pkg-config
       cc records.c $(pkg-config --cflags --libs quadlist) -o records  */
#include <quadlist/runtime.h>

#include <string.h>

/* The run-time options the program is compiled with: warn_std, allow_std,
   pedantic, backtrace, sign_zero, bounds_check, fpe_summary.  */
static const int32_t compiled_options[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;

/* The binary128 type of the compiler (kind 16).  */
#if defined(__aarch64__)
typedef long double binary128;
#else
typedef __float128 binary128;
#endif

static void begin(st_parameter_dt *dt, int line) {
  memset(dt, 0, sizeof *dt);
  dt->common.flags = LIST_FORMAT;
  dt->common.unit = 6;
  dt->common.filename = __FILE__;
  dt->common.line = line;
  st_write(dt);
}

int main(int argc, char **argv) {
  st_parameter_dt dt;
  const binary128 one = 1, three = 3;
  const binary128 third_q = one / three;
  const binary128 z[2] = {one, three};
  const double third_d = 1.0 / 3.0;
  const float three_s = 3.0f;

  set_args(argc, argv);
  set_options(QUADLIST_OPTION_COUNT, compiled_options);

  /* Adjacent character items touch.  */
  begin(&dt, __LINE__);
  transfer_character_write(&dt, "quad", 4);
  transfer_character_write(&dt, "list", 4);
  st_write_done(&dt);

  begin(&dt, __LINE__);
  transfer_character_write(&dt, "third =", 7);
  transfer_real_write(&dt, &third_d, 8);
  st_write_done(&dt);

  begin(&dt, __LINE__);
  transfer_real128_write(&dt, &third_q, 16);
  transfer_real_write(&dt, &three_s, 4);
  st_write_done(&dt);

  begin(&dt, __LINE__);
  transfer_complex128_write(&dt, z, 16);
  st_write_done(&dt);

  /* A statement without items: an empty record.  */
  begin(&dt, __LINE__);
  st_write_done(&dt);
  return 0;
}
