// SPDX-License-Identifier: GPL-3.0-or-later
#include <cinttypes>
#include <csetjmp>

#include "board/board.h"
#include "board/movetext.h"
#include "book/book.h"
#include "core/options.h"
#include "core/send.h"
#include "core/util.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/params.h"
#include "search/root.h"
#include "search/search.h"
#include "search/table_line.h"
#include "search/tt.h"

// The search runs inside the command loop's `go` and hands pending input back to
// it: the one place where the search calls up into the front end.
#include "uci/poll.h"

SearchLimits search_limits;
SearchControl search_control;
SearchClock search_clock;
SearchStats search_stats;
RootState root_state;
BestLine best_line;
MoveList search_root_moves;
double time_factor_normal = 1.2;
double time_factor_ponder = 1.6;

namespace {

// The position searched, and the board the search plays on: a fresh copy of
// it per iteration.
Board root_position;
Board search_board;

double wall_elapsed() {
  double elapsed = search_clock.wall_before;
  if (search_clock.ticking) elapsed += my_wall_seconds() - search_clock.wall_start;
  return elapsed;
}

void clock_start() {
  search_clock.wall_before = 0.0;
  search_clock.cpu_before = 0.0;
  search_clock.ticking = true;
  search_clock.wall_start = my_wall_seconds();
  search_clock.cpu_start = my_cpu_seconds();
}

// The book move and the book's answer to it become the best line.
bool play_book_move() {
  if (!option_flag("OwnBook") || search_limits.go_infinite) return false;
  Move m = book_pick(root_position, true);
  if (m == NO_MOVE_CODE) return false;
  Board after = root_position;
  MoveUndo undo;
  board_play(after, undo, m);
  Move reply = book_pick(after, false);
  best_line.move = m;
  best_line.score = 1;
  best_line.bound = BOUND_EXACT;
  best_line.depth = 1;
  best_line.line[0] = m;
  best_line.line[1] = reply;
  best_line.line[2] = NO_MOVE_CODE;
  search_note_best();
  search_print_best();
  return true;
}

bool node_limit_reached() {
  return search_limits.node_capped && search_stats.nodes >= search_limits.max_nodes;
}

// Makes the next poll fall on the node that reaches the node limit (or on the
// one after it, when the root search took the last count without polling).
// Past the limit, before the first root move has its value, every node polls,
// so the search ends on the node after that value.
void schedule_node_poll() {
  if (!search_limits.node_capped) return;
  int64_t left = search_limits.max_nodes - search_stats.nodes;
  if (left < 1) left = 1;
  if (left < search_control.nodes_to_check) search_control.nodes_to_check = static_cast<int>(left);
}

// Whether a root move has its value in this search: from then on a best move
// with a score exists, and the first iteration may be cut short.
bool root_move_scored() { return best_line.depth > 0; }

// Inside the first iteration, once its first root move has its value, `stop`,
// the hard time limit and the node limit end the search as they end later
// iterations (a slow first iteration would otherwise keep the engine deaf).
bool first_iteration_says_stop() {
  if (!root_move_scored()) return false;
  if (search_control.stop_requested || node_limit_reached()) return true;
  return search_limits.time_capped && search_stats.search_time >= search_limits.hard_time &&
         !search_limits.hold;
}

// The first iteration prints its lines only when it completes; one cut short
// prints what it has, so that every best move follows a score.
void print_cut_first_iteration() {
  if (!search_control.abortable && root_move_scored()) root_print_lines();
}

// The stop rules applied when an iteration has completed; true to stop.
bool iteration_says_stop(int depth) {
  if (depth == 1) {
    if (root_list.count >= 2 && root_list.entries[0].sort_score >= root_list.entries[1].sort_score + 150)
      root_state.clear_best = true;
  } else {
    root_state.dropped_before = root_state.dropped;
    root_state.dropped = false;
  }
  root_state.previous_value = best_line.score;
  if (search_limits.depth_capped && depth >= search_limits.max_depth) root_state.must_stop = true;
  if (search_limits.time_capped) {
    double t = search_stats.search_time;
    double soft = search_limits.soft_time;
    bool dropped = root_state.dropped_before;
    if ((t >= soft && !dropped) || (t >= 0.75 * soft && !dropped) ||
        (t >= 0.5 * soft && !dropped && !root_state.changed) || (t >= 0.2 * soft && root_state.clear_best))
      root_state.must_stop = true;
  }
  if (search_control.stop_requested || node_limit_reached()) return true;
  return root_state.must_stop && !search_limits.hold;
}

}  // namespace

void search_reset_state() {
  search_limits = SearchLimits{};
  search_control.abortable = false;
  search_control.stop_requested = false;
  search_control.nodes_to_check = 10000;
  search_control.check_interval = 10000;
  search_control.last_report = 0.0;
  search_stats = SearchStats{};
  root_state = RootState{};
  best_line.move = NO_MOVE_CODE;
  best_line.score = 0;
  best_line.bound = 0;
  best_line.depth = 0;
  best_line.line[0] = NO_MOVE_CODE;
  search_root_moves.count = 0;
  table_line_end();
}

