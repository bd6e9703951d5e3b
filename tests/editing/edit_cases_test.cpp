// The edge-case table (tests/data/edit_cases.tsv) driven through the editing
// core and through whole output statements on unit 6 into a pipe; the
// settings and statement state around editing; the internal error for an
// unsupported kind.

#include "io/write.h"
#include "runtime/options.h"

#include "child.h"
#include "pattern.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct edit_case {
  bool complex;
  int kind;
  std::string re_hex, im_hex;
  int optional_plus, sign_zero;
  std::string field;
  alignas(16) unsigned char value[32];

  std::string name() const {
    return std::string(complex ? "c" : "r") + std::to_string(kind) + ":" + re_hex +
           (complex ? "," + im_hex : "") + " plus=" + std::to_string(optional_plus) +
           " sign_zero=" + std::to_string(sign_zero);
  }
};

std::vector<edit_case> load_cases() {
  std::ifstream in(EDIT_CASES_PATH);
  std::vector<edit_case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string type, bits, plus, zero, field;
    std::getline(row, type, '\t');
    std::getline(row, bits, '\t');
    std::getline(row, plus, '\t');
    std::getline(row, zero, '\t');
    std::getline(row, field);
    edit_case c{};
    c.complex = type[0] == 'c';
    c.kind = std::atoi(type.c_str() + 1);
    size_t comma = bits.find(',');
    c.re_hex = bits.substr(0, comma);
    if (c.complex) c.im_hex = bits.substr(comma + 1);
    c.optional_plus = std::atoi(plus.c_str());
    c.sign_zero = std::atoi(zero.c_str());
    if (field.size() < 2 || field.front() != '|' || field.back() != '|') {
      ADD_FAILURE() << "malformed row: " << line;
      continue;
    }
    c.field = field.substr(1, field.size() - 2);
    size_t n = pattern_bytes(c.kind);
    bool ok = parse_hex(c.re_hex, c.value, n) &&
              (!c.complex || parse_hex(c.im_hex, c.value + storage_bytes(c.kind), n));
    if (!ok) {
      ADD_FAILURE() << "bad pattern in row: " << line;
      continue;
    }
    cases.push_back(c);
  }
  return cases;
}

// The settings of a row, put back when the scope ends.
struct row_settings {
  int32_t plus = options.optional_plus, zero = compile_options.sign_zero,
          allow = compile_options.allow_std;
  explicit row_settings(const edit_case &c) {
    options.optional_plus = c.optional_plus;
    compile_options.sign_zero = c.sign_zero;
  }
  row_settings() = default;
  ~row_settings() {
    options.optional_plus = plus;
    compile_options.sign_zero = zero;
    compile_options.allow_std = allow;
  }
};

// The text get_float_string gives for one value outside any statement: a real
// item, or (compact) one part of a complex item.
std::string edit(int kind, const void *value, bool compact) {
  st_parameter_dt dt = {};
  dt_priv(&dt).g0_no_blanks = compact;
  fnode f;
  EXPECT_TRUE(list_edit_params(kind, &f));
  char buffer[edit_buffer_size], result[edit_buffer_size];
  size_t len = 0;
  get_float_string(&dt, &f, static_cast<const char *>(value), kind, compact ? 0 : 1, buffer,
                   conversion_size(f), result, &len);
  return std::string(result, len);
}

// The parts of a complex field: "(re,im)" behind the blanks.
void split_pair(const std::string &field, std::string *re, std::string *im) {
  size_t open = field.find('('), comma = field.find(','), close = field.rfind(')');
  *re = field.substr(open + 1, comma - open - 1);
  *im = field.substr(comma + 1, close - comma - 1);
}

// Mismatches of the editing core against every row, one line each.
std::string core_mismatches(const std::vector<edit_case> &cases) {
  std::string out;
  for (const edit_case &c : cases) {
    row_settings s(c);
    if (!c.complex) {
      std::string got = edit(c.kind, c.value, false);
      if (got != c.field) out += c.name() + ": [" + got + "] want [" + c.field + "]\n";
      continue;
    }
    std::string re, im;
    split_pair(c.field, &re, &im);
    std::string got_re = edit(c.kind, c.value, true);
    std::string got_im = edit(c.kind, c.value + storage_bytes(c.kind), true);
    if (got_re != re || got_im != im)
      out += c.name() + ": [" + got_re + "," + got_im + "] want [" + re + "," + im + "]\n";
  }
  return out;
}

