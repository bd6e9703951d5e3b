// A token too long for the input buffer, reduced as it arrives.
//
// Each decimal value of the token becomes [sign] "0." D1...Dk ["1"] "e" P:
// its first k <= kept_digits significant digits, a final 1 when a later
// digit is nonzero, and the decimal exponent P of its leading digit (the
// digits before the point counted, zeros after it before the first
// significant digit taken away, the text's exponent added; each part capped
// at 10^15, far beyond any kind's range, where the text gives infinity or
// zero anyway).  A value that cannot be a decimal number is replaced by a
// text that fails the same way: "0x" (a bit pattern of the wrong length) or
// "?" (not a number).  Infinity and NaN are short texts, so a long one is
// not a number here.
#include "tools/quadfmt_long_token.h"

#include <cstdio>
#include <cstring>

namespace quadfmt {

namespace {

constexpr int64_t cap = 1000000000000000;  // 10^15

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

}  // namespace

void long_token::start(const char *p, size_t n) {
  *this = long_token();
  add(p, n);
}

void long_token::put(char c) {
  if (len_ < sizeof out_) out_[len_++] = c;
}

void long_token::begin_part() {
  ++parts_;
  state_ = FIRST;
  broken_ = hex_ = negative_ = exponent_negative_ = sticky_ = any_digit_ = false;
  chars_ = 0;
  digits_ = 0;
  position_ = exponent_ = 0;
  part_start_ = len_;
  len_ += 3;  // sign, "0."
}

void long_token::end_part() {
  const bool complete = (state_ == INTEGER || state_ == FRACTION || state_ == EXPONENT) &&
                        (digits_ > 0 || any_digit_);
  if (chars_ == 0) {
    len_ = part_start_;  // an empty part: it stays empty
    return;
  }
  if (hex_ || broken_ || !complete) {
    len_ = part_start_;
    if (hex_) put('0'), put('x');
    else put('?');
    return;
  }
  out_[part_start_] = negative_ ? '-' : '+';
  out_[part_start_ + 1] = '0';
  out_[part_start_ + 2] = '.';
  if (digits_ == 0) put('0');
  if (sticky_) put('1');
  char e[32];
  const int n = std::snprintf(e, sizeof e, "e%lld", static_cast<long long>(position_ + exponent_));
  for (int k = 0; k < n; ++k) put(e[k]);
}

void long_token::add(const char *p, size_t n) {
  for (size_t k = 0; k < n && head_len_ < shown_head; ++k) head_[head_len_++] = p[k];
  for (size_t k = 0; k < n; ++k) {
    const char c = p[k];
    if (state_ == TYPE) {
      put(c);
      if (c == ':') begin_part();
      continue;
    }
    if (c == ',' && parts_ == 1 && out_[0] == 'c') {  // a complex value's second part
      end_part();
      put(',');
      begin_part();
      continue;
    }
    if (chars_ == 0) first_ = c;
    if (chars_ == 1 && first_ == '0' && (c | 0x20) == 'x') hex_ = true;
    if (chars_ < 2) ++chars_;
    if (broken_) continue;
    switch (state_) {
      case FIRST:
        state_ = INTEGER;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          continue;
        }
        [[fallthrough]];
      case INTEGER:
      case FRACTION:
        if (is_digit(c)) {
          any_digit_ = true;
          if (digits_ == 0 && c == '0') {
            if (state_ == FRACTION && position_ > -cap) --position_;
            continue;
          }
          if (digits_ < kept_digits)
            put(c), ++digits_;
          else
            sticky_ |= c != '0';
          if (state_ == INTEGER && position_ < cap) ++position_;
        } else if (c == '.' && state_ == INTEGER) {
          state_ = FRACTION;
        } else if ((c | 0x20) == 'e' && any_digit_) {
          state_ = MARK;
        } else {
          broken_ = true;
        }
        continue;
      case MARK:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          state_ = EXPONENT_SIGN;
          continue;
        }
        [[fallthrough]];
      case EXPONENT_SIGN:
      case EXPONENT:
        if (!is_digit(c)) {
          broken_ = true;
          continue;
        }
        state_ = EXPONENT;
        if (exponent_negative_ ? exponent_ > -cap : exponent_ < cap)
          exponent_ = exponent_ * 10 + (exponent_negative_ ? -(c - '0') : c - '0');
        continue;
      case TYPE: continue;
    }
  }
}

void long_token::finish(const char **token, size_t *len) {
  if (state_ != TYPE) end_part();
  state_ = TYPE;
  *token = out_;
  *len = len_;
}

}  // namespace quadfmt
