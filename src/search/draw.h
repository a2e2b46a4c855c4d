// Draw tests of the search: rule draws, dead draws, a stalemated corner king, checkmate.
#pragma once

#include "board/board.h"

bool search_rule_draw(Board &board);
bool search_is_checkmated(Board &board);
bool search_known_draw(const Board &board);
bool known_draw_kpk(int pawn, int king, int defender_king, bool defender_to_move);
bool known_draw_kbpk(int pawn, int bishop, int defender_king);
bool lone_king_stalemated(const Board &board);
