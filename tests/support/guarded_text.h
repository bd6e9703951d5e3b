// A text placed against an inaccessible page, so that a reading that looks
// at a byte past its end (or, placed the other way, before its start)
// faults at once, with or without a sanitizer.  POSIX only.
#pragma once

#include <cstddef>
#include <string>

class guarded_text {
 public:
  // Where the text lies in its page: its last byte the page's last, or its
  // first byte the page's first.
  enum placement { end_at_guard, start_at_guard };
  guarded_text();  // one page between two guard pages
  ~guarded_text();
  guarded_text(const guarded_text &) = delete;
  guarded_text &operator=(const guarded_text &) = delete;

  // The text (at most a page) copied into place; its first byte.
  const char *place(const std::string &text, placement where);
  size_t capacity() const { return page_; }

 private:
  size_t page_;
  char *map_;  // guard page, data page, guard page
};
