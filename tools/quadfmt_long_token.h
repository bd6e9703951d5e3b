// A real or complex token too long for quadfmt's input buffer, read in
// pieces as it arrives and reduced, in constant memory, to a short token
// that parses to the same item or fails with the same status
// (tools/quadfmt_long_token.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/quadfmt_parse.h"

namespace quadfmt {

class long_token {
 public:
  // Significant digits kept of each decimal value.  A midpoint between two
  // neighbours of any kind has fewer (binary128's smallest subnormal half
  // has 11,530, the bound is 11,567: io's decisive digits); a value that
  // agrees with the text on that many digits and has a nonzero digit behind
  // them exactly when the text does is rounded as the text is.
  static constexpr size_t kept_digits = 12000;

  // Starts over with the first piece of a token ("rK:" or "cK:" and more).
  void start(const char *p, size_t n);
  void add(const char *p, size_t n);
  // The reduced token, and the head of the original one for messages
  // (at most shown_head bytes; the token was longer).
  void finish(const char **token, size_t *len);
  const char *head() const { return head_; }
  size_t head_len() const { return head_len_; }

  static constexpr size_t shown_head = 96;

 private:
  enum state { TYPE, FIRST, INTEGER, FRACTION, MARK, EXPONENT_SIGN, EXPONENT };
  void put(char c);
  void begin_part();
  void end_part();

  state state_ = TYPE;
  bool broken_ = false;     // the part cannot be a decimal number
  bool hex_ = false;        // the part begins "0x": a bit pattern of the wrong length
  bool negative_ = false;   // of the part
  bool exponent_negative_ = false;
  bool sticky_ = false;     // a nonzero digit beyond the kept ones
  bool any_digit_ = false;  // a digit in the significand
  int chars_ = 0;           // characters of the part so far, up to 2
  size_t digits_ = 0;       // significant digits kept
  int64_t position_ = 0;    // decimal exponent of the leading digit, so far
  int64_t exponent_ = 0;    // the text's own exponent
  char first_ = 0;          // the part's first character
  size_t parts_ = 0;        // parts begun

  char out_[4 + 2 * (kept_digits + 32)];
  size_t len_ = 0;
  size_t part_start_ = 0;
  char head_[shown_head];
  size_t head_len_ = 0;
};

}  // namespace quadfmt