void start(st_parameter_dt *dt, int line) {
  *dt = {};
  dt->common.flags = LIST_FORMAT;
  dt->common.unit = 6;
  dt->common.filename = "edit_cases_test.cpp";
  dt->common.line = line;
  st_write(dt);
}

void transfer(st_parameter_dt *dt, const edit_case &c) {
  if (c.complex)
    (c.kind == 16 ? transfer_complex128_write : transfer_complex_write)(dt, c.value, c.kind);
  else
    (c.kind == 16 ? transfer_real128_write : transfer_real_write)(dt, c.value, c.kind);
}

std::vector<std::string> records(const std::string &out) {
  std::vector<std::string> r;
  size_t at = 0, crlf;
  while ((crlf = out.find("\r\n", at)) != std::string::npos) {
    r.push_back(out.substr(at, crlf - at));
    at = crlf + 2;
  }
  if (at != out.size()) r.push_back("unterminated: " + out.substr(at));
  return r;
}

class EditCases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cases_ = new std::vector<edit_case>(load_cases()); }
  static void TearDownTestSuite() { delete cases_; }
  static std::vector<edit_case> *cases_;
};
std::vector<edit_case> *EditCases::cases_;

TEST_F(EditCases, TableCoversEveryType) {
  int rows[2][17] = {};
  for (const edit_case &c : *cases_) ++rows[c.complex][c.kind];
  for (int kind : {4, 8, 10, 16}) {
    EXPECT_GE(rows[0][kind], 5) << "real rows of kind " << kind;
    EXPECT_GE(rows[1][kind], 2) << "complex rows of kind " << kind;
  }
}

TEST_F(EditCases, EditingCoreGivesEachField) {
  EXPECT_EQ(core_mismatches(*cases_), "");
}

TEST_F(EditCases, StatementsWriteEachRowAsOneRecord) {
  const std::vector<edit_case> &cases = *cases_;
  child_result r = run_child([&cases] {
    st_parameter_dt dt;
    for (size_t i = 0; i < cases.size(); ++i) {
      row_settings s(cases[i]);
      start(&dt, int(i) + 1);
      transfer(&dt, cases[i]);
      st_write_done(&dt);
    }
  });
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
  std::vector<std::string> got = records(r.out);
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i], " " + cases[i].field) << cases[i].name();
}

// Digits and point never follow the numeric locale, not even one whose
// decimal point is a two-byte character (Pashto: U+066B) and which groups
// thousands.  The core is called directly, outside any statement, so the
// locale is in force while it converts.
TEST_F(EditCases, FieldsDoNotFollowTheNumericLocale) {
  std::string dir = make_temp_dir();
  std::string cmd = "localedef -i ps_AF -f UTF-8 " + dir + "/ps_AF.UTF-8 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build ps_AF.UTF-8";
  const std::vector<edit_case> &cases = *cases_;
  child_result r = run_child([&] {
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "ps_AF.UTF-8") ||
        std::strcmp(std::localeconv()->decimal_point, "\u066B") != 0) {
      std::printf("locale not in force\n");
      return;
    }
    std::fputs(core_mismatches(cases).c_str(), stdout);
  });
  std::system(("rm -rf " + dir).c_str());
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// Without either of the allow_std bits 16 and 128 a zero is written in E
// layout; compact editing then leaves out its exponent field.
TEST(Editing, ZeroLayoutFollowsTheAllowStdBits) {
  struct row {
    int32_t allow_std;
    int kind;
    bool negative, compact;
    const char *field;
  } rows[] = {
      {0, 4, false, false, "  0.00000000E+00"},
      {0, 4, true, false, " -0.00000000E+00"},
      {0, 4, false, true, "0.000000000"},
      {0, 8, false, false, "  0.0000000000000000E+000"},
      {0, 16, true, true, "-0.000000000000000000000000000000000000"},
      {16, 4, false, false, "  0.00000000    "},
      {128, 4, false, false, "  0.00000000    "},
      {16383 & ~(16 | 128), 8, false, false, "  0.0000000000000000E+000"},
      {16383 & ~(16 | 128), 10, false, true, "0.000000000000000000000"},
  };
  row_settings restore;
  for (const row &r : rows) {
    compile_options.allow_std = r.allow_std;
    compile_options.sign_zero = 1;
    options.optional_plus = 0;
    alignas(16) unsigned char value[16] = {};
    if (r.negative) value[pattern_bytes(r.kind) - 1] = 0x80;
    EXPECT_EQ(edit(r.kind, value, r.compact), r.field)
        << "allow_std=" << r.allow_std << " kind=" << r.kind;
  }
}

