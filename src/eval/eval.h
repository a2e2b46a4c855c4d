// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: one score from the side to move's point of view.
#pragma once

#include "board/board.h"
#include "core/score.h"

// An opening and an endgame value, White positive.
struct ScorePair {
  int opening;
  int endgame;
};

// Score of the board within +/- SCORE_EVAL_LIMIT, or the bitbase answer unchanged.
// lazy_allowed: the caller's node type (non-zero allows the lazy exit).
int eval_position(const Board &board, int alpha, int beta, int lazy_allowed);
// Starts loading the table entries an evaluation of the board reads: a node
// that will likely evaluate asks first and does other work meanwhile.
void eval_prefetch(const Board &board);
// The contempt-aware draw score for the side to move.
int eval_draw_score(const Board &board);
