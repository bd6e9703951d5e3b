// quadfmt's messages on standard error.
#include "tools/quadfmt_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quadfmt {

namespace {

// How much of a bad token a message shows.
constexpr size_t shown_token = 80;

}  // namespace

message &message::text(const char *s) { return bytes(s, std::strlen(s)); }

// Text that no longer fits is cut without notice. Since len_ never passes 1023, the subtraction
// can't wrap, and once the buffer is full n becomes 0 and later calls add nothing.
message &message::bytes(const char *s, size_t n) {
  n = std::min(n, sizeof buf_ - 1 - len_);  // room for the line end stays
  std::memcpy(buf_ + len_, s, n);
  len_ += n;
  return *this;
}

message &message::number(long v) {
  // A 64-bit long takes at most 20 characters with its sign, so 24 also holds the terminating
  // null.
  char digits[24];
  return bytes(digits, static_cast<size_t>(std::snprintf(digits, sizeof digits, "%ld", v)));
}

message &message::shown(const char *s, size_t n) {
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that a byte from 0x80 up gives hex indexes 8 to 15 and not negative ones; byte
    // 0x1B becomes \x1B.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      bytes(s + i, 1);
    } else {
      const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      bytes(esc, 4);
    }
  }
  return *this;
}

void message::write() {
  // This uses the byte that bytes() keeps back, so even a full buffer ends its line.
  buf_[len_] = '\n';
  std::fwrite(buf_, 1, len_ + 1, stderr);
}

void report(const origin &at, const char *tok, size_t len, parse_status status,
            const item_t &item) {
  message m;
  m.text("quadfmt: ");
  if (at.file != nullptr)
    m.shown(at.file, std::strlen(at.file));
  else
    m.text(at.arguments ? "(arguments)" : "-");
  m.text(":").number(at.number).text(": '");
  // The cut counts token bytes before escaping: 80 unprintable bytes take 320 in the message.
  m.shown(tok, std::min(len, shown_token)).text(len > shown_token ? "...': " : "': ");
  if (status == PARSE_BAD_HEX)
    m.text("a bit pattern of kind ").number(item.kind).text(" needs 0x and exactly ")
        .number(hex_digits(item.kind)).text(" hex digits");
  else
    m.text(parse_status_text(status));
  m.write();
}

void report_input_error(const char *file, int error) {
  message m;
  m.text("quadfmt: ");
  if (file != nullptr)
    m.shown(file, std::strlen(file));
  else
    m.text("-");
  m.text(": ").text(std::strerror(error)).write();
}

}  // namespace quadfmt