void search_go(const Board &position) {
  root_position = position;
  clock_start();
  if (play_book_move()) return;
  if (search_root_moves.count < 2) {
    search_limits.depth_capped = true;
    search_limits.max_depth = 4;
  }
  if (setjmp(search_control.abort_point) != 0) {
    search_update_stats();
    print_cut_first_iteration();
    return;
  }
  tt_next_age();
  ordering_reset();
  search_load_params();
  table_line_begin(root_position);
  search_board = root_position;
  root_prepare(search_root_moves, search_board);
  schedule_node_poll();

  for (int depth = 1; depth <= MAX_DEPTH; ++depth) {
    uci_send("info depth %d", depth);
    root_state.dropped = false;
    root_state.changed = false;
    search_board = root_position;
    search_iteration(depth == 1, search_board, depth);
    search_update_stats();
    uci_send("info depth %d time %.0f nodes %" PRId64 " nps %.0f tbhits %" PRId64, depth,
             search_stats.search_time * 1000.0, search_stats.nodes, search_stats.node_rate, search_stats.tb_hits);
    search_control.abortable = true;
    if (iteration_says_stop(depth)) return;
  }
}

void search_iteration(bool first, Board &board, int depth) {
  if (!search_params.use_aspiration || first) {
    search_root(board, -SCORE_INFINITE, SCORE_INFINITE, depth, first);
    return;
  }
  int g = best_line.score;
  int narrow_alpha, narrow_beta, wide_alpha, wide_beta;
  if (g < -SCORE_EVAL_LIMIT) {
    narrow_alpha = wide_alpha = -SCORE_INFINITE;
    narrow_beta = wide_beta = g + 1;
  } else if (g > SCORE_EVAL_LIMIT) {
    narrow_alpha = wide_alpha = g - 1;
    narrow_beta = wide_beta = SCORE_INFINITE;
  } else {
    narrow_alpha = g - 40 > -SCORE_EVAL_LIMIT ? g - 40 : -SCORE_EVAL_LIMIT;
    narrow_beta = g + 40 < SCORE_EVAL_LIMIT ? g + 40 : SCORE_EVAL_LIMIT;
    wide_alpha = g - 200 > -SCORE_EVAL_LIMIT ? g - 200 : -SCORE_EVAL_LIMIT;
    wide_beta = g + 200 < SCORE_EVAL_LIMIT ? g + 200 : SCORE_EVAL_LIMIT;
  }
  auto failed = [&](int v) {
    return (v > -SCORE_INFINITE && v <= narrow_alpha) || (v >= narrow_beta && v < SCORE_INFINITE);
  };
  int v = search_root(board, narrow_alpha, narrow_beta, depth, false);
  if (!failed(v)) return;
  v = search_root(board, wide_alpha, wide_beta, depth, false);
  if (!failed(v)) return;
  search_root(board, -SCORE_INFINITE, SCORE_INFINITE, depth, false);
}

void search_poll() {
  search_report();
  uci_dispatch_pending();
  if (search_limits.depth_capped && root_state.depth > search_limits.max_depth) root_state.must_stop = true;
  if (search_limits.time_capped) {
    double t = search_stats.search_time;
    if (t >= search_limits.hard_time) root_state.must_stop = true;
    if (t >= search_limits.soft_time && !root_state.dropped && !root_state.dropped_before &&
        root_state.move_index == 0)
      root_state.must_stop = true;
  }
  schedule_node_poll();
  if (!search_control.abortable) {
    // The node limit holds under `infinite` and `ponder` too.
    if (first_iteration_says_stop()) std::longjmp(search_control.abort_point, 1);
    return;
  }
  if (node_limit_reached() || search_control.stop_requested || (root_state.must_stop && !search_limits.hold))
    std::longjmp(search_control.abort_point, 1);
}

void search_report() {
  search_update_stats();
  if (search_stats.search_time < search_control.last_report + 1.0) return;
  search_control.last_report = search_stats.search_time;
  search_send_progress();
}

void search_update_stats() {
  double elapsed = wall_elapsed();
  if (elapsed < 0.0) {
    search_stats.search_time = 0.0;
    search_stats.node_rate = 0.0;
  } else {
    search_stats.search_time = elapsed;
    // The rate of the nodes and time on the same line, from the first millisecond on.
    search_stats.node_rate = elapsed > 0.0 ? static_cast<double>(search_stats.nodes) / elapsed : 0.0;
  }
  search_stats.cpu_load = clock_cpu_load();
}

double clock_cpu_load() {
  double real = wall_elapsed();
  if (real < 0.0) real = 0.0;
  double cpu = search_clock.cpu_before;
  if (search_clock.ticking) cpu += my_cpu_seconds() - search_clock.cpu_start;
  if (cpu < 0.0) cpu = 0.0;
  if (real <= 0.0 || cpu <= 0.0) return 0.0;
  double load = cpu / real;
  return load > 1.0 ? 1.0 : load;
}

void search_note_best() {
  search_update_stats();
  if (best_line.depth <= 1) return;
  if (best_line.score <= root_state.previous_value - 40) {
    root_state.dropped = true;
    root_state.clear_best = false;
    root_state.must_stop = false;
  } else {
    root_state.dropped = false;
  }
}
