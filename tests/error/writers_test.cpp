// The writers to descriptor 2 and the message table.
#include "child.h"

#include "runtime/error.h"

#include <gtest/gtest.h>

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

TEST(TranslateError, EveryCodeOfTheTable) {
  struct {
    int code;
    const char *message;
  } cases[] = {
      {LIBERROR_FIRST, "Unknown error code"},
      {LIBERROR_EOR, "End of record"},
      {LIBERROR_END, "End of file"},
      {LIBERROR_OK, "Successful return"},
      {LIBERROR_OS, "Operating system error"},
      {LIBERROR_OPTION_CONFLICT, "Conflicting statement options"},
      {LIBERROR_BAD_OPTION, "Bad statement option"},
      {LIBERROR_MISSING_OPTION, "Missing statement option"},
      {LIBERROR_ALREADY_OPEN, "File already opened in another unit"},
      {LIBERROR_BAD_UNIT, "Unattached unit"},
      {LIBERROR_FORMAT, "FORMAT error"},
      {LIBERROR_BAD_ACTION, "Incorrect ACTION specified"},
      {LIBERROR_ENDFILE, "Read past ENDFILE record"},
      {LIBERROR_BAD_US, "Corrupt unformatted sequential file"},
      {LIBERROR_READ_VALUE, "Bad value during read"},
      {LIBERROR_READ_OVERFLOW, "Numeric overflow on read"},
      {LIBERROR_INTERNAL, "Internal error in run-time library"},
      {LIBERROR_INTERNAL_UNIT, "Internal unit I/O error"},
      {LIBERROR_ALLOCATION, "Unknown error code"},
      {LIBERROR_DIRECT_EOR, "Write exceeds length of DIRECT access record"},
      {LIBERROR_SHORT_RECORD, "I/O past end of record on unformatted file"},
      {LIBERROR_CORRUPT_FILE, "Unformatted file structure has been corrupted"},
      {LIBERROR_INQUIRE_INTERNAL_UNIT, "Inquire statement identifies an internal file"},
      {LIBERROR_BAD_WAIT_ID, "Bad ID in WAIT statement"},
      {LIBERROR_NO_MEMORY, "Unknown error code"},
      {LIBERROR_RECURSIVE_IO, "Recursive I/O not allowed"},
      {LIBERROR_LAST, "Unknown error code"},
      {4999, "Unknown error code"},
      {5023, "Unknown error code"},
      {-4, "Unknown error code"},
      {1, "Unknown error code"},
  };
  for (auto c : cases) EXPECT_STREQ(translate_error(c.code), c.message) << c.code;
  // The numbering the table is built on.
  EXPECT_EQ(LIBERROR_OS, 5000);
  EXPECT_EQ(LIBERROR_ALLOCATION, 5014);
  EXPECT_EQ(LIBERROR_NO_MEMORY, 5020);
  EXPECT_EQ(LIBERROR_LAST, 5022);
}
