// The C++ forms: to_list_chars, format, operator<< and a statement object whose
// items take their kinds from their types.
#include <quadlist/quadlist.hpp>

#include <iostream>

int main() {
  char buf[QUADLIST_BUFFER_SIZE];
  auto [end, ec] = quadlist::to_list_chars(buf, buf + sizeof buf, 2.5f, quadlist::flags::trim);
  std::cout << '[' << std::string_view(buf, size_t(end - buf)) << "]\n";
  std::cout << '[' << quadlist::format(std::complex<double>(1, -2)) << "]\n";
  std::cout << '[' << quadlist::list(1.0L / 3, quadlist::flags::plus) << ']' << std::endl;
  // One record on unit 6 (standard output), ended at the semicolon.
  quadlist::record(6) << "third =" << 1.0 / 3 << 1.0f / 3;
  return 0;
}
