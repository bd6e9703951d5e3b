// Run-time settings from the environment.  init_variables runs once at
// start-up, before any unit is connected; every setting first takes its
// default and is then overwritten only by a value its rule accepts.  Nothing
// here ever reports: a value that is not understood is simply ignored.
//
// The twelve values are found in one pass over the environment rather than
// by twelve getenv calls, each of which would scan all of it: start-up cost
// then hardly grows with the size of the environment.

#include "runtime/environ.h"

#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <unistd.h>  // environ
#endif

namespace {

constexpr int32_t int32_max = 2147483647;
constexpr int32_t int32_min = -int32_max - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Digits from *p on, saturating at `limit`; moves *p behind them.
int64_t read_digits(const char **p, int64_t limit) {
  int64_t value = 0;
  for (; is_digit(**p); ++*p) {
    value = value * 10 + (**p - '0');
    if (value > limit) value = limit;  // stays below 2^35: no overflow
  }
  return value;
}

}  // namespace

extern "C" {

bool parse_integer(const char *text, int32_t *out) {
  const char *p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  for (const char *q = p; *q; ++q)
    if (!is_digit(*q)) return false;
  // Magnitudes beyond the 32-bit range saturate rather than wrap.
  int64_t magnitude = read_digits(&p, negative ? -int64_t(int32_min) : int32_max);
  *out = int32_t(negative ? -magnitude : magnitude);
  return true;
}

void init_integer(const variable *v, const char *text) {
  if (text == nullptr) return;
  int32_t value;
  if (parse_integer(text, &value)) *v->var = value;
}

void init_boolean(const variable *v, const char *text) {
  if (text == nullptr) return;
  switch (text[0]) {
    case 'Y': case 'y': case '1': *v->var = 1; break;
    case 'N': case 'n': case '0': *v->var = 0; break;
    default: break;
  }
}

void init_sep(const variable *, const char *text) {
  options.separator = " ";
  options.separator_len = 1;
  if (text == nullptr || text[0] == '\0') return;
  int commas = 0;
  size_t len = 0;
  for (; text[len] != '\0'; ++len) {
    if (text[len] == ',') ++commas;
    else if (text[len] != ' ') return;
    if (commas > 1) return;
  }
  if (len > size_t(int32_max)) return;
  // The environment's own string: the environment is not changed while the
  // program runs, so it stays valid for the whole run.
  options.separator = text;
  options.separator_len = int32_t(len);
}

}  // extern "C"

namespace {

// One keyword of the byte-order list; moves *p behind it.
bool read_mode(const char **p) {
  static const char *const modes[] = {"native", "swap", "big_endian", "little_endian"};
  for (const char *mode : modes) {
    size_t n = 0;
    while (mode[n] != '\0' && lower((*p)[n]) == mode[n]) ++n;
    if (mode[n] == '\0' && ((*p)[n] == '\0' || (*p)[n] == ':' || (*p)[n] == ';')) {
      *p += n;
      return true;
    }
  }
  return false;
}

bool read_unit(const char **p, int64_t *unit) {
  if (!is_digit(**p)) return false;
  // One past the largest unit number, so that an oversized number fails.
  *unit = read_digits(p, int64_t(int32_max) + 1);
  return *unit <= int32_max;
}

bool read_units(const char **p) {
  for (;;) {
    int64_t low, high;
    if (!read_unit(p, &low)) return false;
    if (**p == '-') {
      ++*p;
      if (!read_unit(p, &high) || high < low) return false;
    }
    if (**p != ',') return true;
    ++*p;
  }
}

}  // namespace

extern "C" {

bool parse_convert_unit(const char *text) {
  const char *p = text;
  for (bool first = true;; first = false) {
    if (!read_mode(&p)) return false;
    if (*p == ':') {
      ++p;
      if (!read_units(&p)) return false;
    } else if (!first) {
      return false;  // a mode for all units may only lead
    }
    if (*p == '\0') return true;
    if (*p != ';') return false;
    ++p;
  }
}

void init_unformatted(const variable *, const char *text) {
  // There are no unformatted transfers to convert: the value is checked for
  // form only and has no effect either way.
  if (text != nullptr) (void)parse_convert_unit(text);
}

constinit const variable variable_table[] = {
    {"GFORTRAN_STDIN_UNIT", 5, &options.stdin_unit, init_integer},
    {"GFORTRAN_STDOUT_UNIT", 6, &options.stdout_unit, init_integer},
    {"GFORTRAN_STDERR_UNIT", 0, &options.stderr_unit, init_integer},
    {"GFORTRAN_UNBUFFERED_ALL", 0, &options.all_unbuffered, init_boolean},
    {"GFORTRAN_UNBUFFERED_PRECONNECTED", 0, &options.unbuffered_preconnected, init_boolean},
    {"GFORTRAN_SHOW_LOCUS", 1, &options.locus, init_boolean},
    {"GFORTRAN_OPTIONAL_PLUS", 0, &options.optional_plus, init_boolean},
    {"GFORTRAN_LIST_SEPARATOR", 0, nullptr, init_sep},
    {"GFORTRAN_CONVERT_UNIT", 0, nullptr, init_unformatted},
    {"GFORTRAN_ERROR_BACKTRACE", -1, &options.backtrace, init_boolean},
    {"GFORTRAN_UNFORMATTED_BUFFER_SIZE", 0, &options.unformatted_buffer_size, init_integer},
    {"GFORTRAN_FORMATTED_BUFFER_SIZE", 0, &options.formatted_buffer_size, init_integer},
    {nullptr, 0, nullptr, nullptr},
};

constexpr size_t variable_count = sizeof variable_table / sizeof variable_table[0] - 1;

// Every name of the table begins so; an entry that does not is passed over
// after a look at its first bytes.
constexpr char common_prefix[] = "GFORTRAN_";
constexpr size_t prefix_len = sizeof common_prefix - 1;

void find_variables(char *const *env, const char *values[]) {
  for (size_t i = 0; i < variable_count; ++i) values[i] = nullptr;
  if (env == nullptr) return;
  for (; *env != nullptr; ++env) {
    const char *entry = *env;
    // Compared in place, byte by byte: nearly every entry is turned away by
    // its first or second byte, without a call.
    size_t k = 0;
    while (k < prefix_len && entry[k] == common_prefix[k]) ++k;
    if (k != prefix_len) continue;
    const char *rest = entry + prefix_len;
    for (size_t i = 0; i < variable_count; ++i) {
      const char *tail = variable_table[i].name + prefix_len;
      size_t n = strlen(tail);
      if (strncmp(rest, tail, n) == 0 && rest[n] == '=') {
        if (values[i] == nullptr) values[i] = rest + n + 1;
        break;
      }
    }
  }
}

void init_variables() {
  const char *values[variable_count];
#if defined(_WIN32)
  // The C run-time there may build its narrow environment vector only when
  // first asked, so the variables are asked for one by one.
  for (size_t i = 0; i < variable_count; ++i) values[i] = getenv(variable_table[i].name);
#else
  find_variables(environ, values);
#endif
  // An unset variable leaves the default in place, so its rule need not run;
  // only a rule without a number of its own (the separator's) sets its
  // default itself.
  for (size_t i = 0; i < variable_count; ++i) {
    const variable *v = &variable_table[i];
    if (v->var != nullptr) *v->var = v->default_value;
    if (values[i] != nullptr || v->var == nullptr) v->init(v, values[i]);
  }
}

}  // extern "C"
