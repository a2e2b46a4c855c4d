// Tablebase probing: exact scores for positions with few men.
#pragma once

#include "board/board.h"

// Initialises the tables from the NalimovPath option; max men 0 means none.
void tb_init();
// Allocates the NalimovCache megabytes when tables exist.
void tb_cache_alloc();
void tb_cache_free();
int tb_max_men();
// True and a node-relative score when the tables know the position.
bool tb_probe(const Board &board, int &score);
