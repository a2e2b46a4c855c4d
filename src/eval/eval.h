// The static evaluation: one score from the side to move's point of view.
#pragma once

#include "board/board.h"

// An opening and an endgame value, White positive.
struct ScorePair {
  int opening;
  int endgame;
};

constexpr int SCORE_EVAL_LIMIT = 29744;

// Score of the board within [-29744, 29744], or the bitbase answer unchanged.
// lazy_allowed: the caller's node type (non-zero allows the lazy exit).
int eval_position(const Board &board, int alpha, int beta, int lazy_allowed);
// The contempt-aware draw score for the side to move.
int eval_draw_score(const Board &board);
