// Every binary32 pattern, all 2^32 of them, through list editing
// (quadlist_format_real, kind 4: the field of a real item) and through the
// binary-to-decimal core at the digit count of a complex part (10
// significant digits), against the exact reference of
// tests/support/binary32_reference.h; and through quadlist::to_chars'
// shortest digits against libstdc++'s std::to_chars(float), the shortest
// decimal that reads back, nearest of that length.  The sign and decimal flags change with
// the pattern's lowest bits, so that each setting meets every exponent.
//
//   binary32_exhaustive [THREADS [FIRST LAST]...]   the patterns of each
//                     range FIRST..LAST (hex); default all, on 4 threads
#include <quadlist/quadlist.h>
#include <quadlist/quadlist.hpp>

#include "convert/binary_to_decimal.h"
#include "convert/decimal_exact.h"
#include "tests/support/binary32_reference.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// The calls of the conversion's exact comparison, counted by a wrapper that
// the program links in its place (-Wl,--wrap): how often the fast path's
// band sends a binary32 value there.
std::atomic<long> exact_calls{0};

extern "C" int real_compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary) __asm__(
    "__real_quadlisti_compare_scaled_exactly");
extern "C" int counted_compare_scaled_exactly(
    binary_value m, int p,
    uint128 twice_boundary) __asm__("__wrap_quadlisti_compare_scaled_exactly");

int counted_compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary) {
  exact_calls.fetch_add(1, std::memory_order_relaxed);
  return real_compare_scaled_exactly(m, p, twice_boundary);
}

namespace {

std::mutex report_lock;
std::atomic<long> failures{0};

void report(uint32_t bits, const char *what, const char *got, const char *want) {
  if (failures.fetch_add(1) >= 20) return;
  std::lock_guard<std::mutex> g(report_lock);
  std::printf("FAILED %08X %s: got [%s], want [%s]\n", bits, what, got, want);
}

// One pattern; false on a difference.
bool check(uint32_t bits) {
  // flags from bits 1 and 2: each exponent meets every combination.
  unsigned flags = (bits & 2 ? QUADLIST_PLUS : 0u) | (bits & 4 ? QUADLIST_DECIMAL_COMMA : 0u);
  float x;
  std::memcpy(&x, &bits, sizeof x);
  char got[QUADLIST_BUFFER_SIZE], want[32];
  int n = quadlist_format_real(got, sizeof got, &x, 4, flags);
  int m = b32ref::list_field(bits, flags & QUADLIST_PLUS, flags & QUADLIST_DECIMAL_COMMA, want);
  want[m] = '\0';
  bool ok = true;
  if (n != m || std::memcmp(got, want, size_t(m)) != 0) {
    report(bits, "field", got, want);
    ok = false;
  }
  char shortest[64], reference[64];
  const auto a = quadlist::to_chars(shortest, shortest + sizeof shortest - 1, x);
  const auto b = std::to_chars(reference, reference + sizeof reference - 1, x);
  *a.ptr = '\0';
  *b.ptr = '\0';
  if (std::strcmp(shortest, reference) != 0) {
    report(bits, "shortest", shortest, reference);
    ok = false;
  }
  uint32_t magnitude = bits & 0x7FFFFFFF;
  if (magnitude == 0 || magnitude >= 0x7F800000) return ok;
  char digits[decimal_max_digits + 1] = {};
  int exponent;
  if (!real_to_decimal(4, {bits, 0}, DECIMAL_SIGNIFICANT, 10, digits, &exponent)) {
    report(bits, "10 digits", "refused", "");
    return false;
  }
  uint32_t M;
  int e;
  b32ref::unpack(magnitude, &M, &e);
  b32ref::digits_t r = b32ref::significant(M, e, 10);
  char ref[24];
  b32ref::put_decimal(ref, r.n, 10);
  if (std::memcmp(digits, ref, 10) != 0 || exponent != r.exponent) {
    char g[40], w[40];
    std::snprintf(g, sizeof g, "%.10s x %d", digits, exponent);
    std::snprintf(w, sizeof w, "%.10s x %d", ref, r.exponent);
    report(bits, "10 digits", g, w);
    ok = false;
  }
  return ok;
}

// Patterns first..last on `threads` threads; the number of differences.
long check_range(uint64_t first, uint64_t last, int threads) {
  auto start = std::chrono::steady_clock::now();
  long before = failures.load(), calls_before = exact_calls.load();
  constexpr uint64_t chunk = 1 << 16;
  std::atomic<uint64_t> next{first};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      for (uint64_t lo; (lo = next.fetch_add(chunk)) <= last;) {
        uint64_t hi = lo + chunk - 1 < last ? lo + chunk - 1 : last;
        for (uint64_t b = lo; b <= hi; ++b) check(uint32_t(b));
      }
    });
  for (auto &t : pool) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long differences = failures.load() - before;
  std::printf(
      "binary32 %08llX..%08llX (%llu patterns): %s, field and 10 digits against the exact "
      "reference and shortest digits against std::to_chars, %ld differences, %ld exact "
      "comparisons, %.1f s on %d threads\n",
      (unsigned long long)first, (unsigned long long)last, (unsigned long long)(last - first + 1),
      differences ? "FAILED" : "all equal", differences, exact_calls.load() - calls_before, seconds,
      threads);
  return differences;
}

}  // namespace

int main(int argc, char **argv) {
  int threads = argc > 1 ? std::atoi(argv[1]) : 4;
  if (threads < 1) threads = 1;
  if (argc <= 3) return check_range(0, 0xFFFFFFFFull, threads) ? 1 : 0;
  long differences = 0;
  for (int i = 2; i + 1 < argc; i += 2)
    differences += check_range(std::strtoull(argv[i], nullptr, 16),
                               std::strtoull(argv[i + 1], nullptr, 16), threads);
  return differences ? 1 : 0;
}
