// SPDX-License-Identifier: GPL-3.0-or-later
// Attacks, checks, pins and legality tests, by the offset tables and the board's occupancy.
#pragma once

#include "board/attack_sets.h"
#include "board/board.h"
#include "board/move.h"
#include "board/rays.h"

struct MoveList;

struct CheckInfo {
  int count;
  int cells[3];
  int steps[3];
};

// No man strictly between two cells (true as well for cells on no common line).
inline bool board_line_clear(const Board &board, int a, int b) {
  return ray_clear_between(board_occupancy(board), square_of_cell(a), square_of_cell(b));
}

// The cell of the nearest man from `cell` along a unit step, or 0 at the edge.
inline int board_first_man(const Board &board, int cell, int step) {
  int square = ray_first_man(board_occupancy(board), square_of_cell(cell), step);
  return square < 0 ? 0 : cell_of_square(square);
}

// The cell of the one man strictly between two cells of a line, or 0 when
// there is none or more than one: a shield of the king at one end.
inline int board_lone_man_between(const Board &board, int a, int b) {
  uint64_t men = RAYS.between[square_of_cell(a)][square_of_cell(b)] & board_occupancy(board);
  if (men == 0 || (men & (men - 1)) != 0) return 0;
  return cell_of_square(__builtin_ctzll(men));
}

bool attack_by_colour(const Board &board, int colour, int cell);

// The knights, bishops, rooks and queens of `colour` that attack `square`.
inline uint64_t attack_officers_on(const Board &board, int colour, int square) {
  return (knight_attacks(square) & board_men(board, colour, SET_KNIGHT)) |
         line_attackers(board_diagonal_men(board, colour), board_straight_men(board, colour), board_occupancy(board),
                        square);
}
// Records at most two checkers (all a legal game can have).
int attack_find_checkers(const Board &board, CheckInfo &info);
// The record of attack_find_checkers for a side known not to be in check; false.
inline bool attack_no_checkers(CheckInfo &info) {
  info.count = 0;
  info.cells[0] = 0;
  info.steps[0] = 0;
  return false;
}
// A line (or a knight's jump) from one cell to the other with nothing between; callers
// that have already tested the man's reach use board_line_clear.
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
// The men of the side to move that shield their king from an enemy slider.
uint64_t attack_pinned_men(const Board &board);

// Castling and en passant share this type bit; promotions do not have it.
constexpr int MOVE_TYPE_SPECIAL_BIT = MOVE_TYPE_CASTLING;
static_assert((MOVE_TYPE_EN_PASSANT & MOVE_TYPE_SPECIAL_BIT) && !(MOVE_TYPE_PROMOTION & MOVE_TYPE_SPECIAL_BIT));

// The pinned men of one node, found once at the first test that needs them:
// a node's moves then pay one bit test each instead of a look along the king's line.
struct PinCache {
  uint64_t pinned;
  bool known;
};

// move_is_legal_quick's answer for a side not in check.
inline bool move_is_legal_pinned(Move m, Board &board, PinCache &pins) {
  if (m & MOVE_TYPE_SPECIAL_BIT) return move_is_legal_quick(m, board);
  int colour = board.side;
  int king = board.officer[colour][0];
  int from = move_from_cell(m);
  if (from == king) return !attack_by_colour(board, colour ^ 1, move_to_cell(m));
  if (!pins.known) {
    pins.pinned = attack_pinned_men(board);
    pins.known = true;
  }
  // A pinned man stays on its line to the king.
  return !(pins.pinned & square_set(move_from_square(m))) || line_step[king - move_to_cell(m)] == line_step[king - from];
}

// Safe for any 16-bit value: true only for a move a generator could produce here
// (never castling out of check, never an ordinary move with a promotion piece).
bool move_fits_position(Move m, const Board &board);
void list_keep_legal(MoveList &list, Board &board);
bool pawn_push_is_passer(Move m, const Board &board);
