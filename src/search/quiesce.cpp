// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/attack.h"
#include "board/see.h"
#include "egdb/tablebase.h"
#include "eval/eval.h"
#include "search/draw.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/prune.h"
#include "search/search.h"

namespace {

enum QuiesceStage { Q_EVASIONS, Q_CAPTURES, Q_CHECKS };

// Evasions and captures are ordered by victim and attacker; quiet evasions last.
void order_by_capture_rank(MoveList &list, const Board &board) {
  if (list.count < 2) return;
  for (int i = 0; i < list.count; ++i) {
    Move m = list.entries[i];
    list.scores[i] = static_cast<int16_t>(move_is_quiet(m, board) ? -24000 : capture_rank_score(m, board));
  }
  list_order_by_score(list);
}

void fill_stage(int stage, Board &board, const CheckInfo &checkers, MoveList &list) {
  list.count = 0;
  if (stage == Q_EVASIONS) {
    gen_escapes(board, list, checkers, true, false);
    order_by_capture_rank(list, board);
  } else if (stage == Q_CAPTURES) {
    gen_tactical(board, list);
    gen_en_passant(board, list);
    order_by_capture_rank(list, board);
  } else {
    gen_check_candidates(board, list);
  }
}

// Losing captures, under-promotions and losing quiet checks are not searched.
// This filter and the delta test below run on every move of every horizon
// node; inlined, they stop costing a call each.
[[gnu::always_inline]] inline bool stage_filter_passes(int stage, Move m, const Board &board) {
  int type = move_type(m);
  if (stage == Q_CAPTURES) {
    if (move_is_underpromotion(m)) return false;
    int victim = board.cell[move_to_cell(m)];
    if (type == MOVE_TYPE_EN_PASSANT || (type == MOVE_TYPE_PROMOTION && victim != CELL_EMPTY)) return true;
    bool risky = type == MOVE_TYPE_PROMOTION ||
                 exchange_value[victim] < exchange_value[board.cell[move_from_cell(m)]];
    return !risky || see_at_least(m, board, 0);
  }
  if (stage == Q_CHECKS) return type == MOVE_TYPE_CASTLING || see_at_least(m, board, 0);
  return true;
}

// Delta pruning candidates: plain captures that cannot change the balance by much.
[[gnu::always_inline]] inline bool delta_candidate(Move m, Board &board) {
  if (move_is_deep_push(m, board)) return false;
  int victim = move_type(m) == MOVE_TYPE_EN_PASSANT ? PIECE_WHITE_PAWN : board.cell[move_to_cell(m)];
  if ((victim & KIND_QUEEN) == KIND_QUEEN) return false;
  if ((victim & (KIND_WHITE_PAWN | KIND_BLACK_PAWN)) && relative_rank(move_to_cell(m), board.side) < 3) return false;
  return !move_gives_check(m, board);
}

int delta_gain(Move m, const Board &board) {
  if (move_type(m) == MOVE_TYPE_EN_PASSANT) return 100;
  return exchange_value[board.cell[move_to_cell(m)]];
}

bool tablebases_usable() { return search_params.egtb_enabled && tb_max_men() > 0; }

// Draw, mate-distance and tablebase tests shared by both routines; true when they decide.
// Inlined: every horizon node runs them, and as a call their rare paths made
// it save and restore six registers each time.
[[gnu::always_inline]] inline bool horizon_node_decided(Board &board, int &alpha, int &beta, int depth, int ply, int &value) {
  if (search_node_is_dead_draw(board)) {
    value = eval_draw_score(board);
    return true;
  }
  if (search_mate_bounds(board, alpha, beta, ply, value)) return true;
  if (tablebases_usable() && (beta != alpha + 1 || depth >= search_params.egtb_min_depth)) {
    int v;
    if (tb_probe(board, v)) {
      ++search_stats.tb_hits;
      value = score_from_tt(v, ply);
      return true;
    }
  }
  return false;
}

}  // namespace

