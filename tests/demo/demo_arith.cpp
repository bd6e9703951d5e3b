// For each line "RE IM" (binary128 bit patterns in hexadecimal) prints the
// patterns of 1 / z by the demonstration's Smith division and of z * (1 / z)
// by its complex multiplication: "INV_RE INV_IM PROD_RE PROD_IM".

#include "complex128.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool parse(const std::string &hex, binary128_t *v) {
  if (hex.size() != 32) return false;
  uint64_t hi = std::stoull(hex.substr(0, 16), nullptr, 16);
  uint64_t lo = std::stoull(hex.substr(16), nullptr, 16);
  std::memcpy(v, &lo, 8);
  std::memcpy(reinterpret_cast<char *>(v) + 8, &hi, 8);
  return true;
}

void print(binary128_t v) {
  uint64_t lo, hi;
  std::memcpy(&lo, &v, 8);
  std::memcpy(&hi, reinterpret_cast<char *>(&v) + 8, 8);
  std::printf("%016llX%016llX", static_cast<unsigned long long>(hi),
              static_cast<unsigned long long>(lo));
}

}  // namespace

int main() {
  std::string re, im;
  while (std::cin >> re >> im) {
    complex128 z;
    if (!parse(re, &z.re) || !parse(im, &z.im)) return 1;
    complex128 inv = smith_reciprocal(z);
    complex128 prod = complex_multiply(z, inv);
    for (binary128_t v : {inv.re, inv.im, prod.re}) {
      print(v);
      std::putchar(' ');
    }
    print(prod.im);
    std::putchar('\n');
  }
  return 0;
}
