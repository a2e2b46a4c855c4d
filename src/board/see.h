// SPDX-License-Identifier: GPL-3.0-or-later
// Static exchange evaluation on the unchanged board.
#pragma once

#include "board/board.h"
#include "board/move.h"

// Piece values of the exchange, by piece code (written by eval_load_contempt).
extern int exchange_value[256];

// Attacker list of one colour: a count and up to 15 cells, the next man taken at
// the end; further men are not inserted.
struct SeeList {
  int count;
  int cells[15];
};

int see_exchange(Move m, const Board &board);
// see_exchange(m, board) >= threshold, answered as soon as the first recapture's
// bounds decide it: most callers ask only whether a move loses material.
bool see_at_least(Move m, const Board &board, int threshold);
int see_reply(SeeList lists[2], const Board &board, int colour, int cell, int value_on_cell);
void see_add_hidden(SeeList lists[2], const Board &board, int cell, int through);
void see_insert(SeeList &list, int cell, const Board &board);
void see_drop(SeeList &list, int index);
// Fills exchange_value with its fixed values.
void see_values_init();
