// SPDX-License-Identifier: GPL-3.0-or-later
// Writing small book files for tests: records in the 16-byte big-endian layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book/book.h"

// A stored move from two square names: from-square in bits 6..11, to-square in
// bits 0..5, anything else in the bits above.
inline uint16_t book_stored_move(const char *from, const char *to, int upper_bits = 0) {
  auto square = [](const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); };
  return static_cast<uint16_t>(upper_bits << 12 | square(from) << 6 | square(to));
}

inline std::string book_encode(const std::vector<BookRecord> &records) {
  std::string bytes;
  auto put = [&bytes](uint64_t value, int count) {
    for (int shift = (count - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift & 0xFF));
  };
  for (const BookRecord &r : records) {
    put(r.key, 8);
    put(r.move, 2);
    put(r.weight, 2);
    put(r.extra1, 2);
    put(r.extra2, 2);
  }
  return bytes;
}

inline bool book_write_file(const std::string &path, const std::string &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}
