// SPDX-License-Identifier: GPL-3.0-or-later
// Board geometry: the 16x16 cell numbering, piece codes and the lookup tables
// built once at start-up that answer geometric questions without generating moves.
#pragma once

#include <cstdint>

// Colour bits and kind bits of a man; a piece code is one of each.
constexpr int CBIT_WHITE = 1;
constexpr int CBIT_BLACK = 2;
constexpr int KIND_WHITE_PAWN = 4;
constexpr int KIND_BLACK_PAWN = 8;
constexpr int KIND_KNIGHT = 16;
constexpr int KIND_BISHOP = 32;
constexpr int KIND_ROOK = 64;
constexpr int KIND_QUEEN = 96;
constexpr int KIND_KING = 128;

// Masks over a piece code: its colour bits, either pawn, and the line movers
// (a queen has both line bits).
constexpr int CBIT_MASK = CBIT_WHITE | CBIT_BLACK;
constexpr int KIND_PAWN_MASK = KIND_WHITE_PAWN | KIND_BLACK_PAWN;
constexpr int KIND_SLIDER_MASK = KIND_BISHOP | KIND_ROOK;

constexpr int PIECE_WHITE_PAWN = 5;
constexpr int PIECE_BLACK_PAWN = 10;
constexpr int PIECE_WHITE_KNIGHT = 17;
constexpr int PIECE_BLACK_KNIGHT = 18;
constexpr int PIECE_WHITE_BISHOP = 33;
constexpr int PIECE_BLACK_BISHOP = 34;
constexpr int PIECE_WHITE_ROOK = 65;
constexpr int PIECE_BLACK_ROOK = 66;
constexpr int PIECE_WHITE_QUEEN = 97;
constexpr int PIECE_BLACK_QUEEN = 98;
constexpr int PIECE_WHITE_KING = 129;
constexpr int PIECE_BLACK_KING = 130;

constexpr int CELL_EMPTY = 0;
constexpr int CELL_OFFBOARD = 16;

constexpr int COLOUR_WHITE = 0;
constexpr int COLOUR_BLACK = 1;

// Fixed tables.
extern const int index64_to_cell[64];
extern const int knight_steps[9];
extern const int bishop_steps[5];
extern const int rook_steps[5];
extern const int queen_steps[9];
extern const int pawn_of_colour[2];
extern const int pawn_push[2];
extern const int rank_flip[2];
extern const int promotion_kind[4];

// Tables built at start-up.
extern int cell_to_index64[256];
extern unsigned char cell_is_back_rank[256];
extern int piece_kind12[256];
extern int piece_kind6[256];
extern const int *piece_steps[256];
extern int piece_slot4[256];

// Offset tables hold 239 entries for offsets -119..119; the names below point at
// the middle entry so that they are indexed by the offset itself (to - from).
extern int reach_kinds_table[239];
extern int reach_step_table[239];
extern int line_step_table[239];
extern int king_distance_table[239];
inline int *const reach_kinds = reach_kinds_table + 119;
inline int *const reach_step = reach_step_table + 119;
inline int *const line_step = line_step_table + 119;
inline int *const king_distance = king_distance_table + 119;

// unit_line_kinds is indexed by a unit step -17..17 (35 entries, middle at 17).
extern int unit_line_kinds_table[35];
inline int *const unit_line_kinds = unit_line_kinds_table + 17;

// Approach lists: [slot of piece_slot4][offset + 119], up to two vectors then 0.
extern int approach_steps[4][256][4];
extern int approach_count[4][256];
// The same as squares: [slot][square of the man][square of the king], the ends of
// the approach vectors that lie on the board.
extern uint64_t approach_squares[4][64][64];

// Line bit tables by line index 0..15 (4..11 on the board) and 8-bit mask tables.
extern int line_bit[16];
extern int lines_below[16];
extern int lines_upto[16];
extern int lines_above[16];
extern int lines_from[16];
extern int lines_next1[16];
extern int lines_next2[16];
extern int lines_next3[16];
extern int mask_lowest_line[256];
extern int mask_highest_line[256];
extern int mask_count[256];
extern int mask_reversed[256];

void square_tables_init();
void piece_tables_init();
void line_tables_init();
void distance_table_init();
void attack_tables_init();

inline bool cell_on_board(int cell) { return ((cell - 68) & ~0x77) == 0; }
inline int cell_row(int cell) { return cell >> 4; }
inline int cell_col(int cell) { return cell & 15; }
// file_index and rank_index 0..7.
inline int cell_of(int file_index, int rank_index) { return 68 + 16 * rank_index + file_index; }
inline int square_of_cell(int cell) { return cell_to_index64[cell]; }
inline int cell_of_square(int square) { return index64_to_cell[square]; }
inline int colour_of(int piece) { return (piece & CBIT_MASK) - 1; }
// The kind bits of a man without its colour bits.
inline int kind_of(int piece) { return piece & ~CBIT_MASK; }
inline int opponent(int colour) { return colour ^ 1; }
inline int colour_bit(int colour) { return colour + 1; }
