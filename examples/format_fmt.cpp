// {fmt}: quadlist::list(x) formats as x's list field.
#include <quadlist/fmt.h>

int main() {
  fmt::print("[{}]\n", quadlist::list(1.0 / 3));
  fmt::print("[{}]\n", quadlist::list(std::complex<float>(0.5f, 3), quadlist::flags::trim));
  return 0;
}
