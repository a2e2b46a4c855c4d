// SPDX-License-Identifier: GPL-3.0-or-later
// The search records shared by the driver, the root and the node searches.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "board/move.h"
#include "board/movegen.h"
#include "core/score.h"

constexpr int PLY_LIMIT = 255;
constexpr int MAX_DEPTH = 63;

constexpr int NODE_PV = 0;
constexpr int NODE_CUT = 1;
constexpr int NODE_ALL = -1;

constexpr int BOUND_UPPER = 1;
constexpr int BOUND_LOWER = 2;
constexpr int BOUND_EXACT = 3;

struct SearchLimits {
  bool hold;
  bool go_infinite;
  bool depth_capped;
  int max_depth;
  bool time_capped;
  double soft_time;
  double hard_time;
  // `go nodes`: the search ends once it has counted max_nodes nodes, hold or not.
  bool node_capped;
  int64_t max_nodes;
};

struct SearchControl {
  std::jmp_buf abort_point;
  bool abortable;
  bool stop_requested;
  int nodes_to_check;
  int check_interval;
  double last_report;
};

struct SearchClock {
  double wall_start;
  double cpu_start;
  double wall_before;
  double cpu_before;
  bool ticking;
};

struct SearchStats {
  int max_height;
  int64_t nodes;
  int64_t tb_hits;
  double search_time;
  double node_rate;
  double cpu_load;
};

struct RootState {
  int depth;
  int move;
  int move_index;
  int move_count;
  int previous_value;
  bool dropped;
  bool dropped_before;
  bool changed;
  bool clear_best;
  bool must_stop;
};

struct BestLine {
  int move;
  int score;
  int bound;
  int depth;
  Move line[257];
};

extern SearchLimits search_limits;
extern SearchControl search_control;
extern SearchClock search_clock;
extern SearchStats search_stats;
extern RootState root_state;
extern BestLine best_line;
// The root moves handed to the search by `go`.
extern MoveList search_root_moves;
extern double time_factor_normal;
extern double time_factor_ponder;

// Clears the records before a search (and at start-up).
void search_reset_state();
// Searches the position (copied) for the root moves in search_root_moves.
void search_go(const Board &position);
void search_poll();
void search_report();
void search_update_stats();
double clock_cpu_load();
void search_note_best();

// Counts one node of the full-width or quiescence search and polls when due. A
// node limit costs nothing here: the poll itself moves the next poll onto the limit.
inline void search_count_node(int ply) {
  ++search_stats.nodes;
  if (ply > search_stats.max_height) search_stats.max_height = ply;
  if (--search_control.nodes_to_check <= 0) {
    search_control.nodes_to_check += search_control.check_interval;
    search_poll();
  }
}

// One iteration at the given depth, inside aspiration windows when they are on.
void search_iteration(bool first, Board &board, int depth);
