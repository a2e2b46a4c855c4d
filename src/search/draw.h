// SPDX-License-Identifier: GPL-3.0-or-later
// Draw tests of the search: rule draws, dead draws, a stalemated corner king, checkmate.
#pragma once

#include "board/board.h"

bool search_rule_draw(Board &board);
bool search_is_checkmated(Board &board);
bool search_known_draw(const Board &board);
bool known_draw_kpk(int pawn, int king, int defender_king, bool defender_to_move);
bool known_draw_kbpk(int pawn, int bishop, int defender_king);
bool lone_king_stalemated(const Board &board);

// The tests every node makes, with their common answer decided inline: a dead
// draw needs four men or fewer, a stalemated lone king a side of one man.
inline bool search_node_is_dead_draw(Board &board) {
  return search_rule_draw(board) || (board.men_total <= 4 && search_known_draw(board));
}
inline bool search_lone_king_stalemated(const Board &board) {
  return board.officer_count[board.side] == 1 && lone_king_stalemated(board);
}
