// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/root.h"

#include <cinttypes>

#include "board/attack.h"
#include "board/movetext.h"
#include "core/send.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/params.h"
#include "search/prune.h"
#include "search/search.h"
#include "search/table_line.h"
#include "search/tt.h"

// Searches the root moves one by one and keeps a ranked list of their results between iterations.
// root_prepare must fill root_list before search_root runs. Each searched move is recorded in its
// entry, the list is sorted again, and the score at the edge of the wanted lines becomes the bar
// for the next move. The best move also goes to best_line, which the output code reads, and an
// exact result is written back to the transposition table.
RootList root_list;

namespace {

// At least one line, whatever the option holds.
int root_multipv() { return search_params.multipv < 1 ? 1 : search_params.multipv; }

// Depth outweighs score: depth 5 with -300 gives 327380, depth 4 with 900 only 263044, so a result
// from a deeper iteration ranks above older ones.
int sort_key(const RootEntry &entry) { return entry.depth * 65536 + entry.sort_score; }

// Copies m and the child's line into a buffer of the given size, 0-terminated.
void line_join(Move *line, int size, Move m, const Move *child) {
  line[0] = m;
  int i = 0;
  // The limit leaves room for m in front and the terminator behind: with size 257, at most 255
  // child moves are copied.
  while (child[i] != NO_MOVE_CODE && i < size - 2) {
    line[i + 1] = child[i];
    ++i;
  }
  line[i + 1] = NO_MOVE_CODE;
}

void refresh_stats_and_announce(Move m, int index) {
  search_update_stats();
  // Nothing is announced during the first second, but the statistics are refreshed on every call.
  if (search_stats.search_time < 1.0) return;
  char text[8];
  move_write(m, text, sizeof text);
  uci_send("info currmove %s currmovenumber %d", text, index + 1);
}

void record_entry(RootEntry &entry, Move m, int depth, int alpha, int beta, int u, int v, const Move *child_pv) {
  entry.move = m;
  entry.depth = depth;
  entry.max_height = search_stats.max_height;
  entry.score = v;
  // Here u is the score the move had to beat, which may lie above alpha. A failing move is sorted
  // at alpha, not at v, since v is only an upper bound; the entry still keeps v for printing.
  if (v <= u) {
    entry.bound = BOUND_UPPER;
    entry.sort_score = alpha;
  } else if (v >= beta) {
    entry.bound = BOUND_LOWER;
    entry.sort_score = beta;
  } else {
    entry.bound = BOUND_EXACT;
    entry.sort_score = v;
  }
  line_join(entry.line, ROOT_LINE_SIZE, m, child_pv);
  entry.search_time = search_stats.search_time;
  entry.nodes = search_stats.nodes;
}

void record_best(Move m, int depth, int beta, int u, int v, const Move *child_pv) {
  best_line.move = m;
  best_line.score = v;
  best_line.bound = v <= u ? BOUND_UPPER : (v >= beta ? BOUND_LOWER : BOUND_EXACT);
  best_line.depth = depth;
  line_join(best_line.line, 257, m, child_pv);
  search_note_best();
}

}  // namespace

void root_prepare(const MoveList &moves, Board &board) {
  MoveList list = moves;
  // Ascending from-square, to-square, then promotion piece.
  for (int i = 0; i < list.count; ++i) {
    Move m = list.entries[i];
    // Negated because the sort puts high scores first. With a promotion field of 0 to 3 the
    // largest value is 4095 * 4 + 3 = 16383, which fits int16_t.
    list.scores[i] = static_cast<int16_t>(-((m & 0xFFF) * 4 + move_promotion_field(m)));
  }
  list_order_by_score(list);
  TransProbe probe;
  Move table_move = tt_get(board.key_full, probe) ? static_cast<Move>(probe.move) : NO_MOVE_CODE;
  ordering_score_list(list, 0, board, table_move);
  list_order_by_score(list);

  root_list.count = list.count;
  for (int i = 0; i < list.count; ++i) {
    RootEntry &entry = root_list.entries[i];
    entry = RootEntry{};
    entry.move = list.entries[i];
    entry.depth = 0;
    entry.sort_score = SCORE_NONE;
    entry.line[0] = NO_MOVE_CODE;
  }
}

