// The writers to descriptor 2 and the message table.
#include "child.h"

#include "runtime/error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <unistd.h>

TEST(Writers, EstrWriteWritesTheWholeText) {
  ptrdiff_t r = 0;
  EXPECT_EQ(capture_stderr([&] { r = estr_write("one line\n"); }), "one line\n");
  EXPECT_EQ(r, 9);
}

TEST(Writers, EstrWritevSumsThePieces) {
  const str_piece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}, {"\n", 1}};
  ptrdiff_t r = 0;
  EXPECT_EQ(capture_stderr([&] { r = estr_writev(pieces, 4); }), "abcde\n");
  EXPECT_EQ(r, 6);
}

// The second piece points nowhere, so its write fails; the third must not
// follow it.
TEST(Writers, EstrWritevStopsAtTheFirstFailedWrite) {
  const str_piece pieces[] = {{"a", 1}, {reinterpret_cast<const char *>(8), 4}, {"b", 1}};
  ptrdiff_t r = 0;
  EXPECT_EQ(capture_stderr([&] { r = estr_writev(pieces, 3); }), "a");
  EXPECT_EQ(r, -1);
}

TEST(Writers, StPrintfFormatsAndCutsAt511) {
  struct {
    size_t length;
    size_t written;
  } cases[] = {{0, 0}, {510, 510}, {511, 511}, {512, 511}, {2000, 511}};
  for (auto c : cases) {
    std::string text;
    for (size_t i = 0; i < c.length; i++) text += static_cast<char>('a' + i % 26);
    int r = -2;
    std::string out = capture_stderr([&] { r = st_printf("%s", text.c_str()); });
    EXPECT_EQ(out, text.substr(0, c.written)) << c.length;
    EXPECT_EQ(r, static_cast<int>(c.written)) << c.length;
  }
  EXPECT_EQ(capture_stderr([] { st_printf("At line %d of file %s\n", 12, "x.f"); }),
            "At line 12 of file x.f\n");
}

TEST(Writers, WritesToAClosedDescriptorFail) {
  ptrdiff_t r1 = 0, r2 = 0;
  int r3 = 0;
  const str_piece pieces[] = {{"a", 1}};
  capture_stderr([&] {
    int saved = dup(2);
    close(2);
    r1 = estr_write("x");
    r2 = estr_writev(pieces, 1);
    r3 = st_printf("y");
    dup2(saved, 2);
    close(saved);
  });
  EXPECT_EQ(r1, -1);
  EXPECT_EQ(r2, -1);
  EXPECT_EQ(r3, -1);
}

// Every code of the family has a message of its own, except the two that
// never get one; anything else, the range markers included, reads as
// unknown.
TEST(TranslateError, EachCodeHasItsOwnMessage) {
  const std::string unknown = "Unknown error code";
  std::set<std::string> seen;
  auto has_own_text = [](int code) {
    return code > LIBERROR_FIRST && code < LIBERROR_LAST &&
           (code <= LIBERROR_OK || code >= LIBERROR_OS) &&
           code != LIBERROR_ALLOCATION && code != LIBERROR_NO_MEMORY;
  };
  for (int code = LIBERROR_FIRST - 2; code <= LIBERROR_LAST + 2; code++) {
    if (code == LIBERROR_OK + 2) code = LIBERROR_OS - 2;  // skip the gap below the OS codes
    const char *message = translate_error(code);
    ASSERT_NE(message, nullptr) << code;
    if (has_own_text(code)) {
      EXPECT_NE(message, unknown) << code;
      EXPECT_TRUE(seen.insert(message).second) << code << " shares \"" << message << "\"";
    } else {
      EXPECT_EQ(message, unknown) << code;
    }
  }
  EXPECT_EQ(seen.size(), 23u);  // 3 below the OS codes, 20 from LIBERROR_OS on
}
