// Values given as bit patterns in hexadecimal, most significant digit first
// (kind 10: 16 bits of sign and exponent, then the 64-bit significand), laid
// out in memory as the run-time reads them.
#pragma once

#include "convert/real_formats.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

// Bytes of a pattern of a real of the kind, and the storage the value takes.
inline size_t pattern_bytes(int kind) { return kind == 10 ? 10 : size_t(kind); }
inline size_t storage_bytes(int kind) { return real_storage(kind); }

// The little-endian bytes of a pattern of 2 * n hex digits into out[0..n).
inline bool parse_hex(const std::string &hex, unsigned char *out, size_t n) {
  if (hex.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    const std::string byte = hex.substr(hex.size() - 2 * (i + 1), 2);
    char *end;
    out[i] = static_cast<unsigned char>(std::strtoul(byte.c_str(), &end, 16));
    if (*end || byte[0] == '-' || byte[0] == '+' || byte[0] == ' ') return false;
  }
  return true;
}

// One item of a test line, "rK:HEX" or "cK:HEX,HEX", its value in the storage
// a transfer call reads.
struct item {
  bool complex;
  int kind;
  alignas(16) unsigned char value[32];
};

inline bool parse_item(const std::string &text, item *it) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  it->complex = text[0] == 'c';
  it->kind = std::atoi(text.substr(1, colon - 1).c_str());
  if ((text[0] != 'r' && text[0] != 'c') ||
      (it->kind != 4 && it->kind != 8 && it->kind != 10 && it->kind != 16))
    return false;
  std::memset(it->value, 0, sizeof it->value);
  std::string bits = text.substr(colon + 1);
  size_t n = pattern_bytes(it->kind);
  if (!it->complex) return parse_hex(bits, it->value, n);
  size_t comma = bits.find(',');
  return comma != std::string::npos && parse_hex(bits.substr(0, comma), it->value, n) &&
         parse_hex(bits.substr(comma + 1), it->value + storage_bytes(it->kind), n);
}
