// Cost of the standard layouts, beside the library each replaces:
//
//   layouts_cost CASE quadlist|reference
//       1000 values of the case through bench_layout, once each, for
//       callgrind (--toggle-collect=bench_layout): instructions per value
//       are the collected count / 1000
//
// Cases: b64_shortest (std::to_chars(double)), b64_sci16 (std::to_chars,
// scientific 16), b128_e35_near1 and b128_e35_range (quadmath_snprintf
// "%.35Qe" of values in [1, 2) and over the whole range), b128_shortest_near1
// and b128_shortest_range (quadlist::to_chars(__float128) against the same
// quadmath_snprintf), x87_e20 (snprintf "%.20Le", whole range; see
// x87_argument), f1000
// (snprintf "%.1000f" of doubles in [0, 1000)), fixed1000 (std::to_chars
// fixed 1000), f100 and f10000 (the same at 100 and 10,000 digits: the cost
// per digit).
#include <quadlist/quadlist.hpp>

#include "xorshift.h"

#include <quadmath.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

char out[20000];

struct item {
  double d;
  long double x;
  __float128 q;
};

__float128 binary128_bits(uint64_t high, uint64_t low) {
  __float128 v;
  uint64_t w[2] = {low, high};
  std::memcpy(&v, w, sizeof v);
  return v;
}

std::vector<item> values(const std::string &c) {
  std::vector<item> v(1000);
  for (item &it : v) {
    uint64_t r = next_random(), s = next_random();
    // finite doubles of every magnitude
    uint64_t bits = (r & 0x800FFFFFFFFFFFFFull) | (uint64_t(1 + s % 2046) << 52);
    std::memcpy(&it.d, &bits, sizeof it.d);
    if (c == "f1000" || c == "fixed1000" || c == "f100" || c == "f10000") it.d = double(r % 1000000) / 1000 + 1e-9 * double(s % 1000);
    unsigned char x[sizeof(long double)] = {};
    uint64_t sig = r | 1ull << 63;
    uint16_t se = uint16_t(1 + s % 32766) | uint16_t(r >> 63 << 15);
    std::memcpy(x, &sig, 8);
    std::memcpy(x + 8, &se, 2);
    std::memcpy(&it.x, x, sizeof it.x);
    uint64_t t = next_random();
    bool near1 = c.find("near1") != std::string::npos;
    uint64_t exponent = near1 ? 16383 : 1 + s % 32766;
    it.q = binary128_bits((t & 0x8000FFFFFFFFFFFFull) | exponent << 48, r);
  }
  return v;
}

// A long double passed by value goes through x87 loads and stores, which
// valgrind performs at double precision: most values of the whole range
// would arrive as zeros or infinities.  This image, a by-memory argument
// with the long double's alignment and its bytes first, reaches the callee
// where the long double would, copied by integer moves, so quadlist_snprintf
// sees the real value.  The C library copies its argument through the x87
// unit itself, so under valgrind it still sees a rounded one (mostly 0 or
// inf, its cheapest cases): its count is a lower bound of its real cost.
struct alignas(16) x87_argument {
  unsigned char bytes[32];
};

x87_argument x87_image(const long double &x) {
  x87_argument a = {};
  std::memcpy(a.bytes, &x, 10);
  return a;
}

const char *const cases[] = {"b64_shortest", "b64_sci16", "fixed1000", "b128_e35_near1",
                             "b128_e35_range", "b128_shortest_near1", "b128_shortest_range",
                             "x87_e20", "f100", "f1000", "f10000"};

}  // namespace

// One value of case c (an index into cases) through quadlist (ql) or the reference.
extern "C" __attribute__((noinline)) size_t bench_layout(int c, bool ql, const item &it) {
  char *e = out + sizeof out;
  switch (c) {
    case 0: return size_t((ql ? quadlist::to_chars(out, e, it.d) : std::to_chars(out, e, it.d)).ptr - out);
    case 1:
      return size_t((ql ? quadlist::to_chars(out, e, it.d, std::chars_format::scientific, 16)
                        : std::to_chars(out, e, it.d, std::chars_format::scientific, 16)).ptr - out);
    case 2:
      return size_t((ql ? quadlist::to_chars(out, e, it.d, std::chars_format::fixed, 1000)
                        : std::to_chars(out, e, it.d, std::chars_format::fixed, 1000)).ptr - out);
    case 3:
    case 4:
      return size_t(ql ? quadlist_snprintf(out, sizeof out, "%.35Qe", it.q)
                       : quadmath_snprintf(out, sizeof out, "%.35Qe", it.q));
    case 5:
    case 6:
      return ql ? size_t(quadlist::to_chars(out, e, it.q).ptr - out)
                : size_t(quadmath_snprintf(out, sizeof out, "%.35Qe", it.q));
    case 7: {
      x87_argument a = x87_image(it.x);
      return size_t(ql ? quadlist_snprintf(out, sizeof out, "%.20Le", a)
                       : std::snprintf(out, sizeof out, "%.20Le", a));
    }
    default: {
      const char *f = c == 8 ? "%.100f" : c == 10 ? "%.10000f" : "%.1000f";
      return size_t(ql ? quadlist_snprintf(out, sizeof out, f, it.d) : std::snprintf(out, sizeof out, f, it.d));
    }
  }
}

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: layouts_cost CASE quadlist|reference\n");
    return 2;
  }
  std::string name = argv[1];
  int c = 0;
  while (c < int(sizeof cases / sizeof *cases) && name != cases[c]) ++c;
  if (c == int(sizeof cases / sizeof *cases)) {
    std::fprintf(stderr, "layouts_cost: no case %s\n", argv[1]);
    return 2;
  }
  bool ql = std::string(argv[2]) == "quadlist";
  std::vector<item> v = values(name);
  size_t total = 0;
  for (const item &it : v) total += bench_layout(c, ql, it);
  std::printf("%zu\n", total);
}
