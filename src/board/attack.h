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
bool move_is_legal_quick(Move m, Board &board);
// Safe for any 16-bit value: true only for a move a generator could produce here
// (never castling out of check, never an ordinary move with a promotion piece).
bool move_fits_position(Move m, const Board &board);
void list_keep_legal(MoveList &list, Board &board);
bool pawn_push_is_passer(Move m, const Board &board);
