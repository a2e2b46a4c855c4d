// SPDX-License-Identifier: GPL-3.0-or-later
// Per-move extension, reduction and pruning rules of the full-width search.
#pragma once

#include "board/board.h"
#include "board/geometry.h"
#include "board/move.h"

// Futility margin of the depth-scaled scheme.
int futility_margin(int depth);

// The mover's rank of a cell, 1..8.
inline int relative_rank(int cell, int colour) { return (cell_row(cell) ^ rank_flip[colour]) - 3; }

inline bool move_is_pawn_move(Move m, const Board &board) {
  return (board.cell[move_from_cell(m)] & (KIND_WHITE_PAWN | KIND_BLACK_PAWN)) != 0;
}

// Quiet: castling, or an ordinary move onto an empty cell.
inline bool move_is_quiet(Move m, const Board &board) {
  int type = move_type(m);
  if (type == MOVE_TYPE_CASTLING) return true;
  return type == MOVE_TYPE_ORDINARY && board.cell[move_to_cell(m)] == CELL_EMPTY;
}

// A pawn step onto the mover's 7th or 8th rank.
inline bool move_is_deep_push(Move m, const Board &board) {
  return move_is_pawn_move(m, board) && relative_rank(move_to_cell(m), board.side) >= 7;
}

// Recapture, check, mate threat and pawn rules of principal-variation nodes.
bool search_pv_extension(Move m, Board &board);
int search_child_depth(Move m, Board &board, int depth, bool single_reply, bool pv_tests);
bool search_mate_threat(Board &board, Move m);
bool search_mate_in_one(Board &board);
