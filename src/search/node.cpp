// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/node.h"

#include "board/attack.h"
#include "egdb/tablebase.h"
#include "eval/eval.h"
#include "search/draw.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/prune.h"
#include "search/search.h"
#include "search/tt.h"

namespace {

// The lazily computed values of one node that the pruning rules share.
struct NodeCache {
  // Each flag tells whether the value of the same name has been computed at this node. search_node
  // clears all three before the null move and the move loop, so the evaluation is paid for once at
  // most, and not at all if no rule asks for it.
  bool have_static;
  bool have_near;
  bool have_far;
  int static_eval;
  int near_value;
  int far_value;
};

// What one node knows while it runs its moves.
struct NodeState {
  Board *position;
  // Rises as moves improve on it; search_node keeps the value on entry separately, because the
  // table bounds depend on that one.
  int alpha;
  int beta;
  int depth;
  int ply;
  // Children get the negated value. A NODE_CUT node turns into NODE_ALL once one move has been
  // searched.
  int type;
  bool in_check;
  bool single_reply;
  // SCORE_NONE until a move has been searched or a pruning rule has left its value here;
  // search_node reads SCORE_NONE at the end as "no legal move".
  int best;
  Move best_move;
  // Counts the moves played, not the pruned ones; the history stages use it as the move number.
  int searched_count;
  Move searched[256];
  Move *pv;
  NodeCache cache;
};

// The value stays as first computed, with the alpha, beta and type of that moment, even when alpha
// rises later in the node.
int static_eval_of(NodeState &node) {
  if (!node.cache.have_static) {
    node.cache.static_eval = eval_position(*node.position, node.alpha, node.beta, node.type);
    node.cache.have_static = true;
  }
  return node.cache.static_eval;
}

// The depth-1/2 futility value: evaluation + 100 at depth 1, + 300 at depth 2.
int near_value_of(NodeState &node) {
  if (!node.cache.have_near) {
    node.cache.near_value = static_eval_of(node) + (node.depth == 1 ? 100 : 300);
    node.cache.have_near = true;
  }
  return node.cache.near_value;
}

// A skipped move still counts for the result: with best at -30 and a futility value of 15, the
// node now returns at least 15. It also moves best off SCORE_NONE, so a node whose moves were all
// pruned is not taken for mate or stalemate. The old line no longer belongs to the best value and
// is emptied.
void prune_with_value(NodeState &node, int value) {
  if (value > node.best) {
    node.best = value;
    node.pv[0] = NO_MOVE_CODE;
  }
}

// A child at the horizon goes straight to the quiescence search: the call
// skips setting up the full-width node's large frame only to leave it again.
inline int search_child(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type,
                        bool unchecked = false) {
  // A PV child at depth 0 still goes to search_node when focus_at_pv is set, since the switch to
  // search_focus is made there.
  if (depth <= 0 && (type != NODE_PV || !search_params.focus_at_pv)) {
    return search_quiesce(board, alpha, beta, 0, ply, pv, type, false, unchecked);
  }
  return search_node(board, alpha, beta, depth, ply, pv, type, unchecked);
}

// Reductions below 0 would search the null move or its verification deeper than the node;
// one beyond every depth acts as PLY_LIMIT does, and the node's arithmetic cannot overflow.
int null_reduction() {
  int r = search_params.null_reduction;
  return r < 0 ? 0 : (r > PLY_LIMIT ? PLY_LIMIT : r);
}
// At least 1, so that the verification is always shallower than the node it verifies.
int verify_reduction() { return search_params.verify_reduction < 1 ? 1 : search_params.verify_reduction; }

bool tablebases_usable() { return search_params.egtb_enabled && tb_max_men() > 0; }

// Table cutoff of a non-PV node; true when the stored bounds decide it.
bool table_cutoff(const TransProbe &probe, int depth, int ply, int alpha, int beta, int &value) {
  // Copies, since a mate bound may have its depth raised below.
  int depth_lower = probe.depth_of_lower;
  int depth_upper = probe.depth_of_upper;
  // Proven mates hold at any depth.
  if (probe.lower > SCORE_EVAL_LIMIT && depth_lower < depth) depth_lower = depth;
  if (probe.upper < -SCORE_EVAL_LIMIT && depth_upper < depth) depth_upper = depth;
  // A bound from too shallow a search counts as infinite and decides nothing. Example: depth 5,
  // window 40 to 41, stored lower bound 50 at depth 6 and upper bound 80 at depth 3: the lower one
  // is valid, 50 >= 41, and 50 is returned.
  int lower = depth_lower >= depth ? score_from_tt(probe.lower, ply) : -SCORE_INFINITE;
  if (lower >= beta) {
    value = lower;
    return true;
  }
  int upper = depth_upper >= depth ? score_from_tt(probe.upper, ply) : SCORE_INFINITE;
  if (upper <= alpha) {
    value = upper;
    return true;
  }
  // Equal bounds are an exact score, usable even inside the window. Two unusable bounds cannot
  // meet here, as their infinities have opposite signs.
  if (lower == upper) {
    value = lower;
    return true;
  }
  return false;
}

// The tests run from cheap to dear; the evaluation comes last and is skipped when an earlier test
// has the answer.
bool null_move_allowed(NodeState &node) {
  const Board &board = *node.position;
  if (node.depth < 2 || node.type == NODE_PV || node.in_check) return false;
  // Around mate scores a pass proves nothing useful, so such windows are searched with real moves.
  if (node.beta < -SCORE_EVAL_LIMIT || node.beta > SCORE_EVAL_LIMIT) return false;
  // With hardly anything besides the king, zugzwang is common: passing may be better than every
  // legal move, and a null-move cutoff would be wrong.
  if (board.officer_count[board.side] < 2) return false;
  if (!search_params.null_fail_high_only) return true;
  // The null search would start at depth 0 or less and so goes to the quiescence search, cheap
  // enough to try without evaluating first. With a reduction of 3 this holds up to depth 4; from
  // depth 5 the evaluation must reach beta.
  if (node.depth <= null_reduction() + 1) return true;
  return eval_position(board, node.alpha, node.beta, node.type) >= node.beta;
}

enum NullOutcome { NULL_GO_ON, NULL_CUTOFF };

// Lets the opponent move twice in a row at reduced depth. If the score still reaches beta, a real
// move should too, and the node is cut, after a verification search where the parameters ask for
// one. On NULL_CUTOFF the result is in node and goes through finish_node like any other.
NullOutcome try_null_move(NodeState &node, Move table_move) {
  Board &board = *node.position;
  Move child_pv[PV_SIZE];
  MoveUndo undo;
  board_play_null(board, undo);
  // A window of one point around beta: for beta 30 the child gets -30 to -29, and its -35 comes
  // back as 35, a cutoff.
  int v = -search_child(board, -node.beta, 1 - node.beta, node.depth - null_reduction() - 1,
                        node.ply + 1, child_pv, -node.type);
  board_unplay_null(board, undo);
  if (v < node.beta) return NULL_GO_ON;

  bool verify = node.depth > verify_reduction() && search_params.verify_enabled &&
                (!search_params.verify_endgame_only || board.officer_count[board.side] <= 2);
  if (!verify) {
    // A mate found after passing is not proven for real play, so the score is capped at the
    // evaluation limit. Without a best move, finish_node leaves killers and history alone.
    node.best = v < SCORE_EVAL_LIMIT ? v : SCORE_EVAL_LIMIT;
    node.best_move = NO_MOVE_CODE;
    return NULL_CUTOFF;
  }
  Move m = NO_MOVE_CODE;
  // Now real moves must reach beta at reduced depth; search_verify tries no null move at its own
  // level. child_pv is overwritten with its line.
  int w = search_verify(node.ply, board, node.alpha, node.beta, node.depth - verify_reduction(),
                        child_pv, table_move, m);
  if (w < node.beta) return NULL_GO_ON;
  node.best = w;
  node.best_move = m;
  // One entry, the cutting move itself, so note_history counts a hit for it and no failed tries
  // for others.
  node.searched[0] = m;
  node.searched_count = 1;
  int i = 0;
  // Stops one short of PV_SIZE to leave room for the terminator.
  for (; child_pv[i] != NO_MOVE_CODE && i < PV_SIZE - 1; ++i) node.pv[i] = child_pv[i];
  node.pv[i] = NO_MOVE_CODE;
  return NULL_CUTOFF;
}

// Finds a move to try first at a PV node that has none from the table. The caller ensures depth 3
// or more, so the shallower search has at least depth 1. The result may be NO_MOVE_CODE, for
// instance when a tablebase answers; the picker then starts without a hash move.
Move internal_deepening(NodeState &node) {
  Move child_pv[PV_SIZE];
  int v = search_node(*node.position, node.alpha, node.beta, node.depth - 2, node.ply, child_pv, NODE_PV);
  // A score at or below alpha is only an upper bound and its move unreliable, so the search is
  // repeated with alpha open.
  if (v <= node.alpha) search_node(*node.position, -SCORE_INFINITE, node.beta, node.depth - 2, node.ply, child_pv, NODE_PV);
  return child_pv[0];
}

// Lazily known: whether the move gives check.
struct CheckCache {
  int state;  // -1 unknown, 0 no, 1 yes
};

// The verdict on one move before it is played.
struct MovePlan {
  // Depth handed to the child: the node's own depth for an extended move, one less for a normal
  // one, lower still after a history reduction.
  int depth;
  // Tells search_move to repeat the search at normal depth if the reduced one reaches beta.
  bool reduced;
  bool pruned;
  CheckCache check;  // as far as the plan needed to know
};

// The history stages: reduce or prune quiet moves whose history is poor. The
// move's history ratio is asked for only when a stage reads it.
void history_stages(NodeState &node, const MovePicker &picker, Move m, MovePlan &plan) {
  const SearchParams &p = search_params;
  if (plan.depth >= node.depth) return;
  bool stage1 = p.history_stage1 && node.searched_count >= 3;
  bool stage2 = node.depth >= p.history_stage2_depth && node.searched_count >= p.history_stage2_moves;
  if (!stage1 && !stage2) return;
  int ratio = picker_history_ratio(picker, m);
  if (stage1) {
    int r = ratio;
    if (!p.history_untried_low && r == -1) r = 16383;
    if (r < p.history_threshold) {
      plan.depth -= 2;
      if (plan.depth <= 0 && (r >= 0 || p.history_prune_untried)) {
        plan.pruned = true;
      } else {
        plan.reduced = true;
      }
      return;
    }
  }
  if (stage2) {
    int r = ratio;
    if (!p.history_untried_low && r == -1) return;
    if (r > 11468) return;
    plan.depth -= 1;
    if (p.history_stage2_prunes && plan.depth <= 0 && (r >= 0 || p.history_prune_untried)) {
      plan.pruned = true;
    } else {
      plan.reduced = true;
    }
  }
}

// Asks the board once per move and keeps the answer in the plan, where search_move can pass it on
// to the child.
bool gives_check(CheckCache &cache, Move m, Board &board) {
  if (cache.state < 0) cache.state = move_gives_check(m, board) ? 1 : 0;
  return cache.state == 1;
}

void wide_futility(NodeState &node, Move m, CheckCache &check, MovePlan &plan) {
  Board &board = *node.position;
  // NODE_ALL nodes prune at any depth, the others up to depth 5.
  if (node.type != NODE_ALL && node.depth > 5) return;
  if (plan.depth >= node.depth) return;
  int type = move_type(m);
  if (type == MOVE_TYPE_PROMOTION || type == MOVE_TYPE_EN_PASSANT) return;
  // Castling names its own rook's cell as target, so the occupied cell does not make it a capture.
  if (type != MOVE_TYPE_CASTLING && board.cell[move_to_cell(m)] != CELL_EMPTY) return;
  if (move_is_deep_push(m, board)) return;
  if (!node.cache.have_far) {
    node.cache.far_value = static_eval_of(node) + futility_margin(node.depth) - (node.type == NODE_ALL ? 50 : 0);
    node.cache.have_far = true;
  }
  // Each move that gets this far lowers the cached value by another 10, so the later a move comes,
  // the sooner it is pruned. A value 50 above alpha reaches alpha with the fifth such move.
  if (node.type == NODE_ALL && board.officer_count[board.side] > 4) node.cache.far_value -= 10;
  // The check test stands last because it is needed only for a move about to be pruned.
  if (node.cache.far_value <= node.alpha && !gives_check(check, m, board)) {
    prune_with_value(node, node.cache.far_value);
    plan.pruned = true;
    return;
  }
  if (node.depth < 3 && near_value_of(node) <= node.alpha) {
    prune_with_value(node, node.cache.near_value);
    plan.pruned = true;
  }
}

// Child depth, reduction and pruning of one move at a full-width node.
MovePlan plan_move(NodeState &node, Move m, const MovePicker &picker) {
  Board &board = *node.position;
  const SearchParams &p = search_params;
  MovePlan plan = {0, false, false, {-1}};
  CheckCache &check = plan.check;
  bool pv = node.type == NODE_PV;

  if (pv && search_pv_extension(m, board)) {
    plan.depth = node.depth;
  } else if (node.single_reply) {
    plan.depth = node.depth;
  } else if (p.extend_checks && gives_check(check, m, board)) {
    plan.depth = node.depth;
  } else {
    plan.depth = node.depth - 1;
  }
  if (pv) return plan;

  // The check answer is usually known already from the extension test, so it
  // goes before the passer test; in check, no rule below asks.
  bool dangerous = !node.in_check &&
                   (gives_check(check, m, board) || (move_is_pawn_move(m, board) && pawn_push_is_passer(m, board)));

  if (!p.wide_futility && !dangerous && !node.in_check && plan.depth == node.depth - 1 &&
      node.depth <= 2 && move_is_quiet(m, board) && !move_is_deep_push(m, board)) {
    if (near_value_of(node) <= node.alpha) {
      prune_with_value(node, node.cache.near_value);
      plan.pruned = true;
      return plan;
    }
  }
  if (!dangerous && !node.in_check) {
    history_stages(node, picker, m, plan);
    if (plan.pruned) return plan;
  }
  if (p.wide_futility && !node.in_check) wide_futility(node, m, check, plan);
  return plan;
}

// Inlined into the node: it runs once per searched move, and as a call it
// paid a prologue and epilogue each time.
[[gnu::always_inline]] inline int search_move(NodeState &node, Move m, const MovePlan &plan, Move *child_pv) {
  Board &board = *node.position;
  MoveUndo undo;
  board_play(board, undo, m);
  // A child with depth left probes the table first thing.
  if (plan.depth > 0) tt_prefetch(board.key_full);
  // A move known not to give check spares the child its search for checkers.
  bool unchecked = plan.check.state == 0;
  int v;
  if (node.type != NODE_PV || node.best == SCORE_NONE) {
    v = -search_child(board, -node.beta, -node.alpha, plan.depth, node.ply + 1, child_pv, -node.type, unchecked);
  } else {
    v = -search_child(board, -node.alpha - 1, -node.alpha, plan.depth, node.ply + 1, child_pv, NODE_CUT, unchecked);
    if (v > node.alpha)
      v = -search_child(board, -node.beta, -node.alpha, plan.depth, node.ply + 1, child_pv, NODE_PV, unchecked);
  }
  if (plan.reduced && v >= node.beta)
    v = -search_child(board, -node.beta, -node.alpha, node.depth - 1, node.ply + 1, child_pv, -node.type, unchecked);
  board_unplay(board, undo, m);
  return v;
}

// Once the wide futility value is known and at or below both alpha and the best
// score, every later quiet move that gives no check and is no push to the
// seventh rank is pruned (by that rule or a history stage first) without
// changing the node: the value only falls, alpha and the best only rise, so no
// such prune raises the best again. The picker may then skip those moves. A
// known value implies the rest of the rule's conditions: it is computed only
// with the rule on, outside PV nodes and checks, and in a node that is of the
// all type or not deeper than 5 (a cut node only ever turns into an all node).
bool quiet_moves_settled(const NodeState &node) {
  return node.cache.have_far && node.cache.far_value <= node.alpha && node.cache.far_value <= node.best;
}

// Settled stays settled: the test is made only until it holds.
Move next_move(const NodeState &node, MovePicker &picker) {
  if (!picker.quiets_settled) picker.quiets_settled = quiet_moves_settled(node);
  return picker_next(picker);
}

// Killers, history and hit statistics for a quiet best move.
void note_history(NodeState &node) {
  Move m = node.best_move;
  // best_move is set only by a move that beat alpha, so a node that failed low teaches nothing
  // here.
  if (m == NO_MOVE_CODE || !move_is_quiet(m, *node.position)) return;
  killer_note(node.ply, m);
  order_history_note(*node.position, m, node.depth);
  // Killer and ordering history also learn from a best move inside the window; the hit statistics
  // count cutoffs only.
  if (node.best < node.beta) return;
  // The last searched move is the one that cut, hence the - 1. If A, B and C were searched and C
  // cut, A and B each get a try, C a try and a hit.
  for (int i = 0; i < node.searched_count - 1; ++i) history_stats_note(*node.position, node.searched[i], false);
  history_stats_note(*node.position, m, true);
}

// Stores what the result proves. With entry alpha 10 and beta 50, a best of 30 is exact and sets
// both bounds, 60 sets the lower bound only, 5 the upper only. The test needs the alpha on entry,
// since the raised one would make an exact score look like an upper bound.
int finish_node(NodeState &node, int entry_alpha) {
  note_history(node);
  int stored = score_to_tt(node.best, node.ply);
  tt_put(node.position->key_full, node.best_move, node.depth, node.best > entry_alpha ? stored : -SCORE_INFINITE,
         node.best < node.beta ? stored : SCORE_INFINITE);
  return node.best;
}

}  // namespace

