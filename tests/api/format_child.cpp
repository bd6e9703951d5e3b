// Formats values given as bit patterns through every form of the value API
// and writes them as records, one input line at a time:
//
//   FLAGS ITEM...
//
// FLAGS: the sum of QUADLIST_PLUS (1), QUADLIST_DECIMAL_COMMA (2) and
// QUADLIST_TRIM (4).  ITEM: rK:HEX or cK:HEX,HEX as for edit_items.
//
// With the argument --fail, only a statement object that fails without a
// status variable.
//
// At the end, four threads format every item again at once and must each
// get the same fields (the API shares no state between calls).
//
// For each item one line "F|field|" with the field of quadlist_format_real
// or quadlist_format_complex; the other forms (the _Generic macro, to_list_chars,
// format, operator<<, {fmt}, the snprintf contract on short buffers) must
// give the same text, or a line "X|form|got|" reports the difference.  Then
// the line's items go into one record on unit 6 through quadlist::record,
// with the settings that match FLAGS (optional plus, decimal comma on the
// unit), so that the caller can hold each field against the record.

#include <quadlist/quadlist.hpp>
#if QUADLIST_TEST_FMT
#include <quadlist/fmt.h>
#endif

#include "io/unit.h"
#include "runtime/options.h"
#include "tests/api/generic.h"
#include "tests/editing/pattern.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int mismatches = 0;

struct formatted {
  item it;
  unsigned flags;
  std::string field;
};
std::vector<formatted> all_fields;

// The fields of every item again, on several threads at once; returns the
// number that differ from the first pass.
int concurrent_differences() {
  constexpr int thread_count = 4;
  int differing[thread_count] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t)
    threads.emplace_back([t, &differing] {
      for (int round = 0; round < 3; ++round)
        for (const formatted &x : all_fields) {
          char buf[QUADLIST_BUFFER_SIZE];
          int n = (x.it.complex ? quadlist_format_complex : quadlist_format_real)(
              buf, sizeof buf, x.it.value, x.it.kind, x.flags);
          if (n < 0 || std::string(buf, size_t(n)) != x.field) ++differing[t];
        }
    });
  for (std::thread &t : threads) t.join();
  int sum = 0;
  for (int d : differing) sum += d;
  return sum;
}

void differs(const char *form, const std::string &got) {
  std::printf("X|%s|%s|\n", form, got.c_str());
  ++mismatches;
}

void expect(const char *form, const std::string &got, const std::string &want) {
  if (got != want) differs(form, got);
}

// The snprintf contract: the full length whatever the size, at most
// size - 1 characters and a NUL, nothing written beyond.
void check_short_buffers(const item &it, unsigned flags, const std::string &field) {
  const size_t n = field.size();
  for (size_t size : {size_t(0), size_t(1), n / 2, n, n + 1}) {
    char buf[QUADLIST_BUFFER_SIZE + 8];
    std::memset(buf, '#', sizeof buf);
    int r = (it.complex ? quadlist_format_complex : quadlist_format_real)(buf, size, it.value,
                                                                           it.kind, flags);
    size_t m = size == 0 ? 0 : std::min(n, size - 1);
    bool ok = r == int(n) && std::memcmp(buf, field.data(), m) == 0 &&
              (size == 0 ? buf[0] == '#' : buf[m] == '\0' && buf[m + 1] == '#');
    if (!ok) differs("short buffer", std::to_string(size) + " -> " + std::to_string(r));
  }
}

// The typed forms for a value of type T, which must pick the item's kind.
template <class T>
void check_typed(const item &it, unsigned flags, const std::string &field) {
  T v;
  std::memcpy(static_cast<void *>(&v), it.value, sizeof v);
  const auto f = quadlist::flags(flags);
  char buf[2 * QUADLIST_BUFFER_SIZE];
  auto r = quadlist::to_list_chars(buf, buf + sizeof buf, v, f);
  expect("to_list_chars", r.ec == std::errc() ? std::string(buf, r.ptr) : "error", field);
  r = quadlist::to_list_chars(buf, buf + field.size(), v, f);  // exactly the room needed
  expect("to_list_chars exact", r.ec == std::errc() ? std::string(buf, r.ptr) : "error", field);
  r = quadlist::to_list_chars(buf, buf + field.size() - 1, v, f);
  if (r.ec != std::errc::value_too_large || r.ptr != buf + field.size() - 1)
    differs("to_list_chars short", "no value_too_large");
  expect("format", quadlist::format(v, f), field);
  std::ostringstream os;
  os << quadlist::list(v, f);
  expect("ostream", os.str(), field);
#if QUADLIST_TEST_FMT
  expect("fmt", fmt::format("{}", quadlist::list(v, f)), field);
  if (flags == 0) expect("fmt plain", fmt::format("{}", quadlist::list(v)), field);
#endif
}

using generic_fn = int (*)(char *, size_t, const void *, unsigned);

