// SPDX-License-Identifier: GPL-3.0-or-later
// Bitbase files: one per ending, named after it ("krkn.qbb").
//
//   header, 64 bytes, numbers little-endian:
//     0  magic "QVBITBAS"
//     8  format version (u32)          12  header size, 64 (u32)
//    16  ending name, NUL-padded (12)  28  material signature (u32)
//    32  index scheme (u32)            36  king pairs of the scheme (u32)
//    40  positions per side (u64)      48  bytes per side (u64)
//    56  sides stored (u32): 2, White to move first
//    60  strong side (u32): 0, the stronger side is White
//   values: for each side to move, 2 bits per position (position i in byte i/4,
//     bits 2*(i%4)), padded with zero bytes to a multiple of 8 bytes
//   checksum (u64) of the header and the values
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "egdb/egbb/bb_ending.h"

constexpr const char *BB_FILE_SUFFIX = ".qbb";
constexpr uint32_t BB_FILE_VERSION = 1;
constexpr int BB_HEADER_BYTES = 64;

// The stored values, for the side to move.
enum BbValue { BB_DRAW = 0, BB_WIN = 1, BB_LOSS = 2, BB_ILLEGAL = 3 };

uint64_t bb_side_bytes(const BbEnding &ending);
// The whole file's size.
uint64_t bb_file_bytes(const BbEnding &ending);
void bb_file_header(const BbEnding &ending, uint8_t *header);

// Checksum of a stream of 8-byte words, started with BB_CHECKSUM_START.
constexpr uint64_t BB_CHECKSUM_START = 0x51564242u;
uint64_t bb_checksum(uint64_t state, const uint8_t *bytes, std::size_t size);

// "DIR/krkn.qbb".
std::string bb_file_path(const std::string &directory, const BbEnding &ending);
// Whether a file name ends in BB_FILE_SUFFIX, and whether it is then the name an
// ending's file is written under ("krkn.qbb", not "knkr.qbb"), that ending.
bool bb_file_suffixed(const char *file_name);
bool bb_file_names_ending(const char *file_name, BbEnding &ending);

// A file mapped read-only.
struct BbMapped {
  BbEnding ending;
  const uint8_t *values[2];  // by side to move
  void *base;
  std::size_t size;
};

// Maps the ending's file if its size, header and checksum are right; the
// checksum is read through `buffer` (a multiple of 8 bytes), not through the map.
bool bb_file_map(const std::string &path, const BbEnding &ending, BbMapped &mapped, uint8_t *buffer,
                 std::size_t buffer_bytes);
void bb_file_unmap(BbMapped &mapped);

inline int bb_value_at(const BbMapped &mapped, int side, uint64_t index) {
  return (mapped.values[side][index >> 2] >> (2 * (index & 3))) & 3;
}

// Writes a file through a temporary name in the same directory, then renames it.
// `values` fills `bytes` packed bytes of one side's values from byte `first` on
// (never past the side's last position). On failure nothing is left behind and
// `error` says why.
using BbValueSource = void (*)(void *context, int side, uint64_t first, uint8_t *out, std::size_t bytes);
bool bb_file_write(const std::string &directory, const BbEnding &ending, BbValueSource values, void *context,
                   std::string &error);
// The temporary file being written, if any (for a signal handler to remove).
const char *bb_file_pending();
