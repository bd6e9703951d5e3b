// The start-up settings under arbitrary environment values.
//
// Input: two bytes whose low 12 bits say which of the twelve variables are
// set, then their values in table order, separated by NUL bytes (a value
// cannot contain NUL; missing values are empty).  The process environment is
// replaced by exactly those variables, `options` is filled with garbage, and
// init_variables must leave every field at its default or at the value that
// the field's rule makes of the text.  An independent reading of each rule
// computes the expected record.
#include "fuzz_check.h"
#include "runtime/environ.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char *const names[12] = {
    "GFORTRAN_STDIN_UNIT",           "GFORTRAN_STDOUT_UNIT",
    "GFORTRAN_STDERR_UNIT",          "GFORTRAN_UNBUFFERED_ALL",
    "GFORTRAN_UNBUFFERED_PRECONNECTED", "GFORTRAN_SHOW_LOCUS",
    "GFORTRAN_OPTIONAL_PLUS",        "GFORTRAN_LIST_SEPARATOR",
    "GFORTRAN_CONVERT_UNIT",         "GFORTRAN_ERROR_BACKTRACE",
    "GFORTRAN_UNFORMATTED_BUFFER_SIZE", "GFORTRAN_FORMATTED_BUFFER_SIZE",
};
enum { STDIN, STDOUT, STDERR, UNBUF_ALL, UNBUF_PRE, LOCUS, PLUS, SEP, CONVERT, BACKTRACE,
       UNFMT_SIZE, FMT_SIZE };

// Digits, the first character may be a minus sign; "" and "-" read 0.
// Values beyond 32 bits are not the rule's business; the run-time clamps them.
int32_t integer_rule(const char *text, int32_t dflt) {
  if (text == nullptr) return dflt;
  bool negative = text[0] == '-';
  __int128 v = 0;
  for (const char *p = text + negative; *p; ++p) {
    if (*p < '0' || *p > '9') return dflt;
    if (v < (__int128(1) << 40)) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

int32_t boolean_rule(const char *text, int32_t dflt) {
  if (text == nullptr) return dflt;
  if (std::strchr("Yy1", text[0]) != nullptr && text[0] != '\0') return 1;
  if (std::strchr("Nn0", text[0]) != nullptr && text[0] != '\0') return 0;
  return dflt;
}

bool separator_rule(const char *text) {
  if (text == nullptr || text[0] == '\0') return false;
  int commas = 0;
  for (const char *p = text; *p; ++p) {
    if (*p == ',') ++commas;
    else if (*p != ' ') return false;
  }
  return commas <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  unsigned set = size >= 2 ? (data[0] | data[1] << 8) & 0xFFF : 0;
  const char *p = size >= 2 ? reinterpret_cast<const char *>(data) + 2 : nullptr;
  const char *end = p ? reinterpret_cast<const char *>(data) + size : nullptr;

  std::string values[12];
  std::vector<std::string> entries;
  for (int i = 0; i < 12; i++) {
    if (p != nullptr && p < end) {
      const char *q = static_cast<const char *>(std::memchr(p, '\0', size_t(end - p)));
      if (q == nullptr) q = end;
      values[i].assign(p, q);
      p = q < end ? q + 1 : end;
    }
    if (set & (1u << i)) entries.push_back(std::string(names[i]) + "=" + values[i]);
  }
  std::vector<char *> env;
  for (std::string &e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  const char *separator_in_env = nullptr;
  for (char *e : env)
    if (e && std::strncmp(e, "GFORTRAN_LIST_SEPARATOR=", 24) == 0) separator_in_env = e + 24;
  auto text = [&](int i) { return (set & (1u << i)) ? values[i].c_str() : nullptr; };

  char **saved = environ;
  environ = env.data();
  // Every field the table names must be written; fpe is not in the table.
  std::memset(&options, 0xA5, sizeof options);
  options.fpe = 0;
  init_variables();
  environ = saved;

  const options_t got = options;
  FUZZ_CHECK(got.stdin_unit == integer_rule(text(STDIN), 5), "stdin_unit %d", got.stdin_unit);
  FUZZ_CHECK(got.stdout_unit == integer_rule(text(STDOUT), 6), "stdout_unit %d", got.stdout_unit);
  FUZZ_CHECK(got.stderr_unit == integer_rule(text(STDERR), 0), "stderr_unit %d", got.stderr_unit);
  FUZZ_CHECK(got.all_unbuffered == boolean_rule(text(UNBUF_ALL), 0), "all_unbuffered %d",
             got.all_unbuffered);
  FUZZ_CHECK(got.unbuffered_preconnected == boolean_rule(text(UNBUF_PRE), 0),
             "unbuffered_preconnected %d", got.unbuffered_preconnected);
  FUZZ_CHECK(got.locus == boolean_rule(text(LOCUS), 1), "locus %d", got.locus);
  FUZZ_CHECK(got.optional_plus == boolean_rule(text(PLUS), 0), "optional_plus %d",
             got.optional_plus);
  FUZZ_CHECK(got.backtrace == boolean_rule(text(BACKTRACE), -1), "backtrace %d", got.backtrace);
  FUZZ_CHECK(got.unformatted_buffer_size == integer_rule(text(UNFMT_SIZE), 0),
             "unformatted_buffer_size %d", got.unformatted_buffer_size);
  FUZZ_CHECK(got.formatted_buffer_size == integer_rule(text(FMT_SIZE), 0),
             "formatted_buffer_size %d", got.formatted_buffer_size);
  FUZZ_CHECK(got.fpe == 0, "fpe %d", got.fpe);
  if (separator_rule(text(SEP))) {
    // The environment's own text, not a copy.
    FUZZ_CHECK(got.separator == separator_in_env, "separator %p, the variable's text at %p",
               static_cast<const void *>(got.separator),
               static_cast<const void *>(separator_in_env));
    FUZZ_CHECK(got.separator_len == int32_t(values[SEP].size()) &&
                   std::memcmp(got.separator, values[SEP].data(), values[SEP].size()) == 0,
               "separator of %d bytes, wanted \"%s\"", got.separator_len, values[SEP].c_str());
  } else {
    FUZZ_CHECK(got.separator_len == 1 && got.separator[0] == ' ', "separator of %d bytes",
               got.separator_len);
  }
  return 0;
}
