// Instructions per binary64 item through the run-time, for the callgrind
// comparison of bench/run_bench.py against bench/item_cost_stdio.c.
//
//   item_cost ITEMS RECORDS
//
// writes RECORDS records of ITEMS binary64 items each to unit 6 (standard
// output, a regular file in the benchmark).  The values are generated before
// the first statement, cycled through a fixed table, so the count of two runs
// that differ only in RECORDS differs by the statements alone.
#include <quadlist/runtime.h>

#include <cstdlib>

#include "item_values.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  int items = std::atoi(argv[1]);
  long records = std::atol(argv[2]);
  static const int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_args(argc, argv);
  set_options(7, compiled_options);

  static item_values values;
  fill_item_values(&values);
  st_parameter_dt dt = {};
  int i = 0;
  for (long r = 0; r < records; ++r) {
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 6;
    dt.common.filename = "bench/item_cost.cpp";
    dt.common.line = __LINE__;
    st_write(&dt);
    for (int n = 0; n < items; ++n) {
      transfer_real_write(&dt, &values.x[i], 8);
      i = (i + 1) % item_value_count;
    }
    st_write_done(&dt);
  }
  return 0;
}
