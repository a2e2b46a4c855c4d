// SPDX-License-Identifier: GPL-3.0-or-later
// The position record and FEN reading.
#pragma once

#include <cstdint>

constexpr int KEY_HISTORY_SIZE = 4096;

// Castling right bits of castle_rights.
constexpr int CASTLE_WHITE_KING = 1;
constexpr int CASTLE_WHITE_QUEEN = 2;
constexpr int CASTLE_BLACK_KING = 4;
constexpr int CASTLE_BLACK_QUEEN = 8;
// Both rights of one side, once shifted down to White's bits.
constexpr int CASTLE_SIDE_MASK = CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN;

struct Board {
  int cell[256];
  int slot_of[256];
  int officer[2][32];
  int officer_count[2];
  int pawn_cell[2][16];
  int pawn_count[2];
  int men_total;
  int kind_count[12];
  int pawn_ranks[2][16];
  int castle_rook[4];
  int castle_keep[256];
  int side;
  int castle_rights;
  int ep_target;
  int halfmove_clock;
  int history_len;
  int last_capture_to;
  int pst_opening;
  int pst_endgame;
  uint64_t men_of[2];  // by colour: bit square_of_cell(c) set for each man, kept in step with the cells
  uint64_t men_of_kind[6];  // by kind (piece_kind6: pawn, knight, bishop, rook, queen, king), both colours
  uint64_t key_full;
  uint64_t key_pawns;
  uint64_t key_material;
  uint64_t key_history[KEY_HISTORY_SIZE];
};

// The start position, castling rights given by rook files.
extern const char *const OPENING_FEN;

void board_reset_cells(Board &board);
// Reads a FEN; bad text or an illegal position is fatal. A half-move clock above
// 101 reads as 101.
void board_from_fen(Board &board, const char *text);
// Rebuilds every redundant field from the cells and checks the position.
void board_init_list(Board &board);
// Recomputes the piece-square sums from the table (after the table was rebuilt).
void board_psq_refresh(Board &board);
// True when the side to move cannot capture the opponent's king.
bool board_position_ok(const Board &board);

inline uint64_t board_occupancy(const Board &board) { return board.men_of[0] | board.men_of[1]; }

// Set indices of men_of_kind.
constexpr int SET_PAWN = 0;
constexpr int SET_KNIGHT = 1;
constexpr int SET_BISHOP = 2;
constexpr int SET_ROOK = 3;
constexpr int SET_QUEEN = 4;
constexpr int SET_KING = 5;

// The men of one colour and one kind.
inline uint64_t board_men(const Board &board, int colour, int set) { return board.men_of[colour] & board.men_of_kind[set]; }
// The men of one colour that move along diagonals, and along ranks and files: queens in both.
inline uint64_t board_diagonal_men(const Board &board, int colour) {
  return board.men_of[colour] & (board.men_of_kind[SET_BISHOP] | board.men_of_kind[SET_QUEEN]);
}
inline uint64_t board_straight_men(const Board &board, int colour) {
  return board.men_of[colour] & (board.men_of_kind[SET_ROOK] | board.men_of_kind[SET_QUEEN]);
}
