// SPDX-License-Identifier: GPL-3.0-or-later
// The root of the search: the persistent list of root moves and its search.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"

constexpr int ROOT_MOVES_MAX = 256;
constexpr int ROOT_LINE_SIZE = 258;

struct RootEntry {
  int move;
  int depth;
  int max_height;
  int score;
  int bound;
  double search_time;
  int64_t nodes;
  int sort_score;
  Move line[ROOT_LINE_SIZE];
};

// One slot beyond the largest count holds the sort sentinel.
struct RootList {
  int count;
  RootEntry entries[ROOT_MOVES_MAX + 1];
};

extern RootList root_list;

void root_prepare(const MoveList &moves, Board &board);
int search_root(Board &board, int alpha, int beta, int depth, bool full);
void root_list_sort();
void root_print_lines();
void search_pv_to_tt(const Move *pv, Board &board);
