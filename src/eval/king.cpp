// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/king.h"

#include "board/geometry.h"
#include "eval/eval_params.h"

namespace {

constexpr int FILE_A = 4;
constexpr int FILE_B = 5;
constexpr int FILE_C = 6;
constexpr int FILE_F = 9;
constexpr int FILE_G = 10;
constexpr int FILE_H = 11;

// 36 minus the squared distance of the side's lowest pawn on the file (at or above
// relative rank `limit`) from the eighth rank; 36 when there is none. Indexed by the
// file's rank set: bit k stands for relative rank k + 1.
struct ShelterTable {
  int of_mask[256];
};

constexpr ShelterTable build_shelter_table() {
  ShelterTable t{};
  for (int mask = 0; mask < 256; ++mask) {
    int rank = 8;
    for (int bit = 7; bit >= 0; --bit) {
      if (mask & (1 << bit)) rank = bit + 1;
    }
    t.of_mask[mask] = 36 - (8 - rank) * (8 - rank);
  }
  return t;
}

constexpr ShelterTable SHELTER = build_shelter_table();

int file_shelter(const Board &board, int colour, int col, int limit) {
  return SHELTER.of_mask[board.pawn_ranks[colour][col] & lines_from[limit + 3]];
}

int castled_shelter(const Board &board, int colour, int centre, int left, int right) {
  int v = 2 * file_shelter(board, colour, centre, 1) + file_shelter(board, colour, left, 1) +
          file_shelter(board, colour, right, 1);
  return v == 0 ? 11 : v;
}

// Storm points by the attacker's relative rank of its most advanced pawn, in units.
constexpr int STORM_UNITS[9] = {0, 0, 0, 0, 1, 3, 6, 3, 0};

// The same units read straight from a file's rank set (bit k: relative rank k + 1; an
// empty file counts 0), so the storm needs no test and no second lookup per file.
struct StormTable {
  int units_of_mask[256];
};

constexpr StormTable build_storm_table() {
  StormTable t{};
  for (int mask = 1; mask < 256; ++mask) {
    int highest = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (mask & (1 << bit)) highest = bit;
    }
    t.units_of_mask[mask] = STORM_UNITS[highest + 1];
  }
  return t;
}

constexpr StormTable STORM = build_storm_table();

}  // namespace

int king_shelter_now(const Board &board, int colour) {
  int king = board.officer[colour][0];
  int col = cell_col(king);
  int limit = (cell_row(king) ^ rank_flip[colour]) - 3;
  int v = 2 * file_shelter(board, colour, col, limit);
  if (col != FILE_A) v += file_shelter(board, colour, col - 1, limit);
  if (col != FILE_H) v += file_shelter(board, colour, col + 1, limit);
  if (eval_params.king_sideline_penalty && (col == FILE_A || col == FILE_H)) v += 10;
  return v == 0 ? 11 : v;
}

int king_shelter_best(const Board &board, int colour, int shelter_now) {
  int king_side = colour == 0 ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
  int queen_side = colour == 0 ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
  int best = shelter_now;
  if (board.castle_rights & king_side) {
    int v = castled_shelter(board, colour, FILE_G, FILE_F, FILE_H);
    if (v < best) best = v;
  }
  if (board.castle_rights & queen_side) {
    int v = castled_shelter(board, colour, FILE_B, FILE_A, FILE_C);
    if (v < best) best = v;
  }
  return best;
}

int king_storm(const Board &board, int colour, int unit) {
  int col = cell_col(board.officer[colour][0]);
  int attacker = opponent(colour);
  int units = 0;
  for (int x = col - 1; x <= col + 1; ++x) {
    units += STORM.units_of_mask[board.pawn_ranks[attacker][x]];  // 0 beside the board edge
  }
  return units * unit;
}

