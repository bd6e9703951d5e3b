// Cost of one list item through the whole statement path, beside the bare
// digit conversion a hand-written program would call for the same value.
//
//   statement/KIND   st_write, one transfer call, st_write_done: one record
//   in_record/KIND   100 items in one statement, cost per item
//   conversion/KIND  snprintf (quadmath_snprintf for kind 16) with the
//                    conversion the item's layout needs, nothing else
//
// KIND is r4 r8 r10 r16 c4 c8 c10 c16.  The run-time's descriptor writes land
// in a sink defined here, which counts the bytes for descriptor 1 and drops
// them, so no system call is timed; the count is checked after each run.
#include <benchmark/benchmark.h>
#include <quadlist/runtime.h>

#include "list_fields.h"
#include "xorshift.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int64_t sink_bytes;

}  // namespace

// The run-time's platform write, replaced: the library's own definition sits
// alone in its object file, so this one is linked instead.
extern "C" ptrdiff_t sink_write(int fd, const void *buf, size_t n) __asm__("quadlisti_plat_write");
extern "C" ptrdiff_t sink_write(int fd, const void *buf, size_t n) {
  if (fd == 1) {
    sink_bytes += static_cast<int64_t>(n);
    return static_cast<ptrdiff_t>(n);
  }
  return ::write(fd, buf, n);
}

