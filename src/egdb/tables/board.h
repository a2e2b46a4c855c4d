// SPDX-License-Identifier: GPL-3.0-or-later
// The chess rules the bitbases need, on their own: the bitbase library is loaded
// into the engine at run time and the generator runs without the engine, so both
// share these small tables instead of the engine's board.
//
// A position is a list of at most five men (kings included) with the side to
// move. En passant and castling do not exist here.
#pragma once

#include <cstdint>

enum BbColour { BB_WHITE = 0, BB_BLACK = 1 };
// Piece kinds; QUEEN..PAWN are also the order of the men in an ending's name.
enum BbKind { BB_KING = 0, BB_QUEEN, BB_ROOK, BB_BISHOP, BB_KNIGHT, BB_PAWN, BB_KINDS };
// Pawn units of material by kind: which side is the stronger one, and by how much.
constexpr int BB_KIND_UNITS[BB_KINDS] = {0, 9, 5, 3, 3, 1};

constexpr int BB_MAX_MEN = 5;
constexpr int BB_MAX_MOVES = 128;

inline int bb_file(int square) { return square & 7; }
inline int bb_rank(int square) { return square >> 3; }
inline uint64_t bb_bit(int square) { return uint64_t{1} << square; }
inline int bb_distance(int a, int b) {
  int files = bb_file(a) - bb_file(b), ranks = bb_rank(a) - bb_rank(b);
  files = files < 0 ? -files : files;
  ranks = ranks < 0 ? -ranks : ranks;
  return files > ranks ? files : ranks;
}

// The men of a position: kind[i] and colour[i] of man i standing on square[i].
struct BbMen {
  int count;
  uint8_t kind[BB_MAX_MEN];
  uint8_t colour[BB_MAX_MEN];
  uint8_t square[BB_MAX_MEN];
};

// A move of man `man` to `to`; `captured` is the index of the man taken (-1: none);
// `promotion` is the new kind of a pawn reaching the last rank (0: none).
struct BbMove {
  int8_t man;
  uint8_t to;
  int8_t captured;
  uint8_t promotion;
};

// Builds the attack tables; safe to call more than once.
void bb_board_init();

uint64_t bb_king_reach(int square);
uint64_t bb_knight_reach(int square);
// Squares a man of this kind and colour attacks from `square` with `occupied` blocking.
uint64_t bb_attacks(int kind, int colour, int square, uint64_t occupied);

uint64_t bb_occupied(const BbMen &men);
// Whether a man of `by_colour` other than man `skip` (-1: none) attacks `target`.
bool bb_attacked(const BbMen &men, int target, int by_colour, uint64_t occupied, int skip);
int bb_king_of(const BbMen &men, int colour);
bool bb_in_check(const BbMen &men, int colour);

// Squares distinct, one king each, kings apart, no pawn on the first or last
// rank, and the side not to move not in check.
bool bb_legal(const BbMen &men, int side);

// Every legal move of `side` (the position must be legal with `side` to move).
int bb_moves(const BbMen &men, int side, BbMove *moves);
// The same moves before the check that the mover's king is safe afterwards (a
// king may step next to the other king): the move is legal exactly when the
// position after it is.
int bb_pseudo_moves(const BbMen &men, int side, BbMove *moves);
// Only the captures among them (promotions that capture included).
int bb_pseudo_captures(const BbMen &men, int side, BbMove *moves);
// The position after a move (the captured man removed, so men may be reordered).
void bb_play(const BbMen &men, const BbMove &move, BbMen &after);
// Whether a move starts the fifty-move count afresh: a capture or a pawn move.
inline bool bb_zeroing(const BbMen &men, const BbMove &move) {
  return move.captured >= 0 || move.promotion != 0 || men.kind[move.man] == BB_PAWN;
}
// The positions after the legal en passant captures onto `ep_square` (the board
// knows no en passant of its own: the square comes from outside), in the order
// of the capturing men; returns how many (at most two).
int bb_en_passant_positions(const BbMen &men, int side, int ep_square, BbMen after[2]);

// Moves `mover` could just have played without capturing or promoting: man
// from[i].man came from from[i].to. The positions before them, with `mover` to
// move, still need the check for the side not to move.
int bb_unmoves(const BbMen &men, int mover, BbMove *from);