// Mate-distance bounds; true when they decide the node (result in value).
bool search_mate_bounds(Board &board, int &alpha, int &beta, int ply, int &value) {
  // Not mated now, the side to move is mated two plies on at the earliest.
  if (alpha < score_mated_in(ply + 2)) {
    // If the side to move is mated already, the floor is the lower score_mated_in(ply). The mate
    // test is made only while alpha is low enough for it to matter.
    int bound = search_is_checkmated(board) ? score_mated_in(ply) : score_mated_in(ply + 2);
    if (bound > alpha) {
      if (bound >= beta) {
        value = bound;
        return true;
      }
      alpha = bound;
    }
  }
  // The best it can do is to mate on the next ply.
  if (score_mate_in(ply + 1) < beta) {
    // A mate at least as quick is already assured elsewhere, so nothing found here can change the
    // result.
    if (alpha >= score_mate_in(ply + 1)) {
      value = score_mate_in(ply + 1);
      return true;
    }
    beta = score_mate_in(ply + 1);
  }
  return false;
}

int search_node(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type, bool unchecked) {
  if (depth <= 0) {
    if (type == NODE_PV && search_params.focus_at_pv) return search_focus(board, alpha, beta, 0, ply, pv, 0);
    return search_quiesce(board, alpha, beta, 0, ply, pv, type, false, unchecked);
  }
  search_count_node(ply);
  pv[0] = NO_MOVE_CODE;
  if (search_node_is_dead_draw(board)) return eval_draw_score(board);
  int value;
  if (search_mate_bounds(board, alpha, beta, ply, value)) return value;
  int entry_alpha = alpha;

  Move table_move = NO_MOVE_CODE;
  TransProbe probe;
  if (tt_get(board.key_full, probe)) {
    table_move = static_cast<Move>(probe.move);
    if (type != NODE_PV && table_cutoff(probe, depth, ply, alpha, beta, value)) return value;
  }
  if (tablebases_usable() && (type == NODE_PV || depth >= search_params.egtb_min_depth)) {
    int v;
    if (tb_probe(board, v)) {
      ++search_stats.tb_hits;
      tt_put(board.key_full, NO_MOVE_CODE, depth, v, v);
      return score_from_tt(v, ply);
    }
  }
  if (ply >= PLY_LIMIT) return eval_position(board, alpha, beta, type);

  CheckInfo checkers;
  NodeState node;  // the searched-move list stays unwritten until used
  node.position = &board;
  node.alpha = alpha;
  node.beta = beta;
  node.depth = depth;
  node.ply = ply;
  node.type = type;
  node.in_check = unchecked ? attack_no_checkers(checkers) : attack_find_checkers(board, checkers) != 0;
  node.single_reply = false;
  node.best = SCORE_NONE;
  node.best_move = NO_MOVE_CODE;
  node.searched_count = 0;
  node.pv = pv;
  node.cache = {false, false, false, 0, 0, 0};

  if (null_move_allowed(node) && try_null_move(node, table_move) == NULL_CUTOFF) return finish_node(node, entry_alpha);
  if (depth >= 3 && type == NODE_PV && table_move == NO_MOVE_CODE) table_move = internal_deepening(node);

  MovePicker picker;
  picker_start(picker, board, checkers, depth, ply, table_move);
  node.single_reply = node.in_check && picker.pending.count == 1;

  Move child_pv[PV_SIZE];
  for (Move m = next_move(node, picker); m != NO_MOVE_CODE; m = next_move(node, picker)) {
    MovePlan plan = plan_move(node, m, picker);
    if (plan.pruned) continue;
    int v = search_move(node, m, plan, child_pv);
    node.searched[node.searched_count++] = m;
    if (node.type == NODE_CUT) node.type = NODE_ALL;
    if (v > node.best) {
      node.best = v;
      pv_join(pv, m, child_pv);
      if (v > node.alpha) {
        node.best_move = m;
        if (v >= node.beta) break;
        node.alpha = v;
      }
    }
  }
  if (node.best == SCORE_NONE) return node.in_check ? score_mated_in(ply) : eval_draw_score(board);
  return finish_node(node, entry_alpha);
}

