// Parsing rules of the start-up settings: each case sets the environment,
// runs init_variables again and compares `options` field by field with the
// defaults plus the one change the case expects.

#include "runtime/environ.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

namespace {

const char *const all_names[] = {
    "GFORTRAN_STDIN_UNIT",           "GFORTRAN_STDOUT_UNIT",
    "GFORTRAN_STDERR_UNIT",          "GFORTRAN_UNBUFFERED_ALL",
    "GFORTRAN_UNBUFFERED_PRECONNECTED", "GFORTRAN_SHOW_LOCUS",
    "GFORTRAN_OPTIONAL_PLUS",        "GFORTRAN_LIST_SEPARATOR",
    "GFORTRAN_CONVERT_UNIT",         "GFORTRAN_ERROR_BACKTRACE",
    "GFORTRAN_UNFORMATTED_BUFFER_SIZE", "GFORTRAN_FORMATTED_BUFFER_SIZE",
};

// What a field looks like when compared: the separator by its bytes.
struct settings {
  int32_t stdin_unit = 5, stdout_unit = 6, stderr_unit = 0;
  int32_t optional_plus = 0, locus = 1;
  std::string separator = " ";
  int32_t all_unbuffered = 0, unbuffered_preconnected = 0, fpe = 0, backtrace = -1;
  int32_t unformatted_buffer_size = 0, formatted_buffer_size = 0;
};

void expect_options(const settings &want) {
  EXPECT_EQ(options.stdin_unit, want.stdin_unit);
  EXPECT_EQ(options.stdout_unit, want.stdout_unit);
  EXPECT_EQ(options.stderr_unit, want.stderr_unit);
  EXPECT_EQ(options.optional_plus, want.optional_plus);
  EXPECT_EQ(options.locus, want.locus);
  ASSERT_NE(options.separator, nullptr);
  EXPECT_EQ(options.separator_len, int32_t(want.separator.size()));
  EXPECT_EQ(std::string(options.separator, size_t(options.separator_len)), want.separator);
  EXPECT_EQ(options.all_unbuffered, want.all_unbuffered);
  EXPECT_EQ(options.unbuffered_preconnected, want.unbuffered_preconnected);
  EXPECT_EQ(options.fpe, want.fpe);
  EXPECT_EQ(options.backtrace, want.backtrace);
  EXPECT_EQ(options.unformatted_buffer_size, want.unformatted_buffer_size);
  EXPECT_EQ(options.formatted_buffer_size, want.formatted_buffer_size);
}

class Environ : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : all_names) unsetenv(name);
  }
  void TearDown() override { SetUp(); }

  // Reads the environment with `name` set to `value` (or unset when null).
  static void read_with(const char *name, const char *value) {
    for (const char *n : all_names) unsetenv(n);
    if (value != nullptr) setenv(name, value, 1);
    init_variables();
  }
};

TEST_F(Environ, TableListsTheTwelveVariablesInOrder) {
  size_t n = 0;
  for (; variable_table[n].name != nullptr; ++n) {
    ASSERT_LT(n, std::size(all_names));
    EXPECT_STREQ(variable_table[n].name, all_names[n]);
  }
  EXPECT_EQ(n, std::size(all_names));
}

TEST_F(Environ, NothingSetGivesTheDefaults) {
  options = options_t{};  // as before start-up
  init_variables();
  expect_options(settings{});
}

// Each variable fills its own field and no other.
TEST_F(Environ, EachVariableFillsItsField) {
  struct row {
    const char *name, *value;
    int32_t settings::*field;
    int32_t want;
  };
  const row rows[] = {
      {"GFORTRAN_STDIN_UNIT", "42", &settings::stdin_unit, 42},
      {"GFORTRAN_STDOUT_UNIT", "42", &settings::stdout_unit, 42},
      {"GFORTRAN_STDERR_UNIT", "42", &settings::stderr_unit, 42},
      {"GFORTRAN_UNBUFFERED_ALL", "y", &settings::all_unbuffered, 1},
      {"GFORTRAN_UNBUFFERED_PRECONNECTED", "y", &settings::unbuffered_preconnected, 1},
      {"GFORTRAN_SHOW_LOCUS", "n", &settings::locus, 0},
      {"GFORTRAN_OPTIONAL_PLUS", "y", &settings::optional_plus, 1},
      {"GFORTRAN_ERROR_BACKTRACE", "n", &settings::backtrace, 0},
      {"GFORTRAN_UNFORMATTED_BUFFER_SIZE", "42", &settings::unformatted_buffer_size, 42},
      {"GFORTRAN_FORMATTED_BUFFER_SIZE", "42", &settings::formatted_buffer_size, 42},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    read_with(r.name, r.value);
    settings want;
    want.*r.field = r.want;
    expect_options(want);
  }
}

TEST_F(Environ, IntegerRule) {
  struct row {
    const char *value;  // null: unset
    int32_t want;
  };
  const row rows[] = {
      {nullptr, 6},
      {"7", 7},
      {"-3", -3},
      {"007", 7},
      {"-0", 0},
      {"", 0},   // passes the check, reads as 0
      {"-", 0},  // likewise
      {"6x", 6},
      {" 6", 6},
      {"6 ", 6},
      {"+6", 6},
      {"--6", 6},
      {"6-", 6},
      {"0x10", 6},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      // Beyond the 32-bit range the value saturates.
      {"2147483648", 2147483647},
      {"-2147483649", -2147483647 - 1},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", -2147483647 - 1},
      {"00000000000000000000000000000006", 6},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.value ? std::string("\"") + r.value + "\"" : "unset");
    read_with("GFORTRAN_STDOUT_UNIT", r.value);
    settings want;
    want.stdout_unit = r.want;
    expect_options(want);
  }
}

