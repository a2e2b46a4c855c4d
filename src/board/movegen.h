// SPDX-License-Identifier: GPL-3.0-or-later
// Move generation into fixed-size move lists.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct CheckInfo;

// A sorted list uses the score slot after its last move as a sentinel, so it
// holds at most 255 moves; no position has more than 218.
struct MoveList {
  int count;
  Move entries[256];
  int16_t scores[256];
};

// Generators append to the list; gen_pseudo_all, gen_legal_all and
// gen_check_candidates clear it first.
void gen_add_pawn_move(const Board &board, MoveList &list, int from, int to);

void gen_tactical(const Board &board, MoveList &list);
void gen_en_passant(const Board &board, MoveList &list);
void gen_castling(const Board &board, MoveList &list);
void gen_silent(const Board &board, MoveList &list);
// gen_silent's moves onto the squares of onto[kind] (by SET_* of the mover), and
// all moves of the men on any_from, in gen_silent's order.
void gen_silent_onto(const Board &board, MoveList &list, const uint64_t onto[6], uint64_t any_from);
void gen_ordinary(const Board &board, MoveList &list);
void gen_pseudo_all(const Board &board, MoveList &list);
void gen_legal_all(Board &board, MoveList &list);
// How many moves gen_legal_all would list, without listing most of them: the
// count at the last ply of perft.
int gen_legal_count(Board &board);
// Check evasions. legal: only legal moves; stop: answer only whether one exists.
bool gen_escapes(Board &board, MoveList &list, const CheckInfo &info, bool legal, bool stop);
bool board_has_escape(Board &board, const CheckInfo &info);
void gen_silent_checks(const Board &board, MoveList &list);
void gen_checking_castles(Board &board, MoveList &list);
void gen_advanced_pushes(const Board &board, MoveList &list);
void gen_check_candidates(Board &board, MoveList &list);
// Stable sort by score, highest first (at most 255 moves: the slot after the
// last one holds the sentinel).
void list_order_by_score(MoveList &list);
