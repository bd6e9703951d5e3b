// Writes list records of real and complex items given as bit patterns, one
// output statement on unit 6 per input line:
//
//   OPTIONAL_PLUS SIGN_ZERO ITEM...
//
// ITEM is rK:HEX or cK:HEX,HEX (K = 4, 8, 10, 16; HEX the bit pattern, most
// significant digit first; kind 10: 16 bits of sign and exponent, then the
// 64-bit significand).  The two numbers set options.optional_plus and
// compile_options.sign_zero for the line.  Used by the exactness checks, which
// feed thousands of lines through one process.

#include <quadlist/runtime.h>

#include "runtime/options.h"

#include "pattern.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void transfer(st_parameter_dt *dt, const item &it) {
  if (it.complex)
    (it.kind == 16 ? transfer_complex128_write : transfer_complex_write)(dt, it.value, it.kind);
  else
    (it.kind == 16 ? transfer_real128_write : transfer_real_write)(dt, it.value, it.kind);
}

}  // namespace

int main(int argc, char **argv) {
  static const int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_args(argc, argv);
  set_options(7, compiled_options);
  std::string line;
  int line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    std::istringstream in(line);
    int plus, sign_zero;
    if (!(in >> plus >> sign_zero)) {
      std::fprintf(stderr, "edit_items: line %d: no settings\n", line_number);
      return 1;
    }
    options.optional_plus = plus;
    compile_options.sign_zero = sign_zero;
    std::vector<item> items;
    std::string text;
    while (in >> text) {
      items.emplace_back();
      if (!parse_item(text, &items.back())) {
        std::fprintf(stderr, "edit_items: line %d: bad item %s\n", line_number, text.c_str());
        return 1;
      }
    }
    st_parameter_dt dt = {};
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 6;
    dt.common.filename = "edit_items.cpp";
    dt.common.line = line_number;
    st_write(&dt);
    for (const item &it : items) transfer(&dt, it);
    st_write_done(&dt);
  }
  return 0;
}
