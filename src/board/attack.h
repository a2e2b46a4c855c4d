// Attacks, checks, pins and legality tests, all by walks over the offset tables.
#pragma once

#include "board/board.h"
#include "board/move.h"

struct MoveList;

struct CheckInfo {
  int count;
  int cells[3];
  int steps[3];
};

bool attack_by_colour(const Board &board, int colour, int cell);
// Records at most two checkers (all a legal game can have).
int attack_find_checkers(const Board &board, CheckInfo &info);
bool attack_line_clear(int from, int to, const Board &board);
bool attack_is_pinned(const Board &board, int cell, int colour);
bool move_gives_check(Move m, Board &board);
// An en-passant capture, played and taken back to test the king.
bool move_en_passant_is_legal(Move m, Board &board);

// Defined here so that the searches' move loops inline the common case: a man
// that is neither the king nor on a line with it cannot expose the king.
inline bool move_is_legal_quick(Move m, Board &board) {
  int type = move_type(m);
  if (type == MOVE_TYPE_CASTLING) return board_move_is_legal(board, m);
  if (type == MOVE_TYPE_EN_PASSANT) return move_en_passant_is_legal(m, board);
  int colour = board.side;
  int from = move_from_cell(m), to = move_to_cell(m);
  int king = board.officer[colour][0];
  if (from == king) return !attack_by_colour(board, colour ^ 1, to);
  int step = line_step[king - from];
  if (step == 0 || line_step[king - to] == step) return true;
  return !attack_is_pinned(board, from, colour);
}
// Safe for any 16-bit value: true only for a move a generator could produce here
// (never castling out of check, never an ordinary move with a promotion piece).
bool move_fits_position(Move m, const Board &board);
void list_keep_legal(MoveList &list, Board &board);
bool pawn_push_is_passer(Move m, const Board &board);
