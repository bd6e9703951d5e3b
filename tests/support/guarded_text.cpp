/*
 * Reserves three inaccessible pages in a row and opens only the middle one, so a text copied flush
 * against either edge of it borders a page that faults.
 */
#include "guarded_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

guarded_text::guarded_text() : page_(size_t(sysconf(_SC_PAGESIZE))) {
  void *m = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) std::abort();
  map_ = static_cast<char *>(m);
  if (mprotect(map_ + page_, page_, PROT_READ | PROT_WRITE) != 0) std::abort();
}

guarded_text::~guarded_text() { munmap(map_, 3 * page_); }

const char *guarded_text::place(const std::string &text, placement where) {
  if (text.size() > page_) std::abort();
  char *data = map_ + page_;
  // With 4096-byte pages, a 10-byte text at the end starts at offset 4086.
  char *first = where == end_at_guard ? data + page_ - text.size() : data;
  std::memcpy(first, text.data(), text.size());
  return first;
}
