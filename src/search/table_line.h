// SPDX-License-Identifier: GPL-3.0-or-later
// The line the tablebases play from the root position, printed in place of the
// search's own line when they answer the root. The search finds one move there
// and then stops at the tables, so its own line holds that move alone.
#pragma once

#include "board/board.h"
#include "board/move.h"

// The longest line the tables give, in plies (first move included): a mate
// further off is shown as far as this (80 moves of up to five letters and a
// blank fill 480 of the 512 bytes of a printed line).
constexpr int TABLE_LINE_PLIES = 80;

// Takes the root of the search about to run: its printed lines follow the
// tables if they are in use and answer it. Probes nothing yet.
void table_line_begin(const Board &root);
// Back to the search's own lines, until the next table_line_begin.
void table_line_end();
// The line to print for a root move: the move, then the tables' best play after
// it (for the side to move the fastest mate when winning, the longest resistance
// when losing, a drawing move when drawn) to the mate, to a position they do not
// answer, to a draw by rule or repetition, or to TABLE_LINE_PLIES. When the tables
// do not answer the root, or give nothing after the move: search_line.
// The probes count no node and leave the search's tables alone.
const Move *table_line_for(Move first, const Move *search_line);