int search_quiesce(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type, bool parent_in_check,
                   bool unchecked) {
  search_count_node(ply);
  // Most horizon nodes stand pat: their table entries load during the tests below.
  eval_prefetch(board);
  pv[0] = NO_MOVE_CODE;
  int value;
  if (horizon_node_decided(board, alpha, beta, depth, ply, value)) return value;
  int entry_alpha = alpha;

  CheckInfo checkers;
  bool in_check = unchecked ? attack_no_checkers(checkers) : attack_find_checkers(board, checkers) != 0;
  if (ply >= PLY_LIMIT) return eval_position(board, alpha, beta, type);

  int best = SCORE_NONE;
  int delta_base = 0;
  if (!in_check) {
    if (search_lone_king_stalemated(board)) return eval_draw_score(board);
    best = eval_position(board, alpha, beta, type);
    if (best > alpha) {
      if (best >= beta) return best;
      alpha = best;
    }
    delta_base = best + 50;
  }
  bool quiet_checks = depth >= search_params.qcheck_floor ||
                      (parent_in_check && depth >= search_params.qcheck_floor_evasion);
  bool delta_window = !in_check && beta == entry_alpha + 1;
  int last_stage = in_check ? Q_EVASIONS : (quiet_checks ? Q_CHECKS : Q_CAPTURES);

  MoveList list;
  Move child_pv[PV_SIZE];
  PinCache pins = {0, false};
  for (int stage = in_check ? Q_EVASIONS : Q_CAPTURES; stage <= last_stage; ++stage) {
    fill_stage(stage, board, checkers, list);
    for (int i = 0; i < list.count; ++i) {
      Move m = list.entries[i];
      int delta_value = 0;
      bool delta_prunes = false;
      if (delta_window) {
        delta_value = delta_base + delta_gain(m, board);
        delta_prunes = delta_value <= alpha && delta_candidate(m, board);
        // Dropped by the delta rule without raising the best score, the move
        // goes unsearched whatever the exchange and its legality say: skip both.
        if (delta_prunes && delta_value <= best) continue;
      }
      if (stage != Q_EVASIONS && !move_is_legal_pinned(m, board, pins)) continue;
      if (!stage_filter_passes(stage, m, board)) continue;
      if (delta_prunes) {
        best = delta_value;
        pv[0] = NO_MOVE_CODE;
        continue;
      }
      // The test of an ordinary capture costs less than the child's search for checkers.
      bool unchecked = stage == Q_CAPTURES && move_type(m) == MOVE_TYPE_ORDINARY && !move_gives_check(m, board);
      MoveUndo undo;
      board_play(board, undo, m);
      int v = -search_quiesce(board, -beta, -alpha, depth - 1, ply + 1, child_pv, type, in_check, unchecked);
      board_unplay(board, undo, m);
      if (v > best) {
        best = v;
        pv_join(pv, m, child_pv);
        if (v > alpha) {
          if (v >= beta) return best;
          alpha = v;
        }
      }
    }
  }
  return best == SCORE_NONE ? score_mated_in(ply) : best;
}

int search_focus(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type) {
  if (depth <= search_params.focus_floor) return search_quiesce(board, alpha, beta, 0, ply, pv, NODE_ALL, false);
  search_count_node(ply);
  pv[0] = NO_MOVE_CODE;
  int value;
  if (horizon_node_decided(board, alpha, beta, depth, ply, value)) return value;

  CheckInfo checkers;
  bool in_check = attack_find_checkers(board, checkers) != 0;
  if (ply >= PLY_LIMIT) return eval_position(board, alpha, beta, type);

  MovePicker picker;
  picker_start(picker, board, checkers, depth, ply, NO_MOVE_CODE);
  bool single_reply = in_check && picker.pending.count == 1;
  if (!in_check && search_lone_king_stalemated(board)) return eval_draw_score(board);

  int best = SCORE_NONE;
  Move child_pv[PV_SIZE];
  for (Move m = picker_next(picker); m != NO_MOVE_CODE; m = picker_next(picker)) {
    int d;
    if (search_params.focus_extensions) {
      d = search_child_depth(m, board, depth, single_reply, true);
    } else {
      d = in_check ? depth : depth - 1;
    }
    MoveUndo undo;
    board_play(board, undo, m);
    int v = -search_focus(board, -beta, -alpha, d, ply + 1, child_pv, type);
    board_unplay(board, undo, m);
    if (v > best) {
      best = v;
      pv_join(pv, m, child_pv);
      if (v > alpha) {
        if (v >= beta) return best;
        alpha = v;
      }
    }
  }
  if (best == SCORE_NONE) return in_check ? score_mated_in(ply) : eval_draw_score(board);
  return best;
}