void check_forms(const item &it, unsigned flags, const std::string &field) {
  check_short_buffers(it, flags, field);
  static const generic_fn real[] = {generic_float, generic_double, generic_long_double,
                                    generic_float128};
  static const generic_fn cplx[] = {generic_complex_float, generic_complex_double,
                                    generic_complex_long_double, generic_complex128};
  const int index = it.kind == 4 ? 0 : it.kind == 8 ? 1 : it.kind == 10 ? 2 : 3;
  char buf[QUADLIST_BUFFER_SIZE];
  int n = (it.complex ? cplx : real)[index](buf, sizeof buf, it.value, flags);
  expect("_Generic", n >= 0 ? std::string(buf, size_t(n)) : "-1", field);
  switch (index * 2 + it.complex) {
    case 0: check_typed<float>(it, flags, field); break;
    case 1: check_typed<std::complex<float>>(it, flags, field); break;
    case 2: check_typed<double>(it, flags, field); break;
    case 3: check_typed<std::complex<double>>(it, flags, field); break;
    case 4: check_typed<long double>(it, flags, field); break;
    case 5: check_typed<std::complex<long double>>(it, flags, field); break;
    case 6: check_typed<__float128>(it, flags, field); break;
    case 7: check_typed<quadlist::complex128>(it, flags, field); break;
  }
}

// One item into the record, through the statement object's typed overloads.
template <class T>
void put(quadlist::record &rec, const item &it) {
  T v;
  std::memcpy(static_cast<void *>(&v), it.value, sizeof v);
  rec << v;
}

void put_item(quadlist::record &rec, const item &it) {
  switch (it.kind * 2 + it.complex) {
    case 8: put<float>(rec, it); break;
    case 9: put<std::complex<float>>(rec, it); break;
    case 16: put<double>(rec, it); break;
    case 17: put<std::complex<double>>(rec, it); break;
    case 20: put<long double>(rec, it); break;
    case 21: put<std::complex<long double>>(rec, it); break;
    case 32: put<__float128>(rec, it); break;
    case 33: put<quadlist::complex128>(rec, it); break;
  }
}

}  // namespace

int main(int argc, char **argv) {
  static const int32_t compiled_options[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;
  set_args(argc, argv);
  set_options(QUADLIST_OPTION_COUNT, compiled_options);
  if (argc > 1 && std::strcmp(argv[1], "--fail") == 0) {
    // Without a status variable a failing statement ends the program with a
    // report that names this line.
    quadlist::record(-3) << 1.0;  // the failing statement
    return 0;
  }
  std::string line;
  int line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    std::istringstream in(line);
    unsigned flags;
    if (!(in >> flags)) {
      std::fprintf(stderr, "format_child: line %d: no flags\n", line_number);
      return 2;
    }
    std::vector<item> items;
    std::string text;
    while (in >> text) {
      items.emplace_back();
      if (!parse_item(text, &items.back())) {
        std::fprintf(stderr, "format_child: line %d: bad item %s\n", line_number, text.c_str());
        return 2;
      }
    }
    for (const item &it : items) {
      char buf[QUADLIST_BUFFER_SIZE];
      int n = (it.complex ? quadlist_format_complex : quadlist_format_real)(
          buf, sizeof buf, it.value, it.kind, flags);
      std::string field(buf, n < 0 ? 0 : size_t(n));
      if (n < 0 || std::strlen(buf) != size_t(n)) differs("length", std::to_string(n));
      std::printf("F|%s|\n", field.c_str());
      check_forms(it, flags, field);
      all_fields.push_back({it, flags, field});
    }
    options.optional_plus = flags & QUADLIST_PLUS ? 1 : 0;
    find_unit(6)->flags.decimal = flags & QUADLIST_DECIMAL_COMMA ? DECIMAL_COMMA : DECIMAL_POINT;
    quadlist::record rec(6);
    for (const item &it : items) put_item(rec, it);
  }
  // Anything but a whole field for another kind is -1.
  for (int kind : {0, 1, 2, 3, 5, 9, 11, 12, 15, 17, 32, -4}) {
    char buf[4] = "abc";
    if (quadlist_format_real(buf, sizeof buf, "", kind, 0) != -1 ||
        quadlist_format_complex(buf, sizeof buf, "", kind, 0) != -1)
      differs("bad kind", std::to_string(kind));
  }
  if (int n = concurrent_differences()) differs("threads", std::to_string(n));
  // Statement objects with a status variable: 0 after a statement that
  // succeeds, the error code after one that fails (no unit has a negative
  // number), and no report.
  int32_t status = -7;
  quadlist::record(-3, status) << "lost" << 1.0;
  if (status <= 0) differs("iostat of a failed statement", std::to_string(status));
  quadlist::record(6, status) << "status";
  if (status != 0) differs("iostat of a statement", std::to_string(status));
  std::fflush(stdout);
  return mismatches ? 1 : 0;
}