// A plain search of all moves to confirm a null-move cutoff, without table lookup, null move or
// pruning at this level; its children are normal nodes. best_move stays NO_MOVE_CODE if no move
// beats alpha.
int search_verify(int ply, Board &board, int alpha, int beta, int depth, Move *pv, Move table_move, Move &best_move) {
  search_count_node(ply);
  pv[0] = NO_MOVE_CODE;
  best_move = NO_MOVE_CODE;
  CheckInfo checkers;
  attack_find_checkers(board, checkers);
  MovePicker picker;
  picker_start(picker, board, checkers, depth, ply, table_move);
  int best = SCORE_NONE;
  Move child_pv[PV_SIZE];
  for (Move m = picker_next(picker); m != NO_MOVE_CODE; m = picker_next(picker)) {
    int d = search_params.extend_checks && move_gives_check(m, board) ? depth : depth - 1;
    MoveUndo undo;
    board_play(board, undo, m);
    int v = -search_child(board, -beta, -alpha, d, ply + 1, child_pv, NODE_ALL);
    board_unplay(board, undo, m);
    if (v > best) {
      best = v;
      pv_join(pv, m, child_pv);
      if (v > alpha) {
        best_move = m;
        if (v >= beta) return best;
        alpha = v;
      }
    }
  }
  // The null move is not tried in check, so having no legal move here means stalemate, not mate.
  return best == SCORE_NONE ? eval_draw_score(board) : best;
}
