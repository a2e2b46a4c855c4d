// SPDX-License-Identifier: GPL-3.0-or-later
// Tablebase probing: exact scores for positions with few men.
#pragma once

#include <string>

#include "board/board.h"

// Initialises the tables from the NalimovPath option; max men 0 means none.
// Any earlier cache is dropped: call tb_cache_alloc afterwards.
void tb_init();
// Sets up the NalimovCache megabytes when tables exist; failure is fatal.
void tb_cache_alloc();
void tb_cache_free();
int tb_max_men();
// The note on the tables the last tb_init left out because smaller tables they
// need are missing (tb_complete.h), handed out once: empty when there is none
// or it was taken already.
std::string tb_take_note();
// True and a node-relative score when the tables know the position: 30000 - p for
// a win of the side to move with mate in p plies, p - 30000 for a loss, the
// contempt-aware draw score for a draw.
bool tb_probe(const Board &board, int &score);
