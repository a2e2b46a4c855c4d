// SPDX-License-Identifier: GPL-3.0-or-later
// Bitbase files: one per ending, named after it ("krkn.qbb"), in one of two
// versions.
//
//   header, 64 bytes, numbers little-endian:
//     0  magic "QVBITBAS"
//     8  format version (u32)          12  header size, 64 (u32)
//    16  ending name, NUL-padded (12)  28  material signature (u32)
//    32  index scheme (u32)            36  king pairs of the scheme (u32)
//    40  positions per side (u64)      48  bytes per side (u64)
//    56  sides stored (u32): 2, White to move first; a distance-to-zeroing
//        file may also store one side to move alone: 16 + that side (16 White,
//        17 Black)
//    60  strong side (u32): 0, the stronger side is White
//
// The values: for each side to move, 2 bits per position (position i in byte
// i/4, bits 2*(i%4)), padded with zero bytes to a multiple of 8 bytes.
//
// Version 1 stores them as they are, then a checksum (u64) of the header and
// the values.
//
// Version 2 cuts each side's values into blocks of BB_BLOCK_BYTES (the last one
// of a side shorter) and compresses each block on its own (zstd):
//    64  block bytes (u32)  68  blocks per side (u32)
//    72  compression (u32): 1, zstd     76  0 (u32)
//    80  the index: per block, side 0's first, its compressed size (u32) and the
//        check (u32) of its values
//        then a checksum (u64) of everything before it
//        then the compressed blocks, in the index's order.
// Illegal positions are not stored in version 2: they take the value before
// them, which compresses best, and no probe ever asks for them.
//
// Distance-to-mate files ("krkn.qdtm") are laid out as version 2, with the magic
// "QVDTMTAB", values of 1 or 2 bytes a position (the width, at offset 76 of the
// block header) and bytes per side a multiple of 8: the code 0 for a draw, the
// plies to mate + 1 otherwise (odd codes are losses for the side to move, even
// ones wins: the winner mates on an odd ply), all ones for no position. A
// position whose value one of its captures attains may hold any code no better
// for the side to move than that capture's (whatever compresses best): its
// value is the better of the stored code and its captures'.
//
// Distance-to-zeroing files ("krkn.qdtz") are laid out the same, with the magic
// "QVDTZTAB" and one byte a position: the win, draw or loss under the fifty-move
// rule and the plies to the next capture or pawn move (a mate ends the count
// too) on the winner's fastest path that keeps the win, the loser resisting
// longest (see the DTZ_ codes below). As in the distance-to-mate files, a
// position whose code one of its captures attains may hold any code no better
// for the side to move than that capture's, and an index of no position holds
// the code before it: whatever compresses best.
//
// A distance-to-zeroing file may hold one side to move only, the one whose
// blocks compress smaller; its index then lists that side's blocks alone (their
// checks as in the file of both sides). The other side's code is the best its
// legal moves give: each leads into the stored side, or by a capture or a
// promotion into a smaller table or another ending's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "egdb/tables/ending.h"

constexpr const char *BB_FILE_SUFFIX = ".qbb";
constexpr const char *DTM_FILE_SUFFIX = ".qdtm";
constexpr const char *DTZ_FILE_SUFFIX = ".qdtz";
constexpr uint32_t BB_FILE_PLAIN = 1;
constexpr uint32_t BB_FILE_BLOCKS = 2;
constexpr int BB_HEADER_BYTES = 64;
constexpr uint32_t BB_BLOCK_BYTES = 16384;

// The stored values, for the side to move.
enum BbValue { BB_DRAW = 0, BB_WIN = 1, BB_LOSS = 2, BB_ILLEGAL = 3 };

uint64_t bb_side_bytes(const BbEnding &ending);
// Bytes of one side's values in a table of this width (0: a bitbase, 2 bits a position).
uint64_t bb_side_bytes_of(const BbEnding &ending, uint32_t width);
// The size of a version 1 file.
uint64_t bb_file_bytes(const BbEnding &ending);
void bb_file_header(const BbEnding &ending, uint32_t version, uint8_t *header);

// Checksum of a stream of 8-byte words, started with BB_CHECKSUM_START.
constexpr uint64_t BB_CHECKSUM_START = 0x51564242u;
uint64_t bb_checksum(uint64_t state, const uint8_t *bytes, std::size_t size);