void root_list_sort() {
  RootEntry *entries = root_list.entries;
  int count = root_list.count;
  // Below every real key: depth 0 and a sort score under SCORE_NONE.
  entries[count].depth = 0;
  // This sentinel stops the inner loop without an index test, so the array needs one spare slot
  // past count.
  entries[count].sort_score = SCORE_NONE - 1;
  for (int i = count - 2; i >= 0; --i) {
    int key = sort_key(entries[i]);
    if (sort_key(entries[i + 1]) <= key) continue;
    RootEntry moving = entries[i];
    int j = i;
    // The strict comparison leaves equal keys in their old order, so moves that all failed low at
    // alpha keep their ranking.
    while (sort_key(entries[j + 1]) > key) {
      entries[j] = entries[j + 1];
      ++j;
    }
    entries[j] = moving;
  }
}

int search_root(Board &board, int alpha, int beta, int depth, bool full) {
  ++search_stats.nodes;
  --search_control.nodes_to_check;
  int best = SCORE_NONE;
  int multipv = root_multipv();
  CheckInfo checkers;
  bool in_check = attack_find_checkers(board, checkers) != 0;
  Move child_pv[PV_SIZE];

  for (int i = 0; i < root_list.count; ++i) {
    Move m = static_cast<Move>(root_list.entries[i].move);
    root_state.move_index = i;
    root_state.depth = depth;
    root_state.move = m;
    root_state.move_count = root_list.count;
    refresh_stats_and_announce(m, i);

    bool single = in_check && root_list.count == 1;
    int d = search_child_depth(m, board, depth, single, true);
    MoveUndo undo;
    board_play(board, undo, m);
    int u;
    int v;
    // The first multipv moves need true scores, so they get the open window; with full set, every
    // move does.
    if (full || i < multipv) {
      u = alpha;
      v = -search_node(board, -beta, -alpha, d, 1, child_pv, NODE_PV);
    } else {
      u = root_list.entries[multipv - 1].score;
      // A window one point wide only asks whether m beats the weakest wanted line: with u = 35 it
      // tests for 36 or more. Only a move that does is searched again for its real score.
      v = -search_node(board, -u - 1, -u, d, 1, child_pv, NODE_CUT);
      if (v > u) {
        // These flags change before the second search so that they already hold while it runs.
        root_state.changed = true;
        root_state.clear_best = false;
        root_state.must_stop = false;
        v = -search_node(board, -beta, -u, d, 1, child_pv, NODE_PV);
      }
    }
    board_unplay(board, undo, m);
    // Refreshed before recording, so the entry gets the time and node count including this move.
    search_update_stats();

    record_entry(root_list.entries[i], m, depth, alpha, beta, u, v, child_pv);
    // Sorting moves entries, so the result must be stored in slot i first. The next move's bar,
    // entries[multipv - 1], relies on this order.
    root_list_sort();
    if ((depth >= 2 || i == root_list.count - 1) && (i < multipv || v > u)) root_print_lines();
    if (v > best) {
      // The first move is recorded even when it fails low, so that there is a move to report;
      // later ones must beat their bar.
      if (best == SCORE_NONE || v > u) record_best(m, depth, beta, u, v, child_pv);
      best = v;
      if (v >= beta && v > u) break;
    }
  }
  // Only a score strictly inside the window has an exact line worth storing.
  if (alpha < best && best < beta) search_pv_to_tt(best_line.line, board);
  return best;
}

void root_print_lines() {
  char score[48];
  char pv[PV_TEXT_SIZE];
  for (int k = 1; k - 1 < root_multipv() && k - 1 < root_list.count; ++k) {
    const RootEntry &entry = root_list.entries[k - 1];
    // Depth leads the sort key, so the first unsearched entry means none of the later ones has
    // been searched either.
    if (entry.depth == 0) break;
    if (!score_text(entry.score, entry.bound, score, sizeof score)) continue;
    pv_write(table_line_for(static_cast<Move>(entry.move), entry.line), pv);
    uci_send("info multipv %d depth %d %s time %.0f nodes %" PRId64 " pv %s", k, entry.depth, score,
             entry.search_time * 1000.0, entry.nodes, pv);
  }
}

void search_pv_to_tt(const Move *pv, Board &board) {
  Move m = pv[0];
  if (m == NO_MOVE_CODE || m == NULL_MOVE_CODE) return;
  MoveUndo undo;
  board_play(board, undo, m);
  // The rest of the line is stored first, and the position is restored before tt_put, because m
  // must be filed under the key of the position it is played from.
  search_pv_to_tt(pv + 1, board);
  board_unplay(board, undo, m);
  tt_put(board.key_full, m, -127, -SCORE_INFINITE, SCORE_INFINITE);
}
