// The environment variables read once at start-up into `options`
// (runtime/environ.cpp).  init_variables walks the table; the rest is here for
// the tests of the parsing rules.
#pragma once

#include "runtime/options.h"

struct variable;
// A parsing rule: the variable's value as read from the environment, or
// null when the variable is not set.
using variable_init = void (*)(const variable *, const char *text);

// One environment variable: the setting it fills (or none) with its default,
// and the rule that parses its value.
struct variable {
  const char *name;  // null ends the table
  int32_t default_value;
  int32_t *var;
  variable_init init;
};

extern "C" {
// Start-up: fills `options` from the environment.
void init_variables() QL_INTERNAL(init_variables);

// The values of the table's variables in one pass over `env` (an environment
// vector ending in null): values[i] receives the value of variable_table[i],
// or null.  As with getenv, the first entry of a name counts.
void find_variables(char *const *env, const char *values[]) QL_INTERNAL(find_variables);

// Twelve entries in reading order, then one with a null name.
extern const variable variable_table[] QL_INTERNAL(variable_table);

// A decimal integer: digits, the first character may be '-'; "" and "-"
// read 0.  Anything else leaves the default.
void init_integer(const variable *v, const char *text) QL_INTERNAL(init_integer);
// Y, y, 1 -> 1 and N, n, 0 -> 0 by the first character; anything else,
// and the empty value, leaves the default.
void init_boolean(const variable *v, const char *text) QL_INTERNAL(init_boolean);
// The list separator: blanks with at most one comma, else one blank.
void init_sep(const variable *v, const char *text) QL_INTERNAL(init_sep);
// The byte order of unformatted units: checked, then dropped, since no
// unformatted transfer exists here.
void init_unformatted(const variable *v, const char *text) QL_INTERNAL(init_unformatted);

// Conversion behind init_integer.  Accepts the text init_integer accepts and
// stores its value in *out, saturated to the 32-bit range; false (and *out
// untouched) for any other text.
bool parse_integer(const char *text, int32_t *out) QL_INTERNAL(parse_integer);
// True when `text` is a well-formed byte-order list:
//   list   := clause (';' clause)*
//   clause := mode | mode ':' units        (a bare mode only first)
//   mode   := native | swap | big_endian | little_endian   (any case)
//   units  := range (',' range)*
//   range  := number | number '-' number  (low <= high)
bool parse_convert_unit(const char *text) QL_INTERNAL(parse_convert_unit);
}