// "DIR/krkn.qbb".
std::string bb_file_path(const std::string &directory, const BbEnding &ending);
// "DIR/krkn.qdtm".
std::string dtm_file_path(const std::string &directory, const BbEnding &ending);
// "DIR/krkn.qdtz".
std::string dtz_file_path(const std::string &directory, const BbEnding &ending);
// Whether a file name ends in the suffix, and whether it is then the name an
// ending's file is written under ("krkn.qbb", not "knkr.qbb"), that ending.
bool bb_file_suffixed(const char *file_name, const char *suffix = BB_FILE_SUFFIX);
bool bb_file_names_ending(const char *file_name, BbEnding &ending, const char *suffix = BB_FILE_SUFFIX);

// An ending's table, either wholly in memory (values[side] set), or open and
// read block by block through a cache (values null).
// A file named with DTM_FILE_SUFFIX is read as a distance-to-mate table (width
// 1 or 2), one named with DTZ_FILE_SUFFIX as a distance-to-zeroing table (width
// 1), any other as a bitbase (width 0).
struct BbTable {
  BbEnding ending;
  uint32_t version;
  uint32_t width;
  bool dtz;
  const uint8_t *values[2];  // by side to move
  // A distance-to-zeroing file of one side to move: that side (-1: both stored).
  int only_side;
  uint8_t *memory;
  // A distance table in memory whose codes are exact: captures need no look.
  bool exact;
  int fd;
  uint32_t blocks_per_side;
  uint64_t data_start;  // where the first block begins
  uint32_t *block_end;  // version 2: the end of each block, from data_start (its check stays in the file)
  // Version 2: a bit for each block that could not be read or failed its check,
  // so that it is never read again, whatever the cache has forgotten since.
  uint8_t *damaged;
};

// Reads the whole ending's file into memory if it is sound (every checksum
// right), decompressing on `jobs` threads.
bool bb_file_load(const std::string &path, const BbEnding &ending, int jobs, BbTable &table);
// Opens the ending's file to be read block by block if its header and index are
// sound (version 1: its checksum, read through `buffer`, a multiple of 8 bytes);
// the blocks' own checks are made as they are read.
bool bb_file_open(const std::string &path, const BbEnding &ending, BbTable &table, uint8_t *buffer,
                  std::size_t buffer_bytes);
// The side to move a sound file stores alone, or -1 (both sides, or not sound).
int bb_file_only_side(const std::string &path, const BbEnding &ending);
// Rewrites a sound distance-to-zeroing file of both sides as one of the side
// whose blocks take fewer bytes (through a temporary name, then renamed); a file
// of one side already is left alone. False, with `error`, when it cannot.
bool dtz_file_keep_one_side(const std::string &path, const BbEnding &ending, std::string &error);
// Whether the file could be opened so (without keeping it open).
bool bb_file_sound(const std::string &path, const BbEnding &ending, uint8_t *buffer, std::size_t buffer_bytes);
void bb_file_close(BbTable &table);

inline uint32_t bb_block_of(uint64_t index) { return static_cast<uint32_t>((index >> 2) / BB_BLOCK_BYTES); }
inline uint32_t dtm_block_of(uint64_t index, uint32_t width) {
  return static_cast<uint32_t>(index * width / BB_BLOCK_BYTES);
}
// The bytes of values in a block.
uint32_t bb_block_bytes(const BbTable &table, uint32_t block);
// What a block read needs besides its output: room for the compressed bytes
// (BB_BLOCK_SCRATCH) and a decompression context made by bb_block_context.
constexpr std::size_t BB_BLOCK_SCRATCH = BB_BLOCK_BYTES + BB_BLOCK_BYTES / 8 + 1024;
void *bb_block_context();
void bb_block_context_free(void *context);
// Reads one block of one side's values into `out` (BB_BLOCK_BYTES); false when
// it cannot be read or is damaged.
bool bb_block_read(const BbTable &table, int side, uint32_t block, uint8_t *out, uint8_t *scratch, void *context);

inline int bb_value_in(const uint8_t *values, uint64_t index) { return (values[index >> 2] >> (2 * (index & 3))) & 3; }