namespace {

constexpr int value_count = 1024;  // values per kind, cycled through
constexpr int record_items = 100;

// A random value of the kind, stored as the run-time reads it: random sign
// and significand, binary exponent uniform in [-span, span], which gives a
// mix of F layout (0.1 to 10^d) and E layout.
void random_value(int kind, unsigned char *out) {
  uint64_t r = next_random(), s = next_random();
  int sign = static_cast<int>(r >> 63);
  switch (kind) {
  case 4: {
    int e = static_cast<int>(r % 81) - 40;
    uint32_t bits = static_cast<uint32_t>(sign) << 31 | static_cast<uint32_t>(127 + e) << 23 |
                    static_cast<uint32_t>(s & 0x7FFFFF);
    std::memcpy(out, &bits, 4);
    break;
  }
  case 8: {
    int e = static_cast<int>(r % 141) - 70;
    uint64_t bits = static_cast<uint64_t>(sign) << 63 | static_cast<uint64_t>(1023 + e) << 52 |
                    (s & 0xFFFFFFFFFFFFFull);
    std::memcpy(out, &bits, 8);
    break;
  }
  case 10: {
    int e = static_cast<int>(r % 161) - 80;
    uint64_t significand = s | 1ull << 63;  // explicit integer bit
    uint16_t top = static_cast<uint16_t>(sign << 15 | (16383 + e));
    std::memset(out, 0, 16);
    std::memcpy(out, &significand, 8);
    std::memcpy(out + 8, &top, 2);
    break;
  }
  default: {
    int e = static_cast<int>(r % 261) - 130;
    uint64_t lo = next_random();
    uint64_t hi = static_cast<uint64_t>(sign) << 63 | static_cast<uint64_t>(16383 + e) << 48 |
                  (s & 0xFFFFFFFFFFFFull);
    std::memcpy(out, &lo, 8);
    std::memcpy(out + 8, &hi, 8);
    break;
  }
  }
}

__float128 widen(int kind, const unsigned char *p) {
  switch (kind) {
  case 4: {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  case 8: {
    double d;
    std::memcpy(&d, p, 8);
    return d;
  }
  case 10: {
    long double l;
    std::memcpy(&l, p, sizeof l);
    return l;
  }
  default: {
    __float128 q;
    std::memcpy(&q, p, 16);
    return q;
  }
  }
}

const lf_kind &row(int kind) {
  switch (kind) {
  case 4: return lf_r4;
  case 8: return lf_r8;
  case 10: return lf_r10;
  default: return lf_r16;
  }
}

// The one conversion call a hand-written program makes for one value (or
// one part of a complex value): F or E layout, with its precision.
struct conversion {
  const unsigned char *value;
  bool f_layout;
  int precision;
};

struct kind_case {
  const char *name;
  int kind;
  bool complex;
  size_t real_size;  // bytes of one real of the kind in memory
  std::vector<unsigned char> values;
  std::vector<conversion> conversions;

  size_t item_size() const { return complex ? 2 * real_size : real_size; }
  int width() const { return complex ? 2 * row(kind).w + 3 : row(kind).w; }
};

void fill(kind_case &c) {
  c.values.resize(value_count * c.item_size());
  for (int i = 0; i < value_count; ++i) {
    unsigned char *item = &c.values[i * c.item_size()];
    for (int part = 0; part < (c.complex ? 2 : 1); ++part) {
      unsigned char *p = item + part * c.real_size;
      random_value(c.kind, p);
      __float128 m = fabsq(widen(c.kind, p));
      int q;
      bool f = lf_f_layout(&row(c.kind), m, &q);
      // E layout shows d significant digits, d + 1 for a complex part.
      c.conversions.push_back({p, f, f ? q : row(c.kind).d - 1 + (c.complex ? 1 : 0)});
    }
  }
}

void transfer(st_parameter_dt *dt, const kind_case &c, const unsigned char *p) {
  if (c.complex) {
    if (c.kind == 16)
      transfer_complex128_write(dt, p, 16);
    else
      transfer_complex_write(dt, p, c.kind);
  } else if (c.kind == 16) {
    transfer_real128_write(dt, p, 16);
  } else {
    transfer_real_write(dt, p, c.kind);
  }
}

void check_sink(benchmark::State &state, int64_t expected) {
  // A regular-file stdout keeps up to one write-behind buffer (8192 bytes)
  // pending, from this run or the one before; a pipe gets every byte at once.
  int64_t got = sink_bytes;
  if (got > expected + 8192 || got < expected - 8192)
    state.SkipWithError(("descriptor 1 received " + std::to_string(got) + " bytes, expected " +
                         std::to_string(expected)).c_str());
}

void run_statements(benchmark::State &state, const kind_case *c, int items) {
  st_parameter_dt dt;
  size_t size = c->item_size();
  int i = 0;
  sink_bytes = 0;
  for (auto _ : state) {
    std::memset(&dt, 0, sizeof dt);
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 6;
    dt.common.filename = "bench/bench_items.cpp";
    dt.common.line = __LINE__;
    st_write(&dt);
    for (int n = 0; n < items; ++n) {
      transfer(&dt, *c, &c->values[i * size]);
      i = (i + 1) % value_count;
    }
    st_write_done(&dt);
  }
  state.SetItemsProcessed(state.iterations() * items);
  // Leading blank, the items with a separator between them, CR LF.
  check_sink(state, state.iterations() * (items * (c->width() + 1) + 2));
}

void run_conversions(benchmark::State &state, const kind_case *c) {
  char buf[128];
  size_t per_item = c->complex ? 2 : 1;
  size_t i = 0;
  for (auto _ : state) {
    for (size_t part = 0; part < per_item; ++part) {
      const conversion &v = c->conversions[i + part];
      switch (c->kind) {
      case 4:
      case 8: {
        double x = static_cast<double>(fabsq(widen(c->kind, v.value)));
        benchmark::DoNotOptimize(
            snprintf(buf, sizeof buf, v.f_layout ? "%+-#.*f" : "%+-#.*e", v.precision, x));
        break;
      }
      case 10: {
        long double x;
        std::memcpy(&x, v.value, sizeof x);
        x = x < 0 ? -x : x;
        benchmark::DoNotOptimize(
            snprintf(buf, sizeof buf, v.f_layout ? "%+-#.*Lf" : "%+-#.*Le", v.precision, x));
        break;
      }
      default: {
        __float128 x = fabsq(widen(16, v.value));
        benchmark::DoNotOptimize(quadmath_snprintf(buf, sizeof buf, v.f_layout ? "%+-#.*Qf" : "%+-#.*Qe",
                                                   v.precision, x));
        break;
      }
      }
      benchmark::ClobberMemory();
    }
    i = (i + per_item) % c->conversions.size();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char **argv) {
  static const int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};
  set_args(argc, argv);
  set_options(7, compiled_options);

  static kind_case cases[] = {
      {"r4", 4, false, 4, {}, {}},   {"r8", 8, false, 8, {}, {}},     {"r10", 10, false, 16, {}, {}},
      {"r16", 16, false, 16, {}, {}}, {"c4", 4, true, 4, {}, {}},      {"c8", 8, true, 8, {}, {}},
      {"c10", 10, true, 16, {}, {}},  {"c16", 16, true, 16, {}, {}},
  };
  for (kind_case &c : cases) {
    fill(c);
    std::string name = c.name;
    benchmark::RegisterBenchmark(("statement/" + name).c_str(), run_statements, &c, 1);
    benchmark::RegisterBenchmark(("in_record/" + name).c_str(), run_statements, &c, record_items);
    benchmark::RegisterBenchmark(("conversion/" + name).c_str(), run_conversions, &c);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
