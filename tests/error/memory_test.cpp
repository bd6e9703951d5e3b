// Allocation for the run-time's data: blocks that work, and exhaustion
// reported as an operating-system failure with status 1.
#include "child.h"

#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(Memory, AllocationsThatSucceed) {
  char *p = static_cast<char *>(xmalloc(10));
  memcpy(p, "0123456789", 10);
  // Growing from 10 to 100000 bytes may move the block, so the old pointer is replaced and the ten
  // bytes are checked through the new one.
  p = static_cast<char *>(xrealloc(p, 100000));
  EXPECT_EQ(std::string(p, 10), "0123456789");
  free(p);

  char *z = static_cast<char *>(xcalloc(300, 7));
  // The explicit length, 300 * 7 = 2100, makes the comparison run past the zero bytes instead of
  // stopping at the first.
  EXPECT_EQ(std::string(z, 2100), std::string(2100, '\0'));
  free(z);

  int *a = static_cast<int *>(xmallocarray(1000, sizeof(int)));
  for (int i = 0; i < 1000; i++) a[i] = i;
  EXPECT_EQ(a[999], 999);
  free(a);

  // Zero-sized requests still give a block of their own.
  for (void *q : {xmalloc(0), xcalloc(0, 4), xmallocarray(5, 0), xrealloc(nullptr, 0)}) {
    // The C library may answer a zero-sized request with null, which callers could not tell from
    // exhaustion.
    EXPECT_NE(q, nullptr);
    free(q);
  }
}

TEST(Memory, FcStrdupCopiesTheName) {
  struct {
    // A std::string, because the "ab\0cd" case has to carry its embedded NUL.
    std::string src;
    size_t len;
    const char *copy;
  } cases[] = {
      {"stdout", 6, "stdout"},
      {"fort.6   ", 9, "fort.6"},
      {"fort.6", 4, "fort"},
      {std::string("ab\0cd", 5), 5, "ab"},
      {"   ", 3, ""},
      {"", 0, ""},
      {" a b ", 5, " a b"},
  };
  for (const auto &c : cases) {
    // The length decides what is read, not a terminator: "fort.6" with 4 gives "fort". Trailing
    // blanks go, leading and inner ones stay.
    char *p = fc_strdup(c.src.data(), c.len);
    EXPECT_STREQ(p, c.copy) << c.src;
    free(p);
  }
}

TEST(Memory, ExhaustionEndsWithStatusOne) {
  // AddressSanitizer's allocator writes its own warning for an impossible
  // size, and counts the block a failed xrealloc leaves behind as a leak.
  if (getenv("QUADLIST_SANITIZED") != nullptr)
    GTEST_SKIP() << "the sanitizer's allocator reports impossible sizes itself";
  // Still too big after the divisions below: n / 16 * 8 is about half of SIZE_MAX, so it passes
  // the overflow check and fails in the allocator, while n / 2 * 3 wraps.
  const size_t huge = SIZE_MAX - 4096;
  struct {
    const char *message;
    void (*allocate)(size_t);
  } cases[] = {
      {"Memory allocation failed", [](size_t n) { free(xmalloc(n)); }},
      {"Memory allocation failure in xrealloc",
       [](size_t n) { free(xrealloc(xmalloc(16), n)); }},
      {"Allocating cleared memory failed", [](size_t n) { free(xcalloc(n / 2, 1)); }},
      {"Memory allocation failed in xmallocarray",
       [](size_t n) { free(xmallocarray(n / 16, 8)); }},
      {"Integer overflow in xmallocarray", [](size_t n) { free(xmallocarray(n / 2, 3)); }},
  };
  for (const auto &c : cases) {
    child_result r = run_child([&] {
      options.backtrace = 0;
      // Cleared so that the ENOMEM text expected below must come from the failing call, the
      // overflow case included.
      errno = 0;
      c.allocate(huge);
    });
    EXPECT_TRUE(exited_with(r, 1)) << c.message << " status " << r.status;
    EXPECT_EQ(r.err, std::string("Operating system error: ") + strerror(ENOMEM) + "\n" +
                         c.message + "\n");
  }
}
