// Values given as bit patterns in hexadecimal, most significant digit first
// (kind 10: 16 bits of sign and exponent, then the 64-bit significand), laid
// out in memory as the run-time reads them.
#pragma once

#include "runtime/real_formats.h"

#include <cstddef>
#include <cstdlib>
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
