// SPDX-License-Identifier: GPL-3.0-or-later
// The squares each kind of man attacks, as 64-bit sets (bit `square`, square =
// 8 * rank + file), from tables the compiler builds.
#pragma once

#include <cstdint>

#include "board/rays.h"

struct LeaperSets {
  uint64_t knight[64];
  uint64_t king[64];
  uint64_t pawn[2][64];  // by the pawn's colour: the two squares it captures on
  uint64_t diagonals[64];  // a bishop's lines on an empty board
  uint64_t straights[64];  // a rook's
};

constexpr uint64_t leaper_targets(int square, const int (&files)[8], const int (&ranks)[8], int count) {
  uint64_t set = 0;
  for (int i = 0; i < count; ++i) {
    int file = square % 8 + files[i], rank = square / 8 + ranks[i];
    if (file >= 0 && file < 8 && rank >= 0 && rank < 8) set |= uint64_t{1} << (8 * rank + file);
  }
  return set;
}

constexpr LeaperSets build_leaper_sets() {
  constexpr int KNIGHT_FILES[8] = {-1, 1, -2, 2, -2, 2, -1, 1};
  constexpr int KNIGHT_RANKS[8] = {-2, -2, -1, -1, 1, 1, 2, 2};
  constexpr int KING_FILES[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  constexpr int KING_RANKS[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  constexpr int WHITE_PAWN_FILES[8] = {-1, 1};
  constexpr int WHITE_PAWN_RANKS[8] = {1, 1};
  constexpr int BLACK_PAWN_RANKS[8] = {-1, -1};
  LeaperSets t{};
  for (int square = 0; square < 64; ++square) {
    t.knight[square] = leaper_targets(square, KNIGHT_FILES, KNIGHT_RANKS, 8);
    t.king[square] = leaper_targets(square, KING_FILES, KING_RANKS, 8);
    t.pawn[0][square] = leaper_targets(square, WHITE_PAWN_FILES, WHITE_PAWN_RANKS, 2);
    t.pawn[1][square] = leaper_targets(square, WHITE_PAWN_FILES, BLACK_PAWN_RANKS, 2);
    t.diagonals[square] = RAYS.squares[0][square] | RAYS.squares[2][square] | RAYS.squares[5][square] |
                          RAYS.squares[7][square];
    t.straights[square] = RAYS.squares[1][square] | RAYS.squares[3][square] | RAYS.squares[4][square] |
                          RAYS.squares[6][square];
  }
  return t;
}

inline constexpr LeaperSets LEAPER_SETS = build_leaper_sets();

inline uint64_t knight_attacks(int square) { return LEAPER_SETS.knight[square]; }
inline uint64_t king_attacks(int square) { return LEAPER_SETS.king[square]; }
inline uint64_t pawn_attacks(int colour, int square) { return LEAPER_SETS.pawn[colour][square]; }

// Slider lines by table. The men on the inner squares of one line through a
// square (without the square itself and the board's edge, where a man changes
// nothing) are gathered by one multiplication into a 6-bit index: a rank or a
// diagonal holds one square of each file, so adding the line's copies shifted
// by whole ranks brings each file's bit to the top byte, with no two bits on
// one place and so no carries; a file is first moved onto the a-file and then
// gathered the same way by the a1-h8 diagonal. 128 KB of tables, built by the
// compiler, plain multiplications on every x86-64.
constexpr int LINE_RANK = 0;
constexpr int LINE_FILE = 1;
constexpr int LINE_DIAGONAL = 2;  // a1-h8 direction
constexpr int LINE_ANTIDIAGONAL = 3;

struct LineTables {
  uint64_t inner[4][64];         // by line and square: the squares whose men matter
  uint64_t attacks[4][64][64];   // by line, square and index: the squares the line reaches
};

extern const LineTables LINE_TABLES;

constexpr uint64_t FILE_GATHER = 0x0101010101010101u;
constexpr uint64_t RANK_GATHER = 0x8040201008040201u;

template <int LINE>
constexpr int line_index(uint64_t inner_men, int square) {
  if (LINE == LINE_FILE) return static_cast<int>(((inner_men >> (square & 7)) * RANK_GATHER) >> 57);
  return static_cast<int>((inner_men * FILE_GATHER) >> 57);
}

template <int LINE>
[[gnu::always_inline]] inline uint64_t line_attacks(uint64_t occupied, int square) {
  return LINE_TABLES.attacks[LINE][square][line_index<LINE>(occupied & LINE_TABLES.inner[LINE][square], square)];
}

inline uint64_t bishop_attacks(uint64_t occupied, int square) {
  return line_attacks<LINE_DIAGONAL>(occupied, square) | line_attacks<LINE_ANTIDIAGONAL>(occupied, square);
}

inline uint64_t rook_attacks(uint64_t occupied, int square) {
  return line_attacks<LINE_RANK>(occupied, square) | line_attacks<LINE_FILE>(occupied, square);
}

inline uint64_t queen_attacks(uint64_t occupied, int square) {
  return bishop_attacks(occupied, square) | rook_attacks(occupied, square);
}

inline uint64_t square_set(int square) { return uint64_t{1} << square; }

// The number of squares in a set. Without a population-count instruction in the
// target (the package's is plain x86-64) this is a library call: callers on hot
// paths compile a copy for processors that have one and choose it at run time.
inline int set_count(uint64_t set) { return __builtin_popcountll(set); }

// Those of `sliders`, each on a line of its own kind through `square`, with nothing
// between it and the square. Few sliders stand on the lines of a square, so testing
// each costs less than building the square's slider attacks.
inline uint64_t sliders_seeing(uint64_t sliders, uint64_t occupied, int square) {
  uint64_t seeing = 0;
  for (; sliders != 0; sliders &= sliders - 1) {
    int from = __builtin_ctzll(sliders);
    if ((RAYS.between[square][from] & occupied) == 0) seeing |= square_set(from);
  }
  return seeing;
}

// The men of both colours of `diagonal` and `straight` that attack `square`
// along their lines.
inline uint64_t line_attackers(uint64_t diagonal, uint64_t straight, uint64_t occupied, int square) {
  uint64_t sliders = (LEAPER_SETS.diagonals[square] & diagonal) | (LEAPER_SETS.straights[square] & straight);
  return sliders_seeing(sliders, occupied, square);
}