TEST_F(Environ, BooleanRule) {
  // GFORTRAN_ERROR_BACKTRACE defaults to -1, so both accepted values show.
  struct row {
    const char *value;
    int32_t want;
  };
  const row rows[] = {
      {nullptr, -1}, {"y", 1},     {"Y", 1},      {"yes", 1},  {"1", 1},   {"10", 1},
      {"n", 0},      {"N", 0},     {"no", 0},     {"0", 0},    {"01", 0},  {"true", -1},
      {"false", -1}, {"", -1},     {" y", -1},    {"2", -1},   {"-1", -1}, {"T", -1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.value ? std::string("\"") + r.value + "\"" : "unset");
    read_with("GFORTRAN_ERROR_BACKTRACE", r.value);
    settings want;
    want.backtrace = r.want;
    expect_options(want);
  }
}

TEST_F(Environ, SeparatorRule) {
  struct row {
    const char *value;
    const char *want;
  };
  const row rows[] = {
      {" , ", " , "}, {",", ","}, {"   ", "   "}, {", ", ", "}, {" ,", " ,"},
      {nullptr, " "}, {"", " "},  {";", " "},     {",,", " "}, {" , , ", " "},
      {"\t", " "},    {"a", " "}, {" ,x", " "},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.value ? std::string("\"") + r.value + "\"" : "unset");
    read_with("GFORTRAN_LIST_SEPARATOR", r.value);
    settings want;
    want.separator = r.want;
    expect_options(want);
  }
}

// The one pass over the environment finds what getenv would: the value
// behind the first entry of exactly that name, nothing for a name that is
// only a prefix or an extension of a table entry.
TEST(FindVariables, AsGetenvWould) {
  char e0[] = "PATH=/usr/bin";
  char e1[] = "GFORTRAN_STDOUT_UNIT=7";
  char e2[] = "GFORTRAN_STDOUT_UNIT=8";           // a second entry: not seen
  char e3[] = "GFORTRAN_STDOUT=1";                // a prefix of a name
  char e4[] = "GFORTRAN_STDIN_UNITS=3";           // a name plus more
  char e5[] = "GFORTRAN_STDERR_UNIT";             // no '=': not a setting
  char e6[] = "GFORTRAN_LIST_SEPARATOR= , ";      // a value with blanks
  char e7[] = "GFORTRAN_CONVERT_UNIT=swap:1=2";   // an '=' inside the value
  char e8[] = "GFORTRAN_FORMATTED_BUFFER_SIZE=";  // set, empty
  char e9[] = "XGFORTRAN_SHOW_LOCUS=n";
  char *env[] = {e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, nullptr};
  const char *values[std::size(all_names)];
  find_variables(env, values);
  const std::pair<const char *, const char *> want[] = {
      {"GFORTRAN_STDOUT_UNIT", "7"},
      {"GFORTRAN_LIST_SEPARATOR", " , "},
      {"GFORTRAN_CONVERT_UNIT", "swap:1=2"},
      {"GFORTRAN_FORMATTED_BUFFER_SIZE", ""},
  };
  for (size_t i = 0; i < std::size(all_names); ++i) {
    SCOPED_TRACE(all_names[i]);
    const char *expected = nullptr;
    for (const auto &[name, value] : want)
      if (std::string(name) == all_names[i]) expected = value;
    if (expected == nullptr)
      EXPECT_EQ(values[i], nullptr);
    else
      EXPECT_STREQ(values[i], expected);
  }
}

// Neither a well-formed nor a malformed byte-order list changes any
// setting or writes anything.
TEST_F(Environ, ConvertUnitHasNoEffect) {
  const char *values[] = {"big_endian", "swap:1-3,5", "native;little_endian:10", "", "junk;;",
                          "swap:99999999999"};
  for (const char *value : values) {
    SCOPED_TRACE(value);
    testing::internal::CaptureStderr();
    read_with("GFORTRAN_CONVERT_UNIT", value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_options(settings{});
  }
}

TEST(ConvertUnitSyntax, WellFormedAndMalformed) {
  struct row {
    const char *text;
    bool ok;
  };
  const row rows[] = {
      {"native", true},
      {"swap", true},
      {"big_endian", true},
      {"little_endian", true},
      {"BIG_ENDIAN", true},
      {"swap:1", true},
      {"big_endian:10-20,25", true},
      {"native;swap:10-20,25", true},
      {"little_endian:1;big_endian:2-3", true},
      {"native;swap:5;big_endian:7-7", true},
      {"swap:2147483647", true},
      {"", false},
      {"foo", false},
      {"nativex", false},
      {"native;", false},
      {";native", false},
      {"native;swap", false},  // a mode for all units only in front
      {"swap:", false},
      {"swap:1,", false},
      {"swap:1,,2", false},
      {"swap:1-", false},
      {"swap:20-10", false},
      {"swap:-1", false},
      {"swap:2147483648", false},
      {"swap:1 ", false},
      {"swap:1:2", false},
  };
  for (const row &r : rows) EXPECT_EQ(parse_convert_unit(r.text), r.ok) << '"' << r.text << '"';
}

}  // namespace