// Distance-to-mate codes, as stored.
constexpr int DTM_DRAW = 0;
constexpr int DTM_MATED = 1;
constexpr int DTM_ILLEGAL_1 = 0xff;
constexpr int DTM_ILLEGAL_2 = 0xffff;
inline int dtm_illegal_code(uint32_t width) { return width == 1 ? DTM_ILLEGAL_1 : DTM_ILLEGAL_2; }
inline int dtm_code_in(const uint8_t *values, uint32_t width, uint64_t index) {
  return width == 1 ? values[index] : values[2 * index] | (values[2 * index + 1] << 8);
}
inline bool dtm_code_wins(int code) { return code != DTM_DRAW && (code & 1) == 0; }
// The code of a position with a move into a position of code `child` (for the
// other side), were that its only move: a win in p plies there is a loss in p + 1 here.
inline int dtm_parent_code(int child) { return child == DTM_DRAW ? DTM_DRAW : child + 1; }
// How much the side to move likes a code: the shortest win first, the longest loss last.
inline int dtm_rank(int code) {
  constexpr int FAR = 1 << 17;
  return code == DTM_DRAW ? 0 : dtm_code_wins(code) ? FAR - code : code - FAR;
}

// Distance-to-zeroing codes, as stored: a draw; a loss in d plies (0..100) or a
// win in d plies (1..100) under the fifty-move rule, d being the plies to the
// next zeroing move (a capture or pawn move, or the mate); a cursed win or a
// blessed loss, won or lost without the rule but not within it (the zeroing
// move would come after the hundredth ply).
constexpr int DTZ_DRAW = 0;
constexpr int DTZ_LOSS_0 = 1;    // + d
constexpr int DTZ_WIN_0 = 101;   // + d
constexpr int DTZ_CURSED_WIN = 202;
constexpr int DTZ_BLESSED_LOSS = 203;
constexpr int DTZ_NO_POSITION = 0xff;
constexpr int DTZ_RULE_PLIES = 100;
inline bool dtz_code_wins(int code) { return code > DTZ_WIN_0 && code <= DTZ_WIN_0 + DTZ_RULE_PLIES; }
inline bool dtz_code_loses(int code) { return code >= DTZ_LOSS_0 && code <= DTZ_LOSS_0 + DTZ_RULE_PLIES; }
// The plies to the zeroing move of a win or loss code.
inline int dtz_plies(int code) { return dtz_code_wins(code) ? code - DTZ_WIN_0 : code - DTZ_LOSS_0; }
inline int dtz_win(int plies) { return DTZ_WIN_0 + plies; }
inline int dtz_loss(int plies) { return DTZ_LOSS_0 + plies; }
// The code a position has by one move into a position of code `child` (the
// other side to move), the move zeroing or not; DTZ_NO_POSITION stays so.
inline int dtz_parent_code(int child, bool zeroing) {
  if (child == DTZ_DRAW || child == DTZ_NO_POSITION) return child;
  if (child == DTZ_CURSED_WIN) return DTZ_BLESSED_LOSS;
  if (child == DTZ_BLESSED_LOSS) return DTZ_CURSED_WIN;
  int plies = zeroing ? 1 : dtz_plies(child) + 1;
  if (dtz_code_loses(child)) return plies <= DTZ_RULE_PLIES ? dtz_win(plies) : DTZ_CURSED_WIN;
  return plies <= DTZ_RULE_PLIES ? dtz_loss(plies) : DTZ_BLESSED_LOSS;
}
// How much the side to move likes a code: the fastest win first, then cursed
// wins, draws, blessed losses, and the longest loss last.
inline int dtz_rank(int code) {
  if (dtz_code_wins(code)) return 1000 - dtz_plies(code);
  if (dtz_code_loses(code)) return dtz_plies(code) - 1000;
  return code == DTZ_CURSED_WIN ? 500 : code == DTZ_BLESSED_LOSS ? -500 : 0;
}

// How a file is written: `values` fills `bytes` packed bytes of one side's
// values from byte `first` on (never past the side's last position); it is
// called from `jobs` threads at once.
using BbValueSource = void (*)(void *context, int side, uint64_t first, uint8_t *out, std::size_t bytes);
// A distance-to-mate file has width 1 or 2 (and version 2); `values` then fills
// bytes of codes.
struct BbWriteSettings {
  uint32_t version;
  int jobs;
  BbValueSource values;
  void *context;
  uint32_t width = 0;
  bool dtz = false;  // a distance-to-zeroing table (width 1)
};

// Writes a file through a temporary name in the same directory, then renames it.
// On failure nothing is left behind and `error` says why.
bool bb_file_write(const std::string &directory, const BbEnding &ending, const BbWriteSettings &settings,
                   std::string &error);
// The temporary file being written, if any (for a signal handler to remove).
const char *bb_file_pending();
