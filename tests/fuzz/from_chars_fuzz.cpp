// The public parser under arbitrary bytes, against libstdc++'s
// std::from_chars: the first byte chooses the format (its low two bits:
// general, scientific, fixed, hex), the rest is the text, not terminated.
// For float, double and long double the end, the error and the bits stored
// must be the library's.
#include "fuzz_check.h"

#include <quadlist/quadlist.hpp>

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The library reads a terminated copy: its long double reading looks for a
// NUL past the end of some texts ("nan" under hex).  quadlist reads the
// exact-size input, so that any read past it is caught.
template <class T>
void check(const char *first, const char *last, std::chars_format fmt) {
  const std::string copy(first, last);
  // The bytes that hold the value (10 of the x87 type's storage).
  constexpr size_t bytes = sizeof(T) == 16 && LDBL_MANT_DIG == 64 ? 10 : sizeof(T);
  T want, got;
  std::memset(&want, 0x5A, sizeof want);
  std::memset(&got, 0x5A, sizeof got);
  const auto w = std::from_chars(copy.data(), copy.data() + copy.size(), want, fmt);
  const auto g = quadlist::from_chars(first, last, got, fmt);
  FUZZ_CHECK(g.ptr - first == w.ptr - copy.data(), "format %d, size %zu: end %td, the library's %td",
             int(fmt), sizeof(T), g.ptr - first, w.ptr - copy.data());
  FUZZ_CHECK(g.ec == w.ec, "format %d, size %zu: error %d, the library's %d", int(fmt), sizeof(T),
             int(g.ec), int(w.ec));
  FUZZ_CHECK(std::memcmp(&got, &want, bytes) == 0, "format %d, size %zu: other bits", int(fmt),
             sizeof(T));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const std::chars_format formats[] = {std::chars_format::general,
                                              std::chars_format::scientific,
                                              std::chars_format::fixed, std::chars_format::hex};
  const std::chars_format fmt = formats[data[0] & 3];
  const char *first = reinterpret_cast<const char *>(data + 1);
  const char *last = first + (size - 1);
  check<float>(first, last, fmt);
  check<double>(first, last, fmt);
  check<long double>(first, last, fmt);
  return 0;
}