// Items of several types in one record: separators, and a real item after a
// complex one gets its blanks again; the statement's compact flag is off
// after each item.
TEST(Editing, StatementStateIsRestoredAfterEachItem) {
  child_result r = run_child([] {
    const binary128_t third = binary128_t(1) / 3;
    const binary128_t pair[2] = {1, -2};
    const float tenth = 0.1f;
    st_parameter_dt dt;
    start(&dt, 1);
    transfer_complex128_write(&dt, pair, 16);
    bool kept = !dt_priv(&dt).g0_no_blanks;
    transfer_real128_write(&dt, &third, 16);
    transfer_real_write(&dt, &tenth, 4);
    kept = kept && !dt_priv(&dt).g0_no_blanks;
    transfer_character_write(&dt, "x", 1);
    st_write_done(&dt);
    if (!kept) std::fputs("state changed\r\n", stdout);
  });
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
  std::string pair_text =
      "(1.00000000000000000000000000000000000,-2.00000000000000000000000000000000000)";
  EXPECT_EQ(r.out, " " + std::string(93 - pair_text.size(), ' ') + pair_text + " " +
                       " 0.333333333333333333333333333333333317      " + " " + " 0.100000001    " +
                       " x\r\n");
}

// Edit records other than the list ones, where the text is not the length
// the layout expects before the digits are known: an exponent wider than e
// digits, and an F-layout value that rounds up to one more integer digit.
TEST(Editing, TextsLongerThanTheLayoutExpects) {
  struct row {
    double value;
    fnode f;
    bool compact;
    const char *want;
  } rows[] = {
      {1e-300, {FMT_G, 25, 17, 2}, false, "  1.0000000000000000E-300"},
      {-1e-300, {FMT_G, 25, 17, 2}, false, " -1.0000000000000000E-300"},
      {1e-300, {FMT_G, 25, 17, 2}, true, "1.0000000000000000E-300"},
      {9.9996, {FMT_G, 12, 3, 2}, false, "   10.00    "},
      {-9.9996, {FMT_G, 12, 3, 2}, false, "  -10.00    "},
      {9.9996, {FMT_G, 12, 3, 2}, true, "10.00"},
      {0.9996, {FMT_G, 12, 3, 2}, false, "   1.000    "},
      {-0.9996, {FMT_G, 12, 3, 2}, true, "-1.000"},
  };
  for (const row &r : rows) {
    st_parameter_dt dt = {};
    dt_priv(&dt).g0_no_blanks = r.compact;
    char buffer[edit_buffer_size], result[edit_buffer_size];
    std::memset(result, '#', sizeof result);
    size_t len = 0;
    get_float_string(&dt, &r.f, reinterpret_cast<const char *>(&r.value), 8, 1, buffer,
                     conversion_size(r.f), result, &len);
    EXPECT_EQ(std::string(result, len), r.want) << r.value << " compact=" << r.compact;
  }
}

TEST(Editing, UnsupportedKindIsAnInternalError) {
  for (bool complex : {false, true}) {
    child_result r = run_child([complex] {
      alignas(16) unsigned char value[32] = {};
      st_parameter_dt dt;
      start(&dt, 42);
      if (complex)
        write_complex(&dt, reinterpret_cast<const char *>(value), 2, 4);
      else
        write_real(&dt, reinterpret_cast<const char *>(value), 12);
      std::fputs("returned", stdout);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3) << "complex=" << complex;
    EXPECT_NE(r.err.find("Internal Error: bad real kind\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("At line 42 of file edit_cases_test.cpp"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
