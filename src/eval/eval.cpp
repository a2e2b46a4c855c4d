// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/eval.h"

#include "board/geometry.h"
#include "egdb/bitbase.h"
#include "eval/eval_cache.h"
#include "eval/eval_params.h"
#include "eval/material.h"
#include "eval/passers.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/recognise.h"

namespace {

// Builds a score in White's view as an opening and endgame pair, and turns it to the side to move
// only on return. Material, piece-square and pawn sums come first, then tempo, passers and the
// piece pass; the blended total is scaled toward the draw value and clamped. Three exits come
// earlier: a bitbase answer, both scale factors at zero, and the lazy exit.
constexpr int TEMPO_OPENING = 20;
constexpr int TEMPO_ENDGAME = 10;
constexpr int LAZY_MARGIN = 200;

// Phase 0 is pure opening and 256 pure endgame: phase 64 with 40 and 80 gives (192 * 40 + 64 * 80)
// / 256 = 50.
int blend(int phase, int opening, int endgame) { return ((256 - phase) * opening + phase * endgame) / 256; }

int square_shade(int cell) { return (cell_row(cell) + cell_col(cell)) & 1; }

// Slot 1 follows the king, so it is the bishop only under MAT_LONE_BISHOPS; test that flag first.
bool bishops_of_opposite_colour(const Board &board) {
  return square_shade(board.officer[COLOUR_WHITE][1]) != square_shade(board.officer[COLOUR_BLACK][1]);
}

int from_side_to_move(const Board &board, int white_view) {
  return board.side == COLOUR_WHITE ? white_view : -white_view;
}

// Pulls the score toward the draw value by the better side's factor.
int scale_toward_draw(int s, int phase, const int scale[2]) {
  int dv = blend(phase, eval_params.draw_opening, eval_params.draw_endgame);
  if (s == dv) return s;
  // The better side is the one above the draw value, not above zero. Factor 16 keeps s and 0
  // yields dv; with dv 0, factor 8 turns 100 into 50.
  int m = s > dv ? scale[COLOUR_WHITE] : scale[COLOUR_BLACK];
  return (s * m + (16 - m) * dv) / 16;
}

// The draw score at a phase already read, so that a drawn board needs no second probe.
int draw_score_at(const Board &board, int phase) {
  return from_side_to_move(board, blend(phase, draw_score_params.opening, draw_score_params.endgame));
}

int clamp_eval(int s) {
  if (s > SCORE_EVAL_LIMIT) return SCORE_EVAL_LIMIT;
  if (s < -SCORE_EVAL_LIMIT) return -SCORE_EVAL_LIMIT;
  return s;
}

}  // namespace

int eval_position(const Board &board, int alpha, int beta, int lazy_allowed) {
  MaterialEntry material = material_probe(board);
  if (bitbases_loaded && (material.flags & MAT_BITBASE)) {
    int answer = egbb_probe(board);
    // The flag belongs to the material, not the position, so a probe can still fail here and the
    // normal evaluation takes over.
    if (answer != EGBB_NO_ANSWER) return answer;
  }
  ScorePair pair{material.opening + board.pst_opening, material.endgame + board.pst_endgame};
  PawnEntry pawns = pawn_probe(board);
  pair.opening += pawns.opening;
  pair.endgame += pawns.endgame;
  int scale[2] = {material.scale[COLOUR_WHITE], material.scale[COLOUR_BLACK]};
  eval_recognise_draws(board, material, pawns, scale);
  for (int c = 0; c < 2; ++c) {
    // The recognisers can only lower a factor: anything above the material's own is cut back.
    if (material.scale[c] < scale[c]) scale[c] = material.scale[c];
  }
  if (scale[COLOUR_WHITE] == 0 && scale[COLOUR_BLACK] == 0) return draw_score_at(board, material.phase);
  int tempo = board.side == COLOUR_WHITE ? 1 : -1;
  pair.opening += tempo * TEMPO_OPENING;
  pair.endgame += tempo * TEMPO_ENDGAME;
  if (eval_params.new_passer_eval) {
    passer_eval_new(board, pawns, pair);
  } else {
    passer_eval_standard(board, pawns, pair);
  }
  int phase = material.phase;
  if (lazy_allowed && eval_params.fast_eval && board.officer_count[COLOUR_WHITE] >= 4 &&
      board.officer_count[COLOUR_BLACK] >= 4) {
    // Clamped as well, so that no non-bitbase score leaves the evaluation's range.
    int s = from_side_to_move(board, clamp_eval(blend(phase, pair.opening, pair.endgame)));
    // With beta 50, a score of 251 leaves at once. This score lacks the piece terms and the draw
    // scaling.
    if (s - LAZY_MARGIN > beta || s + LAZY_MARGIN < alpha) return s;
  }
  // Only the piece pass is looked up and kept: a lazy exit costs too little to cache.
  EvalCacheEntry &memo = eval_cache_slot(board.key_full);
  uint64_t lock = eval_cache_lock(board.key_full);
  if (memo.lock != lock) {
    ScorePair pieces{0, 0};
    eval_piece_terms(board, material, pawns, pieces);
    memo = EvalCacheEntry{lock, pieces.opening, pieces.endgame};
  }
  pair.opening += memo.opening;
  pair.endgame += memo.endgame;
  int s = blend(phase, pair.opening, pair.endgame);
  if ((material.flags & MAT_LONE_BISHOPS) && bishops_of_opposite_colour(board)) {
    for (int &factor : scale) {
      // Only a full factor is halved; smaller ones already express a stronger pull toward the
      // draw.
      if (factor == 16) factor = 8;
    }
  }
  s = scale_toward_draw(s, phase, scale);
  return from_side_to_move(board, clamp_eval(s));
}

void eval_prefetch(const Board &board) {
  pawn_prefetch(board);
  __builtin_prefetch(&eval_cache_slot(board.key_full));
}

int eval_draw_score(const Board &board) { return draw_score_at(board, material_probe(board).phase); }
