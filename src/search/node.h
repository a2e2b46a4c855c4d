// SPDX-License-Identifier: GPL-3.0-or-later
// The full-width node search and the searches below its horizon.
#pragma once

#include "board/board.h"
#include "board/move.h"
#include "core/score.h"

constexpr int PV_SIZE = 256;

// Mate-distance bounds: narrows the window; true when they decide the node (result in value).
bool search_mate_bounds(Board &board, int &alpha, int &beta, int ply, int &value);
// unchecked: the caller knows that the side to move is not in check (the move
// that led here gives none), so the node need not look for checkers.
int search_node(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type, bool unchecked = false);
int search_verify(int ply, Board &board, int alpha, int beta, int depth, Move *pv, Move table_move, Move &best_move);
int search_quiesce(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type, bool parent_in_check,
                   bool unchecked = false);
int search_focus(Board &board, int alpha, int beta, int depth, int ply, Move *pv, int type);

// Mate scores are stored relative to the node that holds them.
inline int score_to_tt(int v, int ply) {
  if (v < -SCORE_EVAL_LIMIT) return v - ply;
  if (v > SCORE_EVAL_LIMIT) return v + ply;
  return v;
}
inline int score_from_tt(int v, int ply) {
  if (v < -SCORE_EVAL_LIMIT) return v + ply;
  if (v > SCORE_EVAL_LIMIT) return v - ply;
  return v;
}

// Writes m followed by the child's line (0-terminated) into pv.
inline void pv_join(Move *pv, Move m, const Move *child) {
  pv[0] = m;
  int i = 0;
  while (child[i] != NO_MOVE_CODE && i < PV_SIZE - 2) {
    pv[i + 1] = child[i];
    ++i;
  }
  pv[i + 1] = NO_MOVE_CODE;
}
