// SPDX-License-Identifier: GPL-3.0-or-later
// Passed pawns, scored every evaluation because kings and pieces matter.
#pragma once

#include "board/board.h"
#include "eval/eval.h"
#include "eval/pawns.h"

// Both add (White - Black) times the passed-pawn weight into pair.
void passer_eval_standard(const Board &board, const PawnEntry &pawns, ScorePair &pair);
void passer_eval_new(const Board &board, const PawnEntry &pawns, ScorePair &pair);
