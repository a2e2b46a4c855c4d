// SPDX-License-Identifier: GPL-3.0-or-later
// Piece placement, mobility and king safety: one pass over each side's pieces.
#pragma once

#include "board/board.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawns.h"

// King safety of one king (the defender), as computed in its opponent's pass.
struct KingSafetyDetail {
  bool computed;  // attack mode against this king
  int shelter_now;
  int shelter_best;
  int shelter_penalty;  // into the defender's opening, before the activity weight
  int storm;
  int extra;
  int weight_sum;
  int kinds;
  int count;
  bool queen_attacks;  // notes of the attacking side, for the gambit rule
  bool queen_covers;
  int attack;  // attack value of the attacking side, gambit included
};

struct PieceTermsDetail {
  // Per side, the accumulators before the activity weight (shelter penalty included).
  ScorePair side[2];
  // By defending colour.
  KingSafetyDetail king[2];
  int uncastled_rooks;  // opening, White's view
};

// Adds the piece terms and the king attacks into pair (White's view).
void eval_piece_terms(const Board &board, const MaterialEntry &material, const PawnEntry &pawns, ScorePair &pair);
// The same, keeping the parts.
void eval_piece_terms_detail(const Board &board, const MaterialEntry &material, const PawnEntry &pawns,
                             ScorePair &pair, PieceTermsDetail &detail);
// The copy for processors without a population-count instruction, which the two
// above choose only on such processors.
void eval_piece_terms_portable(const Board &board, const MaterialEntry &material, const PawnEntry &pawns,
                               ScorePair &pair, PieceTermsDetail &detail);
