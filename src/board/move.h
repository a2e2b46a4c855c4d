// SPDX-License-Identifier: GPL-3.0-or-later
// The 16-bit move code and the routines that play and take back moves.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/geometry.h"

using Move = uint16_t;

constexpr Move NO_MOVE_CODE = 0;
// The null move is written "0000"; it is no real move (a1 to a1 with the castling type).
constexpr Move NULL_MOVE_CODE = 0x4000;

constexpr int MOVE_TYPE_ORDINARY = 0x0000;
constexpr int MOVE_TYPE_CASTLING = 0x4000;
constexpr int MOVE_TYPE_PROMOTION = 0x8000;
constexpr int MOVE_TYPE_EN_PASSANT = 0xC000;
constexpr int MOVE_TYPE_MASK = 0xC000;
constexpr int MOVE_PROMOTION_MASK = 0x3000;

inline int move_to_square(Move m) { return m & 63; }
inline int move_from_square(Move m) { return (m >> 6) & 63; }
inline int move_type(Move m) { return m & MOVE_TYPE_MASK; }
inline int move_promotion_field(Move m) { return (m >> 12) & 3; }
inline Move move_make(int from_square, int to_square, int type = MOVE_TYPE_ORDINARY) {
  return static_cast<Move>(from_square * 64 + to_square + type);
}

struct MoveUndo {
  bool took_man;
  int taken_cell;
  int taken_code;
  int taken_slot;
  int promoted_pawn_slot;
  int side;
  int castle_rights;
  int ep_target;
  int halfmove_clock;
  int last_capture_to;
  int pst_opening;
  int pst_endgame;
  uint64_t men_of[2];
  uint64_t key_full;
  uint64_t key_pawns;
  uint64_t key_material;
};

inline int move_from_cell(Move m) { return index64_to_cell[move_from_square(m)]; }
inline int move_to_cell(Move m) { return index64_to_cell[move_to_square(m)]; }

bool move_changes_material(Move m, const Board &board);
int move_promotion_piece(Move m);

// A full key history drops its oldest half before the next key is pushed.
void board_play(Board &board, MoveUndo &undo, Move m);
void board_unplay(Board &board, const MoveUndo &undo, Move m);
void board_play_null(Board &board, MoveUndo &undo);
void board_unplay_null(Board &board, const MoveUndo &undo);

void board_add_piece(Board &board, int piece, int slot, int cell, bool update);
void board_remove_piece(Board &board, int cell, int piece, bool update);
void board_shift_piece(Board &board, int piece, int from, int to, bool update);

bool board_move_is_legal(Board &board, Move m);
