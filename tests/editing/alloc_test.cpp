// Editing allocates nothing: every allocation entry point of the C library and
// of operator new is replaced in this program by a counting one, and the
// count is taken around the items of statements of every kind.

#include <quadlist/runtime.h>

#include "child.h"
#include "convert/real_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/wait.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {
bool counting = false;
long allocations = 0;
void *counted(void *p) {
  if (counting) ++allocations;
  return p;
}
}  // namespace

extern "C" {
void *malloc(size_t n) { return counted(__libc_malloc(n)); }
void *calloc(size_t n, size_t m) { return counted(__libc_calloc(n, m)); }
void *realloc(void *p, size_t n) { return counted(__libc_realloc(p, n)); }
void *aligned_alloc(size_t a, size_t n) { return counted(__libc_memalign(a, n)); }
void *memalign(size_t a, size_t n) { return counted(__libc_memalign(a, n)); }
int posix_memalign(void **p, size_t a, size_t n) {
  *p = counted(__libc_memalign(a, n));
  return *p ? 0 : ENOMEM;
}
}
void *operator new(size_t n) {
  if (void *p = malloc(n)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }

namespace {

// One statement with items of the kind in every layout: F, E, zero, infinity,
// NaN; allocations are counted between st_write and st_write_done only.
long allocations_in_statement(bool complex, int kind) {
  alignas(16) unsigned char values[6][32] = {};
  auto put = [&](int i, long double re, long double im) {
    for (int part = 0; part < 2; ++part) {
      long double v = part ? im : re;
      size_t size = real_storage(kind);
      unsigned char *p = values[i] + part * size;
      if (kind == 4) { float f = float(v); std::memcpy(p, &f, 4); }
      if (kind == 8) { double d = double(v); std::memcpy(p, &d, 8); }
      if (kind == 10) std::memcpy(p, &v, sizeof v);
      if (kind == 16) { binary128_t q = v; std::memcpy(p, &q, 16); }
    }
  };
  put(0, 1.0L / 3, -2);
  put(1, 1e-30L, 1e30L);
  put(2, 0, -0.0L);
  put(3, __builtin_infl(), -__builtin_infl());
  put(4, __builtin_nanl(""), 12345.678L);
  put(5, 0.099L, 7e300L);
  long before = allocations;
  for (int round = 0; round < 2; ++round) {  // the first grows the record buffer
    st_parameter_dt dt = {};
    dt.common.flags = LIST_FORMAT;
    dt.common.unit = 6;
    dt.common.filename = "alloc_test.cpp";
    dt.common.line = 1;
    st_write(&dt);
    before = allocations;
    counting = true;
    for (auto &v : values) {
      if (complex)
        (kind == 16 ? transfer_complex128_write : transfer_complex_write)(&dt, v, kind);
      else
        (kind == 16 ? transfer_real128_write : transfer_real_write)(&dt, v, kind);
    }
    counting = false;
    st_write_done(&dt);
  }
  return allocations - before;
}

TEST(Allocation, CounterSeesAllocations) {
  counting = true;
  long before = allocations;
  // Through volatile pointers: an allocation whose pointer goes nowhere may
  // be left out altogether (clang does).
  void *volatile block = malloc(16);
  free(block);
  int *volatile number = new int(1);
  delete number;
  counting = false;
  EXPECT_EQ(allocations - before, 2);
}

TEST(Allocation, EditingAllocatesNothing) {
  child_result r = run_child([] {
    for (bool complex : {false, true})
      for (int kind : {4, 8, 10, 16})
        if (long n = allocations_in_statement(complex, kind))
          std::fprintf(stderr, "%s kind %d: %ld allocations\n", complex ? "complex" : "real",
                       kind, n);
  });
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
  EXPECT_EQ(r.err, "");
  // Records of all eight statements arrived: two rounds each.
  size_t records = 0;
  for (size_t at = 0; (at = r.out.find("\r\n", at)) != std::string::npos; at += 2) ++records;
  EXPECT_EQ(records, 16u);
}

// The standard layouts allocate nothing either, thousands of digits and
// the printf of every real type included.
TEST(Allocation, StandardLayoutsAllocateNothing) {
  static char buf[30000];
  long double x = 1e4000L, tiny = 1e-4000L;
  binary128_t q = 1 / binary128_t(3);
  double d = 0.1;
  counting = true;
  long before = allocations;
  for (int format = QUADLIST_CHARS_SHORTEST; format <= QUADLIST_CHARS_HEX; ++format)
    for (int precision : {-1, 0, 6, 40, 5000}) {
      if (format == QUADLIST_CHARS_SHORTEST && precision >= 0) continue;
      for (const void *v : {(const void *)&x, (const void *)&tiny}) {
        quadlist_to_chars_result r = quadlist_to_chars(buf, buf + sizeof buf, v, 10, format, precision);
        EXPECT_EQ(r.ec, 0);
      }
      EXPECT_EQ(quadlist_to_chars(buf, buf + sizeof buf, &q, 16, format, precision).ec, 0);
      EXPECT_EQ(quadlist_to_chars(buf, buf + sizeof buf, &d, 8, format, precision).ec, 0);
    }
  EXPECT_GT(quadlist_snprintf(buf, sizeof buf, "%.5000f %-30.20Le %#.12000Lg %a", d, x, tiny, d), 0);
  EXPECT_GT(quadlist_snprintf(buf, 10, "%+40.3000e", d), 0);  // longer than the buffer
  counting = false;
  EXPECT_EQ(allocations - before, 0);
}

}  // namespace
